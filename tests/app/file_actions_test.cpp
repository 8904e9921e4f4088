// SPDX-License-Identifier: GPL-3.0-or-later

// The file menu's exports and presets, and files dropped on the window,
// driven as a user drives them and compared with what wavegen writes for
// the same form.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/wav_dialog.h"
#include "tests/app/app_test_fixture.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

QString object_name(FieldRef field) {
    const QString row = QString::number(field.row + 1);
    switch (field.field) {
        case FormField::sampling_freq:
            return QStringLiteral("sampling_freq");
        case FormField::duration:
            return QStringLiteral("duration");
        case FormField::graph_start:
            return QStringLiteral("graph_start");
        case FormField::graph_end:
            return QStringLiteral("graph_end");
        case FormField::amplitude:
            return QStringLiteral("amplitude_vars_") + row;
        case FormField::frequency:
            return QStringLiteral("frequency_vars_") + row;
        case FormField::phase:
            return QStringLiteral("phase_vars_") + row;
        case FormField::offset:
            break;
    }
    return QStringLiteral("offset_vars_") + row;
}

// wavegen's option for a field's text.
QString option_of(FormField field) {
    switch (field) {
        case FormField::sampling_freq:
            return QStringLiteral("--sampling-freq");
        case FormField::duration:
            return QStringLiteral("--duration");
        case FormField::graph_start:
            return QStringLiteral("--graph-start");
        case FormField::graph_end:
            return QStringLiteral("--graph-end");
        case FormField::amplitude:
            return QStringLiteral("--amplitude");
        case FormField::frequency:
            return QStringLiteral("--frequency");
        case FormField::phase:
            return QStringLiteral("--phase");
        case FormField::offset:
            break;
    }
    return QStringLiteral("--offset");
}

// A form whose every text is its own, so that a text that lands in another
// field's place shows: rows 1, 3 and 4 used, loud enough together to pass
// full scale.
WaveParameters distinct_form() {
    WaveParameters form;
    form.sampling_freq = "8000.0";
    form.duration = "0.5";
    form.graph_start = "0.125";
    form.graph_end = "0.375";
    for (std::size_t row = 0; row < row_count; ++row) {
        const std::string n = std::to_string(row + 1);
        form.amplitude_vars[row] = "0." + n + "5";
        form.frequency_vars[row] = n + "10.5";
        form.phase_vars[row] = n + "2.25";
        form.offset_vars[row] = "-0.0" + n + "3";
    }
    form.amplitude_vars[0] = "0.9";
    form.sine_vars[0] = form.sine_vars[2] = form.sine_vars[3] = true;
    return form;
}

// wavegen's options for the whole form: every text, and each row used.
QStringList wavegen_form(const WaveParameters& form) {
    QStringList arguments;
    for (const FieldRef field : form_fields()) {
        const QString text = QString::fromStdString(form_text(form, field));
        if (field.field <= FormField::graph_end) {
            arguments << option_of(field.field) << text;
        } else {
            arguments << option_of(field.field) << QString::number(field.row + 1) + QLatin1Char('=') + text;
        }
    }
    for (std::size_t row = 0; row < row_count; ++row) {
        if (form.sine_vars[row]) arguments << QStringLiteral("--use") << QString::number(row + 1);
    }
    return arguments;
}

QStringList wav_choices(const WavOptions& wav) {
    OutputChoices choices;
    set_wav_choices(choices, wav);
    return {QStringLiteral("--wav-format"),   QString::fromStdString(choices.wav_format),
            QStringLiteral("--wav-channels"), QString::fromStdString(choices.wav_channels),
            QStringLiteral("--dither"),       QString::fromStdString(choices.dither),
            QStringLiteral("--seed"),         QString::fromStdString(choices.seed)};
}

// Runs wavegen; its status, with what it said where it failed.
void run_wavegen(const QStringList& arguments) {
#if defined(WAVEGEN)
    // Beside the tests, in the build (where a cross build's tests run, the
    // build's own path names no file).
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QFileInfo(QStringLiteral(WAVEGEN)).fileName());
    QProcess wavegen;
    wavegen.start(program, QStringList{QStringLiteral("--quiet")} + arguments);
    ASSERT_TRUE(wavegen.waitForFinished(120'000)) << "wavegen did not end: " << wavegen.errorString().toStdString();
    ASSERT_EQ(wavegen.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wavegen.exitCode(), 0) << wavegen.readAllStandardError().toStdString() << " for "
                                     << arguments.join(QLatin1Char(' ')).toStdString();
#else
    (void)arguments;
    GTEST_SKIP() << "this build has no wavegen";
#endif
}

const QKeySequence wav_keys(Qt::CTRL | Qt::SHIFT | Qt::Key_W);
const QKeySequence spectrum_keys(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
const QKeySequence open_keys(Qt::CTRL | Qt::Key_O);
const QKeySequence save_keys(Qt::CTRL | Qt::SHIFT | Qt::Key_S);

class FileActionsTest : public WaveGeneratorAppTest {
protected:
    void start_active() {
        start();
        root_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root_));
    }

    // Types the form's texts into the fields and ticks its rows, with the
    // keyboard and the mouse.
    void fill_in(const WaveParameters& form) {
        for (const FieldRef field : form_fields()) {
            const QString text = QString::fromStdString(form_text(form, field));
            if (find<QLineEdit>(object_name(field))->text() != text) type_into(object_name(field), text);
        }
        for (std::size_t row = 0; row < row_count; ++row) {
            QCheckBox* box = find<QCheckBox>(QStringLiteral("sine_vars_") + QString::number(row + 1));
            if (box->isChecked() != form.sine_vars[row]) QTest::mouseClick(box, Qt::LeftButton);
        }
    }

    // The form as the window shows it.
    WaveParameters shown_form() const {
        WaveParameters form;
        for (const FieldRef field : form_fields()) {
            form_text(form, field) = find<QLineEdit>(object_name(field))->text().toStdString();
        }
        for (std::size_t row = 0; row < row_count; ++row) {
            form.sine_vars[row] = find<QCheckBox>(QStringLiteral("sine_vars_") + QString::number(row + 1))->isChecked();
        }
        return form;
    }

    // Expects the window to show `expected`: every text and every box.
    void expect_form_shows(const WaveParameters& expected) const {
        const WaveParameters shown = shown_form();
        for (const FieldRef field : form_fields()) {
            EXPECT_EQ(form_text(shown, field), form_text(expected, field)) << field_name(field);
        }
        EXPECT_EQ(shown.sine_vars, expected.sine_vars);
    }

    // The WAV choices the dialog would start from, asked as the user asks
    // for a WAV file and cancelled there.
    std::optional<WavOptions> wav_choices_offered() {
        std::optional<WavOptions> offered;
        ask_wav_options_ = [&](QWidget*, const WavOptions& start) {
            offered = start;
            return std::optional<WavOptions>();
        };
        press(wav_keys);
        ask_wav_options_ = nullptr;
        return offered;
    }

    // Presses `keys` in the window, made active again as a user's click
    // would after a dialog.
    void press(QKeySequence keys) {
        root_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root_));
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : root_.data();
        const QKeyCombination combination = keys[0];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }

    QString in_folder(const std::string& name) const {
        return QString::fromStdU16String((folder_.path() / name).u16string());
    }

    // Drops `urls` on `target` as a file manager does: the drag enters,
    // moves and is let go.
    void drop_on(QWidget* target, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted()) << "the window refused the drag";
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        // The file is opened once the drop is over.
        QCoreApplication::processEvents();
    }
};

struct ExportCase {
    const char* name;
    QKeySequence keys;
    std::optional<WavOptions> wav;  // the WAV dialog's answer
    QString wavegen_output;         // wavegen's option for the same file
    const char* message_start;      // the success message, before the file's name
    const char* note;               // a part of the note the message ends with; empty: none
};

void PrintTo(const ExportCase& kind, std::ostream* out) {
    *out << kind.name;
}

class FileMenuExportTest : public FileActionsTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(FileMenuExportTest, WritesTheBytesWavegenWritesForTheSameForm) {
    const ExportCase& kind = GetParam();
    if (kind.keys == spectrum_keys && !WaveChart::has_spectrum_view()) GTEST_SKIP() << "this build has no spectra";
    start_active();
    const WaveParameters form = distinct_form();
    fill_in(form);
    click("波形生成");
    ASSERT_TRUE(messages_.empty()) << messages_.front().text;
    // Fields changed after the generation change nothing written.
    type_into("duration", "9.0");
    find<QLineEdit>("duration")->setFocus();

    std::optional<WavOptions> asked_with;
    ask_wav_options_ = [&](QWidget*, const WavOptions& start) {
        asked_with = start;
        return kind.wav;
    };
    const QString window_file = in_folder("window.out");
    save_answers_ = {window_file};
    press(kind.keys);
    const UserMessage message = take_message();
    EXPECT_EQ(message.kind, MessageKind::information) << message.text;
    const std::string expected_start =
        std::string(kind.message_start) + QDir::toNativeSeparators(window_file).toStdString();
    EXPECT_EQ(message.text.substr(0, expected_start.size()), expected_start) << message.text;
    if (*kind.note != '\0') {
        EXPECT_NE(message.text.find(kind.note), std::string::npos) << message.text;
    } else {
        EXPECT_EQ(message.text, expected_start);
    }

    // A preset keeps the form as it is now; the exports, the form generated.
    const WaveParameters written_form = kind.keys == save_keys ? shown_form() : form;
    QStringList wavegen = wavegen_form(written_form) << kind.wavegen_output << in_folder("wavegen.out");
    if (kind.wav) wavegen << wav_choices(*kind.wav);
    run_wavegen(wavegen);
    const std::string written = read_file(folder_.path() / "window.out");
    EXPECT_FALSE(written.empty());
    EXPECT_TRUE(written == read_file(folder_.path() / "wavegen.out")) << "the window's file differs from wavegen's";
}

WavOptions wav_of(WavFormat format, WavChannels channels, bool dither = false, std::uint64_t seed = 1) {
    WavOptions wav;
    wav.format = format;
    wav.channels = channels;
    wav.tpdf_dither = dither;
    wav.seed = seed;
    return wav;
}

INSTANTIATE_TEST_SUITE_P(
    FileMenu, FileMenuExportTest,
    ::testing::Values(ExportCase{"WavFloat32OfTheSum", wav_keys, wav_of(WavFormat::float32, WavChannels::sum), "--wav",
                                 "WAVファイルが出力されました: ", "がフルスケール (1.0) を超えています"},
                      ExportCase{"WavPcm16OfTheRowsDithered", wav_keys,
                                 wav_of(WavFormat::pcm16, WavChannels::components, true, 987654321), "--wav",
                                 "WAVファイルが出力されました: ", ""},
                      ExportCase{"WavPcm24OfTheSumClipped", wav_keys, wav_of(WavFormat::pcm24, WavChannels::sum),
                                 "--wav", "WAVファイルが出力されました: ", "サンプル形式に float32 を選んでください"},
                      ExportCase{"SpectrumCsv", spectrum_keys, std::nullopt, "--spectrum-csv",
                                 "スペクトルCSVファイルが出力されました: ", ""},
                      ExportCase{"Preset", save_keys, std::nullopt, "--save-preset", "設定を保存しました: ", ""}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

// Every file the menu writes fails as the CSV does, through the same
// writer: the message names the action, and nothing is left behind.
TEST_F(FileActionsTest, EachFileOfTheMenuThatCannotBeWrittenIsSaidAndLeavesNothingBehind) {
    start_active();
    QTest::mouseClick(find<QCheckBox>("sine_vars_5"), Qt::LeftButton);
    click("波形生成");
    ask_wav_options_ = [](QWidget*, const WavOptions& start) { return std::optional<WavOptions>(start); };
    fs::create_directory(folder_.path() / "taken.out");
    struct Entry {
        QKeySequence keys;
        const char* action;
    };
    std::vector<Entry> entries{{wav_keys, "WAV出力"}, {save_keys, "設定保存"}};
    if (WaveChart::has_spectrum_view()) entries.push_back({spectrum_keys, "スペクトルCSV出力"});
    const auto listing = [&] {
        std::vector<fs::path> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<fs::path> before = listing();
    for (const Entry& entry : entries) {
        for (const char* target : {"missing/x.out", "taken.out"}) {
            SCOPED_TRACE(std::string(entry.action) + " into " + target);
            save_answers_ = {in_folder(target)};
            press(entry.keys);
            const UserMessage message = take_message();
            EXPECT_EQ(message.kind, MessageKind::error);
            const std::string said = std::string(entry.action) + "中にエラーが発生しました: ";
            EXPECT_EQ(message.text.substr(0, said.size()), said) << message.text;
            EXPECT_EQ(listing(), before);
        }
    }
    EXPECT_TRUE(fs::is_directory(folder_.path() / "taken.out"));
}

TEST_F(FileActionsTest, PresetRoundTripsFromTheWindowThroughWavegenBackToTheWindow) {
    start_active();
    const WaveParameters form = distinct_form();
    fill_in(form);
    click("波形生成");
    ASSERT_TRUE(messages_.empty());
    // WAV choices made once are kept by the preset.
    const WavOptions wav = wav_of(WavFormat::pcm24, WavChannels::components, true, 31);
    ask_wav_options_ = [&](QWidget*, const WavOptions&) { return std::optional<WavOptions>(wav); };
    save_answers_ = {in_folder("first.wav"), in_folder("first")};
    press(wav_keys);
    EXPECT_EQ(take_message().kind, MessageKind::information);
    press(save_keys);
    EXPECT_EQ(take_message().text,
              "設定を保存しました: " + QDir::toNativeSeparators(in_folder("first.ini")).toStdString())
        << "a name without a suffix gets .ini";

    // wavegen reads the window's preset and saves it again, unchanged.
    run_wavegen(
        {QStringLiteral("--preset"), in_folder("first.ini"), QStringLiteral("--save-preset"), in_folder("second.ini")});
    const std::string first = read_file(folder_.path() / "first.ini");
    EXPECT_TRUE(first == read_file(folder_.path() / "second.ini")) << first;

    // Opened in the window, it gives back every text, box and choice.
    click("全解除");
    fill_in(WaveParameters{});
    open_answers_ = {in_folder("second.ini")};
    press(open_keys);
    EXPECT_TRUE(messages_.empty());
    expect_form_shows(form);
    EXPECT_EQ(wav_choices_offered(), wav);
    // Opening generates nothing: the stored result is the first form's.
    EXPECT_EQ(app_->stored_result()->sine_waves.size(), 3u);
    // And the next save proposes the preset last opened.
    press(save_keys);
    ASSERT_FALSE(asked_.empty());
    EXPECT_EQ(asked_.back(), std::make_pair(QStringLiteral("設定を保存"), in_folder("second.ini")));
}

struct RefusedPreset {
    const char* name;
    std::string bytes;  // the file's, written as it is; empty: no file at all
    const char* fault;  // what the message says after the file's name
};

void PrintTo(const RefusedPreset& preset, std::ostream* out) {
    *out << preset.name;
}

class RefusedPresetTest : public FileActionsTest, public ::testing::WithParamInterface<RefusedPreset> {};

TEST_P(RefusedPresetTest, IsNamedWithItsKeyAndLeavesTheFormAsItWas) {
    const RefusedPreset& preset = GetParam();
    const std::string file_name = std::string("p_") + preset.name + ".ini";
    if (!preset.bytes.empty()) test_support::write_file(folder_.path() / file_name, preset.bytes);
    start_active();
    WaveParameters form = distinct_form();
    fill_in(form);
    const WavOptions wav = wav_of(WavFormat::pcm16, WavChannels::sum, true, 5);
    click("波形生成");
    ask_wav_options_ = [&](QWidget*, const WavOptions&) { return std::optional<WavOptions>(wav); };
    press(wav_keys);  // cancelled at the file's name, the choices kept
    ASSERT_TRUE(messages_.empty());

    open_answers_ = {in_folder(file_name)};
    press(open_keys);
    const UserMessage message = take_message();
    EXPECT_EQ(message.kind, MessageKind::error);
    const std::string named = "設定読み込み中にエラーが発生しました: プリセット「" +
                              QDir::toNativeSeparators(in_folder(file_name)).toStdString() + "」";
    EXPECT_EQ(message.text.substr(0, named.size()), named) << message.text;
    EXPECT_NE(message.text.find(preset.fault), std::string::npos) << message.text;

    expect_form_shows(form);
    EXPECT_EQ(wav_choices_offered(), wav) << "the WAV choices changed";
    // Nothing remembered of it: saving proposes the first name.
    press(save_keys);
    EXPECT_EQ(asked_.back().second, QDir(folder_.path()).filePath(QStringLiteral("wave_preset.ini")));
}

INSTANTIATE_TEST_SUITE_P(
    Presets, RefusedPresetTest,
    ::testing::Values(
        RefusedPreset{"Missing", "", "が見つかりません"},
        RefusedPreset{"NotUtf8", "[Form]\nduration = \xff\n", "UTF-8 のテキストではありません"},
        RefusedPreset{"BadUsedWord", "[Form]\nduration = 2.0\n[Row2]\nused = maybe\n", "[Row2] used の値「maybe」"},
        // The first values are good: none of them may reach the form.
        RefusedPreset{"UnknownFormat", "[Form]\nduration = 2.0\n[Row1]\namplitude = 0.5\n[Output]\nwav_format = mp3\n",
                      "[Output] wav_format の値「mp3」"},
        RefusedPreset{"SampleCountOfWavegen", "[Form]\nduration = 2.0\n[Output]\nsamples = 100\n",
                      "[Output] samples はウィンドウでは使えません"},
        RefusedPreset{"TimeAxisOfWavegen", "[Output]\ntime_axis = rate\n",
                      "[Output] time_axis はウィンドウでは使えません"},
        RefusedPreset{"TooLongForItsField", "[Form]\nduration = 2.0\n[Row4]\nphase = " + std::string(40000, '1') + "\n",
                      "[Row4] phase の値 (40000 バイト) はフィールドに入りません"},
        RefusedPreset{"AnotherProgramsSettings", "[Application]\ncompany = x\n", "フォームの値がありません"},
        RefusedPreset{"NotAnIniFile", "時間,合成波\n0,1\n", "1行目の項目は、どの [セクション] よりも前にあります"}),
    [](const ::testing::TestParamInfo<RefusedPreset>& info) { return std::string(info.param.name); });

TEST_F(FileActionsTest, AFileDroppedOnTheWindowOpensAsAPresetAndAnyOtherIsRefused) {
    WaveParameters preset = distinct_form();
    preset.duration = "0.75";
    test_support::write_file(folder_.path() / "dropped.ini", "[Form]\nduration = 0.75\n[Row9]\nused = yes\n");
    test_support::write_file(folder_.path() / "tone.wav", std::string("RIFF\x24\0\0\0WAVE", 12));
    start_active();
    const WaveParameters before = shown_form();

    // On a field, which would otherwise take the file's name as text.
    drop_on(find<QLineEdit>("graph_end"), {QUrl::fromLocalFile(in_folder("dropped.ini"))});
    EXPECT_TRUE(messages_.empty()) << messages_.front().text;
    WaveParameters expected = before;
    expected.duration = "0.75";
    expected.sine_vars[8] = true;
    expect_form_shows(expected);
    EXPECT_FALSE(app_->stored_result().has_value()) << "a dropped preset generated";

    // Anything else is refused by name, the form as it was.
    drop_on(find<QWidget>("canvas"), {QUrl::fromLocalFile(in_folder("tone.wav"))});
    const std::string refused = take_message().text;
    EXPECT_NE(refused.find("プリセット「" + QDir::toNativeSeparators(in_folder("tone.wav")).toStdString() + "」"),
              std::string::npos)
        << refused;
    drop_on(root_, {QUrl::fromLocalFile(in_folder("dropped.ini")), QUrl::fromLocalFile(in_folder("tone.wav"))});
    EXPECT_EQ(take_message().text,
              "設定読み込み中にエラーが発生しました: ドロップできるのはプリセットのファイルひとつだけです。");
    drop_on(root_, {QUrl(QStringLiteral("https://example.invalid/p.ini"))});
    EXPECT_EQ(take_message().kind, MessageKind::error);
    EXPECT_EQ(shown_form().duration, "0.75");
}

TEST_F(FileActionsTest, ExportsWithoutAResultOrAtARateNoWavHoldsSayWhyBeforeAsking) {
    start_active();
    bool asked = false;
    ask_wav_options_ = [&](QWidget*, const WavOptions&) {
        asked = true;
        return std::optional<WavOptions>();
    };
    press(wav_keys);
    EXPECT_EQ(take_message(), (UserMessage{MessageKind::warning, "警告", "まず波形を生成してください。"}));
    if (WaveChart::has_spectrum_view()) {
        press(spectrum_keys);
        EXPECT_EQ(take_message(), (UserMessage{MessageKind::warning, "警告", "まず波形を生成してください。"}));
    }
    type_into("sampling_freq", "8000.5");
    QTest::mouseClick(find<QCheckBox>("sine_vars_1"), Qt::LeftButton);
    click("波形生成");
    ASSERT_TRUE(messages_.empty());
    press(wav_keys);
    EXPECT_EQ(take_message().text, "WAVファイルのサンプリング周波数は1から2147483647までの整数である必要があります。");
    EXPECT_FALSE(asked);
    EXPECT_TRUE(asked_.empty()) << "a file was asked for";
}

TEST_F(FileActionsTest, ATextAPresetCannotKeepIsNamedAndFocusedAndNothingIsSaved) {
    start_active();
    type_into("offset_vars_6", "0.5 ");
    save_answers_ = {in_folder("kept.ini")};
    press(save_keys);
    EXPECT_EQ(take_message().text,
              "設定保存中にエラーが発生しました: 「正弦波6のオフセット」のテキストは先頭か末尾に空白文字があるため、"
              "プリセットに保存できません。");
    EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>("offset_vars_6"));
    EXPECT_TRUE(asked_.empty());
    EXPECT_FALSE(fs::exists(folder_.path() / "kept.ini"));
}

// The WAV dialog itself, answered with the keyboard and the mouse.
TEST_F(FileActionsTest, WavDialogTakesItsChoicesAndKeepsThemForTheSession) {
    start_active();
    QTest::mouseClick(find<QCheckBox>("sine_vars_2"), Qt::LeftButton);
    click("波形生成");
    ask_wav_options_ = WavDialog::ask;
    // Closes the dialog once the user's steps are done; nothing is written
    // unless they end in OK.
    struct Seen {
        int format = -1;
        bool dither_enabled = false;
        bool ok_enabled_with_bad_seed = true;
    } seen;
    // Waits for the dialog to be up, then takes the user's steps in it.
    auto answer = [&](const std::function<void(WavDialog*)>& steps) {
        auto* watch = new QTimer(root_);
        watch->setInterval(10);
        QObject::connect(watch, &QTimer::timeout, [watch, steps] {
            auto* dialog = qobject_cast<WavDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            watch->stop();
            watch->deleteLater();
            steps(dialog);
        });
        watch->start();
    };
    answer([&](WavDialog* dialog) {
        auto* format = dialog->findChild<QComboBox*>("wav_format");
        seen.format = format->currentIndex();
        auto* dither = dialog->findChild<QCheckBox*>("dither");
        seen.dither_enabled = dither->isEnabled();
        format->setFocus();
        QTest::keyClick(format, Qt::Key_Down);  // pcm16
        QTest::keyClick(format, Qt::Key_Down);  // pcm24
        QTest::mouseClick(dither, Qt::LeftButton);
        auto* seed = dialog->findChild<QLineEdit*>("seed");
        seed->selectAll();
        QTest::keyClicks(seed, QStringLiteral("4x"));
        auto* ok = dialog->findChild<QPushButton*>();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("OK")) ok = button;
        }
        seen.ok_enabled_with_bad_seed = ok->isEnabled();
        QTest::keyClick(seed, Qt::Key_Backspace);
        QTest::keyClicks(seed, QStringLiteral("2"));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    save_answers_ = {in_folder("dialog.wav")};
    press(wav_keys);
    EXPECT_EQ(seen.format, 0) << "float32 is the first choice";
    EXPECT_FALSE(seen.dither_enabled) << "a float file has no dither";
    EXPECT_FALSE(seen.ok_enabled_with_bad_seed);
    EXPECT_EQ(take_message().kind, MessageKind::information);
    run_wavegen(
        QStringList{QStringLiteral("--use"), QStringLiteral("2"), QStringLiteral("--wav"), in_folder("wavegen.wav")}
        << wav_choices(wav_of(WavFormat::pcm24, WavChannels::sum, true, 42)));
    EXPECT_TRUE(read_file(folder_.path() / "dialog.wav") == read_file(folder_.path() / "wavegen.wav"));

    // Asked again, the dialog starts where the user left it; Escape cancels.
    int format_again = -1;
    answer([&](WavDialog* dialog) {
        format_again = dialog->findChild<QComboBox*>("wav_format")->currentIndex();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    press(wav_keys);
    EXPECT_EQ(format_again, 2);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(asked_.size(), 1u) << "a cancelled dialog asked for a file";
}

}  // namespace
}  // namespace wave
