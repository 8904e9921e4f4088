// SPDX-License-Identifier: GPL-3.0-or-later

// Drives the whole program as a user does: typing, clicking, using the menus.
#include "app/wave_generator.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "app/qt_translations.h"
#include "chart/toolkit.h"
#include "chart/wave_chart.h"
#include "tests/app/app_test_fixture.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;
using test_support::WorkingDirectoryGuard;

// Failures outside the form's own rules are reported with these words in front of the details. The
// tests look for it with rfind(generic_prefix, 0), which can match at position 0 alone, so it
// means "starts with".
const std::string generic_prefix = "波形生成中にエラーが発生しました: ";

// CSV lines end as the platform's text files do.
#if defined(_WIN32)
const std::string line_end = "\r\n";
#else
const std::string line_end = "\n";
#endif

// What the progress dialog showed, and a click on its キャンセル button once
// it shows, as the user's: a timer that fires while the window processes
// its events during the work.
struct ProgressDialogWatch {
    // The fields keep these defaults when no dialog was seen: empty texts, false flags, zero sizes
    // and an invalid QVariant. A test that expects a dialog then fails on its comparisons instead
    // of reading a dialog that is already gone.
    QString label;
    QString window_title;
    bool modal = false;
    bool clicked_cancel = false;
    int width = 0;
    // What a title bar needs to show the title whole: its text in the
    // dialog's font, in bold as many title bars draw it, and the bar's
    // height, which is about the width of each of its buttons and its icon.
    int title_width = 0;
    int bold_title_width = 0;
    int title_bar_height = 0;
    // What a screen reader reads: the dialog's name, and the bar's name and value.
    QString accessible_title;
    QString bar_name;
    QVariant bar_value;
};

// Has to be called before the click that starts the work, since that click returns after the work
// has ended. The timer fires while the work lets events through, looks for a modal
// QProgressDialog, and sets itself again 1 ms later if there is none. After 2000 further tries it
// gives up and leaves the watch as it was. The watch is held by reference, so it must outlive the
// timers.
void click_cancel_when_shown(ProgressDialogWatch& watch, bool cancel, int attempts = 2000) {
    QTimer::singleShot(attempts == 2000 ? 0 : 1, [&watch, cancel, attempts] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* progress = qobject_cast<QProgressDialog*>(dialog);
        if (progress == nullptr) {
            if (attempts > 0) click_cancel_when_shown(watch, cancel, attempts - 1);
            return;
        }
        // The values are copied out now because the dialog belongs to the running work and is gone
        // when the test gets to compare them. The reading comes before the click on the button for
        // the same reason.
        watch.label = progress->labelText();
        watch.window_title = progress->windowTitle();
        watch.modal = progress->isModal() || progress->windowModality() != Qt::NonModal;
        watch.width = progress->width();
        watch.title_width = QFontMetrics(progress->font()).horizontalAdvance(progress->windowTitle());
        QFont bold = progress->font();
        bold.setBold(true);
        watch.bold_title_width = QFontMetrics(bold).horizontalAdvance(progress->windowTitle());
        watch.title_bar_height = progress->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, progress);
        watch.accessible_title = QAccessible::queryAccessibleInterface(progress)->text(QAccessible::Name);
        if (auto* bar = progress->findChild<QProgressBar*>()) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(bar);
            watch.bar_name = read->text(QAccessible::Name);
            // A bar without a value interface leaves bar_value invalid, which the test detects
            // with isValid() rather than by comparing a number.
            if (read->valueInterface() != nullptr) watch.bar_value = read->valueInterface()->currentValue();
        }
        if (!cancel) return;
        for (QPushButton* button : progress->findChildren<QPushButton*>()) {
            // The button is found by its text among the dialog's children, so a renamed button
            // leaves clicked_cancel false and the test fails with its own message.
            if (button->text() == QStringLiteral("キャンセル")) {
                QTest::mouseClick(button, Qt::LeftButton);
                watch.clicked_cancel = true;
            }
        }
    });
}

TEST_F(WaveGeneratorAppTest, StartsWithTheWindowTheFormAndTheEmptyChart) {
    start();
    EXPECT_EQ(root_->windowTitle(), QStringLiteral("重ね合わせ波生成ツール"));
    EXPECT_EQ(root_->size(), QSize(1600, 900));
    EXPECT_EQ(root_->minimumSize(), QSize(1400, 800));

    EXPECT_EQ(find<QLineEdit>("sampling_freq")->text(), "44100.0");
    EXPECT_EQ(find<QLineEdit>("duration")->text(), "1.0");
    EXPECT_EQ(find<QLineEdit>("graph_start")->text(), "0.0");
    EXPECT_EQ(find<QLineEdit>("graph_end")->text(), "1.0");
    for (int row = 1; row <= 10; ++row) {
        const QString n = QString::number(row);
        EXPECT_FALSE(find<QCheckBox>("sine_vars_" + n)->isChecked());
        EXPECT_EQ(find<QLineEdit>("amplitude_vars_" + n)->text(), "1.0");
        // The default frequency grows by 100 Hz a row: row 1 starts with "100.0", row 3 with
        // "300.0" and row 10 with "1000.0".
        EXPECT_EQ(find<QLineEdit>("frequency_vars_" + n)->text(), QString::number(100 * row) + ".0");
        EXPECT_EQ(find<QLineEdit>("phase_vars_" + n)->text(), "0.0");
        EXPECT_EQ(find<QLineEdit>("offset_vars_" + n)->text(), "0.0");
    }
    // ASSERT rather than EXPECT, because the next lines use the pointer and would crash on a null
    // chart.
    ASSERT_NE(chart(), nullptr);
    EXPECT_EQ(chart()->snapshot().title.full, QStringLiteral("重ね合わせ波形"));
    EXPECT_EQ(chart()->snapshot().plot.line_point_count, 0u);
    EXPECT_FALSE(app_->stored_result().has_value());
    EXPECT_TRUE(messages_.empty());
}

// The controls a screen reader lists, read through Qt's accessibility
// interfaces, which the platform's bridges (AT-SPI, UI Automation) read.
struct ReadControl {
    QAccessible::Role role;
    QString name;
};

// Walks the accessibility tree depth first, a node before its children. Nodes of other roles are
// not recorded, but their children are still visited, so controls nested in group boxes or layouts
// are found too. A null node ends its branch.
void read_controls(QAccessibleInterface* node, std::vector<ReadControl>& controls) {
    if (node == nullptr) return;
    const QAccessible::Role role = node->role();
    if (role == QAccessible::EditableText || role == QAccessible::CheckBox || role == QAccessible::PushButton) {
        controls.push_back({role, node->text(QAccessible::Name)});
    }
    for (int k = 0; k < node->childCount(); ++k) read_controls(node->child(k), controls);
}

TEST_F(WaveGeneratorAppTest, ScreenReadersFindEveryControlByAUniqueName) {
    start();
    std::vector<ReadControl> controls;
    read_controls(QAccessible::queryAccessibleInterface(root_), controls);
    std::map<QAccessible::Role, int> per_role;
    std::set<QString> names;
    for (const ReadControl& control : controls) {
        ++per_role[control.role];
        EXPECT_FALSE(control.name.isEmpty()) << "a control of role " << control.role << " has no name";
        // insert().second is false when the name is already in the set. One set serves the three
        // roles together, so a check box and a text field may not share a name either.
        EXPECT_TRUE(names.insert(control.name).second) << "two controls are called " << control.name.toStdString();
    }
    // The four fields at the top and four in each of the ten rows (amplitude, frequency, phase,
    // offset) make 4 + 10 * 4 = 44. Adding a field or a button to the form changes these counts.
    EXPECT_EQ(per_role[QAccessible::EditableText], 44);
    EXPECT_EQ(per_role[QAccessible::CheckBox], 10);
    EXPECT_EQ(per_role[QAccessible::PushButton], 3);

    // Named as the form shows them and the messages call them.
    const std::pair<const char*, QString> expected[] = {
        {"sampling_freq", QStringLiteral("サンプリング周波数 (Hz)")},
        {"duration", QStringLiteral("出力秒数 (秒)")},
        {"graph_start", QStringLiteral("グラフ開始 (秒)")},
        {"graph_end", QStringLiteral("グラフ終了 (秒)")},
        {"sine_vars_1", QStringLiteral("正弦波1の使用")},
        {"sine_vars_10", QStringLiteral("正弦波10の使用")},
        {"amplitude_vars_1", QStringLiteral("正弦波1の振幅")},
        {"frequency_vars_3", QStringLiteral("正弦波3の周波数 (Hz)")},
        {"phase_vars_7", QStringLiteral("正弦波7の位相 (度)")},
        {"offset_vars_10", QStringLiteral("正弦波10のオフセット")},
    };
    for (const auto& [object_name, name] : expected) {
        QWidget* widget = find<QWidget>(object_name);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name) << object_name;
    }
    // The top fields' labels are their buddies, and read as their names.
    for (const char* object_name : {"sampling_freq", "duration", "graph_start", "graph_end"}) {
        QLineEdit* field = find<QLineEdit>(object_name);
        int labels = 0;
        // Searches from the label's side, since a field does not know which label has it as buddy.
        // The count must come out as one: zero would leave the field without a label, two would
        // make it ambiguous.
        for (const QLabel* label : root_->findChildren<QLabel*>()) {
            if (label->buddy() != field) continue;
            ++labels;
            EXPECT_EQ(label->text(), field->accessibleName() + QLatin1Char(':'));
        }
        EXPECT_EQ(labels, 1) << object_name;
    }
    // The buttons and menus by their own texts.
    for (const char* text : {"波形生成", "全選択", "全解除"}) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button(text))->text(QAccessible::Name), text);
    }
    for (QAction* menu : root_->menuBar()->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            if (action->isSeparator()) continue;
            // The entries are looked up among the accessible children of the menu itself, as a
            // screen reader finds them. Separators are skipped above because they have no text to
            // look for.
            QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(menu->menu());
            bool found = false;
            for (int k = 0; k < entry->childCount(); ++k)
                found = found || entry->child(k)->text(QAccessible::Name) == action->text();
            EXPECT_TRUE(found) << action->text().toStdString();
        }
    }
}

TEST_F(WaveGeneratorAppTest, TabReachesTheChartWhoseKeysExploreItAndWhoseWordsFollowEachGeneration) {
    start();
    root_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root_));
    QTest::mouseClick(find<QCheckBox>("sine_vars_1"), Qt::LeftButton);
    click("波形生成");
    ASSERT_TRUE(messages_.empty());
    // Tab moves on from whatever has the focus, so the focus is first put on the last control
    // before the chart. The key then goes to that button, and the widget focused afterwards is
    // what the tab order gives.
    button("全解除")->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* plot = QApplication::focusWidget();
    ASSERT_NE(plot, nullptr);
    // The focus lands on a widget inside the chart, not on the WaveChart itself, hence the test
    // for an ancestor.
    ASSERT_TRUE(chart()->isAncestorOf(plot)) << "Tab after 全解除 went to " << plot->metaObject()->className();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(plot);
    EXPECT_EQ(read->role(), QAccessible::Chart);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("重ね合わせ波形 (表示範囲: 0.000～1.000秒)"));
    const QString drawn = read->text(QAccessible::Description);
    EXPECT_TRUE(drawn.startsWith(QStringLiteral("重ね合わせ波形の折れ線グラフ。表示範囲 0.000～1.000秒、44100 点。")))
        << drawn.toStdString();
    EXPECT_TRUE(drawn.endsWith(QStringLiteral("正弦波1 (100 Hz、振幅 1) の和。"))) << drawn.toStdString();

    QTest::keyClick(plot, Qt::Key_Plus);
    // Plus narrows the shown range to 0.85 of its width about the middle: from 0 to 1 s the middle
    // is 0.5, half the new width is 0.425, and the range becomes 0.075 to 0.925. The lower end is
    // compared with a tolerance because it is computed in floating point.
    EXPECT_NEAR(chart()->snapshot().x_axis.range.lower, 0.075, 1e-12);
    EXPECT_TRUE(read->text(QAccessible::Description).contains(QStringLiteral("0.075～0.925秒を表示中")));
    QTest::keyClick(plot, Qt::Key_0);
    EXPECT_EQ(chart()->snapshot().x_axis.range, (AxisRange{0.0, 1.0}));
    // The key 0 brings back the full range, and the description must return word for word, without
    // the part about the zoom.
    EXPECT_EQ(read->text(QAccessible::Description), drawn);

    // A new generation, then one whose drawing fails: the words follow.
    type_into("graph_start", "0.25");
    type_into("graph_end", "0.5");
    click("波形生成");
    // The same interface pointer is asked again after each generation, so its words have to be
    // made from the chart's present state and not kept from the first reading.
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("重ね合わせ波形 (表示範囲: 0.250～0.500秒)"));
    EXPECT_TRUE(
        read->text(QAccessible::Description)
            .contains(
                QStringLiteral("表示範囲 0.250～0.500秒、%1 点。").arg(chart()->snapshot().plot.line_point_count)))
        << read->text(QAccessible::Description).toStdString();
    // At 2 Hz over 1 s the samples lie at 0 and 1 s. None falls between 0.2 and 0.8 s, so the
    // generation succeeds but there is nothing to draw.
    type_into("sampling_freq", "2");
    type_into("graph_start", "0.2");
    type_into("graph_end", "0.8");
    click("波形生成");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(read->text(QAccessible::Description)
                    .startsWith(QStringLiteral("重ね合わせ波形の折れ線グラフ。表示範囲 0.200～0.800秒は描けません: ")))
        << read->text(QAccessible::Description).toStdString();
}

TEST_F(WaveGeneratorAppTest, HeaderShowsTheIdentityFromTheWorkingDirectory) {
    struct Case {
        const char* name;
        const char* setting_ini;  // nullptr: no file
        QString company;
        QString version;
    };
    // A key missing from the file falls back on its own: the third case takes its version from the
    // file and keeps the default company. The header puts "Version " before the value as it
    // stands, which gives "Version V1.00" for the default.
    const Case cases[] = {
        {"no file", nullptr, "KELDORAN", "Version V1.00"},
        {"shipped identity", "[Application]\ncompany = ACME 株式会社\nversion = 2.0\napp_name = Wavy\n",
         "ACME 株式会社", "Version 2.0"},
        {"only a version", "[Application]\nversion = 3.1\n", "KELDORAN", "Version 3.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the case before would still be there, so it is removed first. Removing a
        // file that does not exist is no error for fs::remove.
        fs::remove(folder_.path() / "setting.ini");
        if (c.setting_ini != nullptr) folder_.write("setting.ini", c.setting_ini);
        start();
        EXPECT_EQ(find<QLabel>("company")->text(), c.company);
        EXPECT_EQ(find<QLabel>("version")->text(), c.version);
        // Ends this round's window so that the next start() builds a new one from the new file.
        // root_ is a guarded pointer and becomes null with the deletion.
        delete root_;
    }
}

TEST_F(WaveGeneratorAppTest, HeaderAndVersionBoxShowMarkupAndControlsFromSettingsAsText) {
    // Markup that a rich-text label would draw (red, huge, a picture loaded
    // from a local path), a mark that reverses the line, ESC and BEL.
    const std::string company = "<font color=red size=7>大</font><img src=\"/some/local.png\">";
    folder_.write("setting.ini", "[Application]\ncompany = " + company +
                                     "\nversion = 1\u202e2\x1b[2J\x07\napp_name = a\u2028b\u200ec\n");
    start();
    const QLabel* company_label = find<QLabel>("company");
    const QLabel* version_label = find<QLabel>("version");
    // Plain text is checked as the format as well as through text(), because text() returns the
    // same string for a rich-text label that would draw the markup.
    EXPECT_EQ(company_label->textFormat(), Qt::PlainText);
    EXPECT_EQ(version_label->textFormat(), Qt::PlainText);
    EXPECT_EQ(company_label->text().toStdString(), company);
    EXPECT_EQ(version_label->text(), QStringLiteral("Version 1\\u202e2\\x1b[2J\\x07"));

    menu_entry("ヘルプ", "バージョン情報")->trigger();
    EXPECT_EQ(take_message().text, "\nアプリケーション情報\n\n会社名: " + company +
                                       "\nアプリケーション名: a\\u2028b\\u200ec\nバージョン: 1\\u202e2\\x1b[2J\\x07\n");
}

TEST_F(WaveGeneratorAppTest, AboutWindowKeepsItsLinesAndShowsControlsEscaped) {
    // The text mixes what must stay with what must be escaped. The tab and the line breaks remain,
    // with CR LF turned into a single line feed, while ESC and the reversing mark become visible
    // escapes.
    folder_.write("about.txt", "一行目\t説明\r\n\x1b[2J\u202e二行目\n");
    start();
    menu_entry("ヘルプ", "アプリケーション情報")->trigger();
    ASSERT_EQ(about_windows().size(), 1u);
    EXPECT_EQ(about_windows().front()->findChild<QPlainTextEdit*>()->toPlainText(),
              QStringLiteral("一行目\t説明\n\\x1b[2J\\u202e二行目\n"));
}

TEST_F(WaveGeneratorAppTest, GenerateWithoutRowsWarnsAndExportStillHasNothing) {
    start();
    click("波形生成");
    EXPECT_EQ(take_message(), (UserMessage{MessageKind::warning, "警告", "少なくとも1つの正弦波を選択してください。"}));
    menu_entry("ファイル", "CSV出力")->trigger();
    // The same fixed name is used for the file throughout these tests, so its absence can be
    // checked directly. With no stored result the export ends at the warning and creates nothing.
    EXPECT_EQ(take_message(), (UserMessage{MessageKind::warning, "警告", "まず波形を生成してください。"}));
    EXPECT_FALSE(fs::exists(folder_.path() / "wave_data_20250102_030405.csv"));
}

TEST_F(WaveGeneratorAppTest, SelectAllAndGenerateDrawsTheSumOfAllRows) {
    start();
    click("全選択");
    for (int row = 1; row <= 10; ++row) EXPECT_TRUE(find<QCheckBox>("sine_vars_" + QString::number(row))->isChecked());
    // A point count of zero after the selection shows that ticking rows changes the form and
    // nothing else. The result and the drawing come with the generation.
    EXPECT_EQ(chart()->snapshot().plot.line_point_count, 0u) << "selecting rows must not draw";

    click("波形生成");
    EXPECT_TRUE(messages_.empty());
    // ASSERT guards the use of the optional below: reading through an empty one is undefined.
    ASSERT_TRUE(app_->stored_result().has_value());
    EXPECT_EQ(app_->stored_result()->sine_waves.size(), 10u);
    EXPECT_EQ(chart()->snapshot().title.full, QStringLiteral("重ね合わせ波形 (表示範囲: 0.000～1.000秒)"));
    EXPECT_EQ(chart()->snapshot().x_axis.range, (AxisRange{0.0, 1.0}));
    EXPECT_GT(chart()->snapshot().plot.line_point_count, 0u);

    click("全解除");
    for (int row = 1; row <= 10; ++row) EXPECT_FALSE(find<QCheckBox>("sine_vars_" + QString::number(row))->isChecked());
    // The stored result is a record of the last generation, so it still has ten waves although no
    // row is ticked any more.
    EXPECT_EQ(app_->stored_result()->sine_waves.size(), 10u) << "deselecting must not touch the result";
    EXPECT_TRUE(messages_.empty());
}

TEST_F(WaveGeneratorAppTest, SpectrumViewChosenInTheChartsMenuLastsForLaterGenerations) {
    if (!WaveChart::has_spectrum_view()) GTEST_SKIP() << "this build draws no spectra";
    start();
    for (const char* row : {"sine_vars_1", "sine_vars_2", "sine_vars_3"}) {
        QTest::mouseClick(find<QCheckBox>(row), Qt::LeftButton);
    }
    click("波形生成");
    ASSERT_TRUE(messages_.empty());

    // The chart's menu, by a right-click on its plot.
    switch_chart_view();

    EXPECT_EQ(chart()->snapshot().title.full, QStringLiteral("振幅スペクトル (表示範囲: 0.000～1.000秒)"));
    std::vector<PeakMark> marks = chart()->snapshot().spectrum.peak_marks;
    ASSERT_EQ(marks.size(), 3u);
    // With the default values, row 3 has 300 Hz and amplitude 1.0, and the label gives the
    // frequency with one decimal and the amplitude with three.
    EXPECT_EQ(marks[2].label, QStringLiteral("300.0 Hz: 1.000"));

    // Row 3 at 1.2 kHz and 0.3, row 2 above half the sampling frequency,
    // a narrower window: generated again, the chart stays in the spectrum.
    type_into("amplitude_vars_3", "0.3");
    type_into("frequency_vars_3", "1200");
    type_into("frequency_vars_2", "30000");
    type_into("graph_end", "0.5");
    click("波形生成");
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(chart()->snapshot().title.full, QStringLiteral("振幅スペクトル (表示範囲: 0.000～0.500秒)"));
    // The marks are ordered by where they show in the spectrum, not by row, so row 3 at 1200 Hz
    // comes before row 2. The 44,100 samples span 0 to 1 s with both ends included, which makes
    // 44,099 steps a second, and 30,000 Hz folds back to 44,099 - 30,000 = 14,099 Hz.
    marks = chart()->snapshot().spectrum.peak_marks;
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].label, QStringLiteral("100.0 Hz: 1.000"));
    EXPECT_EQ(marks[1].label, QStringLiteral("1200.0 Hz: 0.300"));
    // The window's samples lie 1/44,099 s apart: 30 kHz shows at 14,099 Hz.
    EXPECT_EQ(marks[2].label, QStringLiteral("14099.0 Hz: 1.000 (折り返し)"));
    // The CSV export is the result's, whatever the view.
    EXPECT_EQ(app_->stored_result()->sine_waves.size(), 3u);
}

TEST_F(WaveGeneratorAppTest, ExportWritesTheStoredResultNotTheForm) {
    start();
    // Row 2 is the one ticked, yet its column below is headed 正弦波_1: the columns are numbered by
    // the waves in the result, not by the rows of the form.
    QTest::mouseClick(find<QCheckBox>("sine_vars_2"), Qt::LeftButton);
    click("波形生成");
    // Changes after the generation reach neither the chart nor the file.
    click("全選択");
    type_into("graph_end", "0.5");
    menu_entry("ファイル", "CSV出力")->trigger();

    EXPECT_EQ(take_message(), (UserMessage{MessageKind::information, "成功",
                                           "CSVファイルが出力されました: wave_data_20250102_030405.csv"}));
    const std::string content = read_file(folder_.path() / "wave_data_20250102_030405.csv");
    // Compares the first line with its line end, after the three bytes of the UTF-8 byte-order
    // mark. If the file had no line feed, npos + 1 would wrap to 0, the substring would be empty
    // and the comparison would fail.
    EXPECT_EQ(content.substr(0, content.find('\n') + 1), "\xEF\xBB\xBF時間 (秒),重ね合わせ波形,正弦波_1" + line_end);
    EXPECT_EQ(chart()->snapshot().title.full, QStringLiteral("重ね合わせ波形 (表示範囲: 0.000～1.000秒)"));
}

TEST_F(WaveGeneratorAppTest, ValidationErrorKeepsThePreviousResult) {
    start();
    QTest::mouseClick(find<QCheckBox>("sine_vars_1"), Qt::LeftButton);
    type_into("graph_start", "0.25");
    type_into("graph_end", "0.5");
    click("波形生成");
    ASSERT_TRUE(app_->stored_result().has_value());
    // A copy, not a reference, so that it keeps the old samples even if the stored result is
    // replaced by the clicks that follow.
    const std::vector<double> before = app_->stored_result()->combined_wave;
    EXPECT_EQ(chart()->snapshot().title.full, QStringLiteral("重ね合わせ波形 (表示範囲: 0.250～0.500秒)"));

    type_into("sampling_freq", "0");
    // A second row is ticked so that a replaced result would show: it would hold two waves, while
    // the kept one holds one.
    QTest::mouseClick(find<QCheckBox>("sine_vars_3"), Qt::LeftButton);
    click("波形生成");
    EXPECT_EQ(take_message(), (UserMessage{MessageKind::error, "エラー",
                                           "サンプリング周波数と出力秒数は正の値である必要があります。"}));
    ASSERT_TRUE(app_->stored_result().has_value());
    EXPECT_EQ(app_->stored_result()->combined_wave, before);
    EXPECT_EQ(app_->stored_result()->sine_waves.size(), 1u);
    EXPECT_EQ(chart()->snapshot().title.full, QStringLiteral("重ね合わせ波形 (表示範囲: 0.250～0.500秒)"));

    // "0" reads as a number and breaks a rule of the form, whereas "abc" does not read as a number
    // and is reported with the generic prefix. The two failures take different ways to the
    // message, and both must leave the result alone.
    type_into("sampling_freq", "abc");
    click("波形生成");
    const UserMessage failure = take_message();
    EXPECT_EQ(failure.text.rfind(generic_prefix, 0), 0u) << failure.text;
    EXPECT_EQ(app_->stored_result()->combined_wave, before);
}

TEST_F(WaveGeneratorAppTest, DrawingFailureReportsAndKeepsTheNewResult) {
    start();
    QTest::mouseClick(find<QCheckBox>("sine_vars_1"), Qt::LeftButton);
    type_into("sampling_freq", "2");
    type_into("graph_start", "0.2");
    type_into("graph_end", "0.8");
    click("波形生成");
    // Unlike a validation error, this failure comes after the generation, so a new result exists
    // by then. The message has the generic prefix and must have some detail after it, hence the
    // size check.
    const UserMessage failure = take_message();
    EXPECT_EQ(failure.kind, MessageKind::error);
    EXPECT_EQ(failure.title, "エラー");
    EXPECT_EQ(failure.text.rfind(generic_prefix, 0), 0u) << failure.text;
    EXPECT_GT(failure.text.size(), generic_prefix.size());
    EXPECT_EQ(chart()->snapshot().plot.line_point_count, 0u);

    ASSERT_TRUE(app_->stored_result().has_value());
    // 2 Hz for 1 s gives two samples, and with both ends included they lie at 0.0 and 1.0 s. That
    // they are stored shows the failed drawing did not undo the generation, and the export below
    // can use them.
    EXPECT_EQ(app_->stored_result()->time, (std::vector<double>{0.0, 1.0}));
    menu_entry("ファイル", "CSV出力")->trigger();
    EXPECT_EQ(take_message().kind, MessageKind::information);
    EXPECT_TRUE(fs::exists(folder_.path() / "wave_data_20250102_030405.csv"));
}

TEST_F(WaveGeneratorAppTest, AboutWindowsOpenAnewEachTime) {
    folder_.write("about.txt", "一行目\r\n二行目\n");
    start();
    menu_entry("ヘルプ", "アプリケーション情報")->trigger();
    // The file changes between the two openings. A text kept from the first would make both
    // windows alike, so the two different texts below show that the file is read at each opening.
    folder_.write("about.txt", "新しい説明\n");
    menu_entry("ヘルプ", "アプリケーション情報")->trigger();
    ASSERT_EQ(about_windows().size(), 2u);
    EXPECT_TRUE(messages_.empty());

    std::vector<QString> texts;
    for (QWidget* window : about_windows()) {
        EXPECT_EQ(window->size(), QSize(600, 500));
        EXPECT_EQ(window->parentWidget(), root_.data());
        auto* text = window->findChild<QPlainTextEdit*>();
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        // A screen reader reads the window and its text area by the title.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name),
                  QStringLiteral("アプリケーション情報"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name),
                  QStringLiteral("アプリケーション情報"));
        texts.push_back(text->toPlainText());
        QTest::keyClicks(text, "xyz");
        // texts.back() is the text as it was before the keys were sent, so a window that accepted
        // typing would now end or begin with "xyz".
        EXPECT_EQ(text->toPlainText(), texts.back()) << "typing changed the About text";
    }
    // Sorted so that the comparison does not depend on the order in which about_windows() lists
    // the windows.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("一行目\n二行目\n"), QStringLiteral("新しい説明\n")}));

    QPointer<QWidget> first = about_windows().front();
    QTest::mouseClick(first->findChild<QPushButton*>(), Qt::LeftButton);
    // Closing such a window does not destroy it on the spot but posts a DeferredDelete event. The
    // test delivers that event by hand, since it does not return to an event loop, and the guarded
    // pointer becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(about_windows().size(), 1u);
}

TEST_F(WaveGeneratorAppTest, AboutWindowNamesAMissingFile) {
    start();
    menu_entry("ヘルプ", "アプリケーション情報")->trigger();
    ASSERT_EQ(about_windows().size(), 1u);
    const QString text = about_windows().front()->findChild<QPlainTextEdit*>()->toPlainText();
    // The path goes through UTF-16, which is what QString holds, so folder names outside ASCII do
    // not depend on the system's narrow encoding.
    const QString path = QString::fromStdU16String((fs::current_path() / "about.txt").u16string());
    EXPECT_EQ(text, QStringLiteral("about.txtファイルが見つかりません。\nパス: ") + path);
}

TEST_F(WaveGeneratorAppTest, VersionBoxListsTheIdentity) {
    start();
    menu_entry("ヘルプ", "バージョン情報")->trigger();
    EXPECT_EQ(
        take_message(),
        (UserMessage{MessageKind::information, "バージョン情報",
                     "\nアプリケーション情報\n\n会社名: KELDORAN\nアプリケーション名: Quillane\nバージョン: V1.00\n"}));
}

TEST_F(WaveGeneratorAppTest, ResourceFilesOfMegabytesAreShownBounded) {
    // Values of a million characters in setting.ini and an About text of
    // one 7.9 MB line: the header and the version box show each value's
    // start and "…", the About window every character, in lines it can lay
    // out at once.
    const std::string huge(1'000'000, 'W');
    folder_.write("setting.ini",
                  "[Application]\ncompany = " + huge + "\nversion = " + huge + "\napp_name = " + huge + "\n");
    const std::string about(7'900'000, 'a');
    folder_.write("about.txt", about);
    start();
    // 200 characters of the value followed by one "…". The word "Version " in front is the
    // header's own and does not count towards the 200.
    const QString shown = QString(200, QLatin1Char('W')) + QStringLiteral("…");
    EXPECT_EQ(find<QLabel>("company")->text(), shown);
    EXPECT_EQ(find<QLabel>("version")->text(), QStringLiteral("Version ") + shown);

    menu_entry("ヘルプ", "バージョン情報")->trigger();
    const std::string value = std::string(200, 'W') + "…";
    EXPECT_EQ(take_message().text, "\nアプリケーション情報\n\n会社名: " + value + "\nアプリケーション名: " + value +
                                       "\nバージョン: " + value + "\n");

    menu_entry("ヘルプ", "アプリケーション情報")->trigger();
    ASSERT_EQ(about_windows().size(), 1u);
    const QString text = about_windows().front()->findChild<QPlainTextEdit*>()->toPlainText();
    qsizetype longest = 0;
    // 7,900,000 characters in lines of up to 4096 need at least 1929 lines, because 1928 full ones
    // hold 7,897,088. The longest being exactly 4096 shows that the lines are filled to the limit
    // and not beyond it.
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) longest = std::max(longest, line.size());
    EXPECT_EQ(longest, 4096);
    QString joined = text;
    // The file has no line feed of its own, so the ones in the window were put in to break the
    // line. With them taken out, the text must equal the file again.
    joined.remove(QLatin1Char('\n'));
    EXPECT_EQ(joined.toStdString(), about) << "characters of the About text were lost";
}

TEST_F(WaveGeneratorAppTest, MessageBoxesShowLongLinesCutAndControlBytesEscaped) {
    // The real box, read while it shows and then closed as the user would.
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    // The timer is set before the box is shown, because show_message_box returns after the box has
    // been closed. The lambda runs inside the box's own event loop, reads it, and closes it with
    // Return so that the test can go on.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        QTest::keyClick(box, Qt::Key_Return);
    });
    show_message_box(
        nullptr, {MessageKind::error, "エラー", "値「<b>1</b>\x1b[2J」\n" + std::string(10'000, 'x') + "\n最後の行"});
    EXPECT_EQ(title, QStringLiteral("エラー"));
    EXPECT_EQ(format, Qt::PlainText) << "markup from a file would be drawn";
    // The limit works on each line by itself: the 10,000 x are cut to 2000 and "…", while the
    // short lines before and after stay whole. The ESC byte is escaped, and the <b> stays as typed
    // because the box shows plain text.
    EXPECT_EQ(text, QStringLiteral("値「<b>1</b>\\x1b[2J」\n") + QString(2000, QLatin1Char('x')) +
                        QStringLiteral("…\n最後の行"));
}

TEST_F(WaveGeneratorAppTest, CloseButtonAndMenuEndTheSameWay) {
    for (const bool through_menu : {false, true}) {
        SCOPED_TRACE(through_menu ? "menu" : "close button");
        exit_statuses_.clear();
        start();
        menu_entry("ヘルプ", "アプリケーション情報")->trigger();
        // Guarded pointers to the chart and the window tell whether they were destroyed, which a
        // plain pointer could not show.
        QPointer<WaveChart> canvas = chart();
        if (through_menu) {
            menu_entry("ファイル", "終了")->trigger();
        } else {
            root_->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Compares the whole list, so it checks two things: the status was 0, and the program was
        // told to end once and not twice.
        EXPECT_EQ(exit_statuses_, std::vector<int>{0});
        EXPECT_TRUE(canvas.isNull());
        EXPECT_TRUE(root_.isNull());
        EXPECT_TRUE(about_windows().empty());
        // The program object goes after its windows have been destroyed, so the second round
        // starts with nothing left of the first.
        app_.reset();
    }
}

// ---------------------------------------------------------------------------
// Keyboard, busy cursor, the field at fault and the screen's size.

TEST_F(WaveGeneratorAppTest, ReturnInAFieldOrOnTheButtonGenerates) {
    start();
    find<QCheckBox>("sine_vars_1")->setChecked(true);
    struct Case {
        const char* widget;
        Qt::Key key;
    };
    const Case cases[] = {{"graph_end", Qt::Key_Return},
                          {"amplitude_vars_10", Qt::Key_Enter},
                          {"sampling_freq", Qt::Key_Return},
                          {"offset_vars_3", Qt::Key_Return}};
    std::size_t expected_samples = 44100;
    for (const Case& c : cases) {
        // With a duration of 1 s the number of samples equals the frequency, so the rounds give
        // 44,000, 43,900, 43,800 and 43,700. The size of the stored result therefore tells which
        // key press made it.
        SCOPED_TRACE(c.widget);
        // Each generation differs from the one before, so that each is seen.
        expected_samples -= 100;
        find<QLineEdit>("sampling_freq")->setText(QString::number(expected_samples) + ".0");
        QTest::keyClick(find<QLineEdit>(c.widget), c.key);
        EXPECT_TRUE(messages_.empty());
        ASSERT_TRUE(app_->stored_result().has_value());
        EXPECT_EQ(app_->stored_result()->time.size(), expected_samples);
    }

    find<QLineEdit>("sampling_freq")->setText("8000.0");
    // A QPushButton outside a dialog answers Space by itself but not Return, so Return on the
    // focused button is something the program has to provide. The 8000 samples all lie in the
    // shown range and so all become points of the line.
    QPushButton* generate = button("波形生成");
    generate->setFocus();
    QTest::keyClick(generate, Qt::Key_Return);
    EXPECT_EQ(app_->stored_result()->time.size(), 8000u);
    EXPECT_EQ(chart()->snapshot().plot.line_point_count, 8000u);
}

TEST_F(WaveGeneratorAppTest, MenuEntriesHaveTheirStandardKeys) {
    start();
    EXPECT_EQ(menu_entry("ファイル", "CSV出力")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(menu_entry("ファイル", "終了")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(menu_entry("ヘルプ", "アプリケーション情報")->shortcut(), QKeySequence(Qt::Key_F1));

    // Pressed in the window, each does what its entry does.
    root_->activateWindow();
    // Qt delivers a window's shortcuts while that window is active, so the keys below would do
    // nothing if the activation had not happened yet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root_));
    QLineEdit* field = find<QLineEdit>("duration");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(take_message(), (UserMessage{MessageKind::warning, "警告", "まず波形を生成してください。"}));
    QTest::keyClick(field, Qt::Key_F1);
    ASSERT_EQ(about_windows().size(), 1u);

    // Escape closes the About window.
    QWidget* about = about_windows().front();
    QTest::keyClick(about->findChild<QPlainTextEdit*>("about_text"), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about_windows().empty());

    // Alt+F opens the file menu rather than typing into the field.
    field->setFocus();
    const QString before = field->text();
    QTest::keyClick(field, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(field->text(), before);
    QAction* active = root_->menuBar()->activeAction();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->text(), QStringLiteral("ファイル"));
    // The open menu is closed before the next key, as a popup takes the keyboard for itself.
    active->menu()->close();

    // Ctrl+Q is tried last because it ends the program, and the steps before it need the window
    // and its fields.
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(exit_statuses_, std::vector<int>{0});
}

TEST_F(WaveGeneratorAppTest, AnAboutWindowIsADialogWhereTheProgramsKeysStillWork) {
    // A byte-order mark at the start of about.txt is the character U+FEFF
    // in the window's text, as the reader keeps it.
    folder_.write("about.txt", "\xEF\xBB\xBF説明\n");
    start();
    menu_entry("ヘルプ", "アプリケーション情報")->trigger();
    ASSERT_EQ(about_windows().size(), 1u);
    QWidget* about = about_windows().front();
    auto* text = about->findChild<QPlainTextEdit*>("about_text");
    EXPECT_EQ(text->toPlainText(), QChar(0xFEFF) + QStringLiteral("説明\n"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(about)->role(), QAccessible::Dialog);

    // With the About window in front and its text focused, F1 opens another
    // and Ctrl+Q ends the program, as in the main window.
    about->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    text->setFocus();
    QTest::keyClick(text, Qt::Key_F1);
    EXPECT_EQ(about_windows().size(), 2u);
    // The test relies on about_windows() listing the newer window last. The second window is made
    // the active one so that Ctrl+Q also starts from an About window.
    QWidget* second = about_windows().back();
    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    QTest::keyClick(second->findChild<QPlainTextEdit*>("about_text"), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(exit_statuses_, std::vector<int>{0});
}

TEST_F(WaveGeneratorAppTest, WaitCursorForTheWholeWorkAndNeverOverAMessage) {
    // The real cursor, recorded each time the program changes it.
    std::vector<std::optional<Qt::CursorShape>> shown;
    const auto standard = AppServices::standard().show_busy;
    // Wraps the standard function instead of replacing it. That one changes the real cursor first,
    // and then the cursor in force is recorded, with nullopt standing for no override at all.
    show_busy_ = [&](bool busy) {
        standard(busy);
        const QCursor* cursor = QApplication::overrideCursor();
        shown.push_back(cursor != nullptr ? std::optional(cursor->shape()) : std::nullopt);
    };
    start();
    std::vector<bool> cursor_at_message;
    // The hook notes, at the time of a message, whether an override cursor is still set. A cursor
    // restored too late would be recorded as true.
    app_services_message_hook_ = [&] { cursor_at_message.push_back(QApplication::overrideCursor() != nullptr); };

    click("波形生成");  // the warning: no row used
    find<QCheckBox>("sine_vars_1")->setChecked(true);
    click("波形生成");  // success, no message
    menu_entry("ファイル", "CSV出力")->trigger();
    type_into("duration", "abc");
    click("波形生成");  // the generic failure

    using Shape = std::optional<Qt::CursorShape>;
    // Four pieces of work, each setting the wait cursor and taking it away again: the warning, the
    // generation, the export and the failure. Two wait cursors in a row would mean nested calls or
    // a missing restore. Three of the four end in a message, which gives the three false values
    // below.
    const std::vector<Shape> expected{Qt::WaitCursor, std::nullopt, Qt::WaitCursor, std::nullopt,
                                      Qt::WaitCursor, std::nullopt, Qt::WaitCursor, std::nullopt};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(cursor_at_message, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(messages_.size(), 3u);
}

TEST_F(WaveGeneratorAppTest, FailedFieldHasTheFocusWithItsTextSelected) {
    start();
    root_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root_));
    // As a user types: a click into the field, Ctrl+A, then the keys.
    auto type = [this](const char* name, const QString& text) {
        QLineEdit* edit = find<QLineEdit>(name);
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        EXPECT_EQ(edit->text(), text) << name;
    };
    for (const char* row : {"sine_vars_3", "sine_vars_10"}) {
        QTest::mouseClick(find<QCheckBox>(row), Qt::LeftButton);
        ASSERT_TRUE(find<QCheckBox>(row)->isChecked()) << row;
    }
    // Each kind of field, the rows' in two rows: the focus goes to the
    // field the message names, never to another of its row.
    struct Case {
        const char* field;
        const char* wrong;
        const char* right;
        std::string message;
    };
    // The wrong values cover different ways to fail: 1e400 is well formed but beyond a double,
    // blanks count as nothing entered, a decimal comma is not accepted, and "9O" ends in the
    // letter O and not a zero.
    const Case cases[] = {
        {"sampling_freq", "1e400", "44100.0", "「サンプリング周波数 (Hz)」の値「1e400」は大きすぎます。"},
        {"duration", "abc", "1.0", "「出力秒数 (秒)」の値「abc」は数値ではありません。"},
        {"graph_start", "   ", "0.0", "「グラフ開始 (秒)」が入力されていません。"},
        {"graph_end", "1,0", "1.0", "「グラフ終了 (秒)」の値「1,0」は数値ではありません。"},
        {"amplitude_vars_3", "1..0", "1.0", "「正弦波3の振幅」の値「1..0」は数値ではありません。"},
        {"frequency_vars_3", "1,5", "300.0", "「正弦波3の周波数 (Hz)」の値「1,5」は数値ではありません。"},
        {"phase_vars_10", "9O", "0.0", "「正弦波10の位相 (度)」の値「9O」は数値ではありません。"},
        {"offset_vars_10", "x", "0.0", "「正弦波10のオフセット」の値「x」は数値ではありません。"},
    };
    // A field of an unused row, never read, holds the focus before each click.
    QLineEdit* elsewhere = find<QLineEdit>("amplitude_vars_1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        type(c.field, QString::fromUtf8(c.wrong));
        // The focus is moved to another field first. Otherwise the field just typed into might
        // still have it, and the check after the click would prove nothing.
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), elsewhere);
        click("波形生成");
        EXPECT_EQ(take_message().text, generic_prefix + c.message);
        QLineEdit* field = find<QLineEdit>(c.field);
        EXPECT_EQ(QApplication::focusWidget(), field)
            << "focused: "
            << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName().toStdString()
                                                       : std::string("nothing"));
        // The selected text must be the whole wrong value, blanks included, so that the next key
        // typed replaces it.
        EXPECT_EQ(field->selectedText(), QString::fromUtf8(c.wrong));
        // The right value goes back in before the next case. A field left wrong could be reported
        // in place of the one the next case is about.
        type(c.field, QString::fromUtf8(c.right));
    }
    click("波形生成");
    EXPECT_TRUE(messages_.empty()) << "the form is right again";

    // A message about the form as a whole points at no field.
    type("graph_end", "5");
    QLineEdit* duration = find<QLineEdit>("duration");
    QTest::mouseClick(duration, Qt::LeftButton);
    click("波形生成");
    EXPECT_EQ(take_message().text.find(generic_prefix), std::string::npos);
    EXPECT_NE(QApplication::focusWidget(), find<QLineEdit>("graph_end"));
}

TEST_F(WaveGeneratorAppTest, WindowFitsASmallScreen) {
    struct Case {
        QSize screen;
        bool fits;
    };
    for (const Case& c : {Case{QSize(1280, 680), true}, Case{QSize(1920, 1040), false}}) {
        SCOPED_TRACE(c.screen.width());
        // Set before start(), as the window's sizes are checked right after it has been built. c
        // is held by reference and lives until the end of the round.
        available_screen_ = [&] { return c.screen; };
        start();
        if (c.fits) {
            EXPECT_LE(root_->minimumSize().width(), 1280);
            // The usual minimum of 1400 by 800 does not fit 1280 by 680. The minimum must drop
            // below the screen's height, to something between 600 and 680, and the window opens at
            // that minimum. The larger screen holds 1600 by 900, so there nothing is reduced.
            EXPECT_LT(root_->minimumSize().height(), 680);
            EXPECT_GT(root_->minimumSize().height(), 600);
            EXPECT_EQ(root_->size(), root_->minimumSize());
        } else {
            EXPECT_EQ(root_->minimumSize(), QSize(1400, 800));
            EXPECT_EQ(root_->size(), QSize(1600, 900));
        }
        delete root_;
    }
}

TEST_F(WaveGeneratorAppTest, ChartReadsWholeOnA1024By600Screen) {
    available_screen_ = [] { return QSize(1024, 600); };
    start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root_));
    QTest::mouseClick(find<QCheckBox>("sine_vars_1"), Qt::LeftButton);
    click("波形生成");
    ASSERT_TRUE(messages_.empty());
    WaveChart* canvas = chart();
    // Makes sure that the test still tests a narrow chart. If the layout ever left it more room,
    // the checks below could pass without saying anything about small screens.
    ASSERT_LT(canvas->width(), 500) << "the chart is not as narrow as such a screen leaves it";

    // The title, whole, within the chart's width.
    EXPECT_EQ(canvas->snapshot().title.shown, QStringLiteral("重ね合わせ波形 (表示範囲: 0.000～1.000秒)"));
    const QRect title = canvas->snapshot().title.area;
    EXPECT_GE(title.left(), 0);
    // QRect::right() is the last column inside the rectangle, so the limit is the width minus one.
    EXPECT_LE(title.right(), canvas->width() - 1);

    // The legend in the band the 100 Hz wave leaves free above or below it.
    const QRect plot = canvas->snapshot().plot.area;
    const QRect legend = canvas->snapshot().legend.area;
    ASSERT_TRUE(plot.contains(legend));
    const AxisRange y = canvas->snapshot().y_axis.range;
    // Turns a value of the y axis into a pixel row, counted downwards from the plot's top. With an
    // axis from -1.5 to 1.5 and a plot 300 px high, 1.0 lies 50 px below the top and -1.0 lies 250
    // px below it. The legend must then end above the first row or begin below the second to stay
    // clear of the wave.
    const auto row_of = [&](double value) {
        return plot.top() + (y.upper - value) / (y.upper - y.lower) * plot.height();
    };
    EXPECT_TRUE(legend.bottom() < row_of(1.0) || legend.top() > row_of(-1.0));
}

TEST_F(WaveGeneratorAppTest, SpectrumViewReadsWholeOnA1024By600Screen) {
    if (!WaveChart::has_spectrum_view()) GTEST_SKIP() << "this build draws no spectra";
    available_screen_ = [] { return QSize(1024, 600); };
    start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root_));
    // Rows 3 and 4 too close to be read apart: the view says so under the plot.
    for (const char* row : {"sine_vars_1", "sine_vars_2", "sine_vars_3", "sine_vars_4"}) {
        QTest::mouseClick(find<QCheckBox>(row), Qt::LeftButton);
    }
    // Row 4 moves from 400 Hz to 303 Hz, 3 Hz from row 3. The two share one mark, so four rows
    // give three marks, and the note under the plot names the pair.
    type_into("frequency_vars_4", "303");
    type_into("amplitude_vars_2", "0.5");
    click("波形生成");
    switch_chart_view();
    ASSERT_TRUE(messages_.empty());

    // One copy of the snapshot serves the whole comparison, so the title, the legend, the marks
    // and the plot's area belong to the same drawing.
    const ChartSnapshot shown = chart()->snapshot();
    EXPECT_EQ(shown.title.shown, shown.title.full) << "the title is shortened";
    EXPECT_TRUE(shown.plot.area.contains(shown.legend.area)) << "the legend is cut off";
    ASSERT_EQ(shown.spectrum.peak_marks.size(), 3u);
    for (const PeakMark& mark : shown.spectrum.peak_marks) {
        EXPECT_TRUE(shown.plot.area.contains(mark.label_area)) << mark.label.toStdString();
        // A label may lie inside the plot and still be unreadable under the legend, so both the
        // position and the overlap are checked.
        EXPECT_FALSE(mark.label_area.intersects(shown.legend.area)) << mark.label.toStdString();
    }
    EXPECT_EQ(shown.spectrum.peak_marks[2].label, QStringLiteral("300.0 / 303.0 Hz: 分離できません"));
    ASSERT_EQ(shown.spectrum.notes.size(), 1);
    EXPECT_TRUE(shown.spectrum.notes[0].startsWith(QStringLiteral("正弦波3 と 正弦波4 はスペクトル上で 3.0 Hz")));
    EXPECT_LE(shown.plot.area.bottom(), chart()->height()) << "the notes pushed the plot out";
}

TEST_F(WaveGeneratorAppTest, AboutWindowsStayInFrontWithoutBlockingTheMainWindow) {
    start();
    root_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root_));
    QLineEdit* field = find<QLineEdit>("duration");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F1);
    QTest::keyClick(field, Qt::Key_F1);
    ASSERT_EQ(about_windows().size(), 2u);
    for (QWidget* about : about_windows()) {
        // The window system keeps a window in front of its transient parent.
        ASSERT_NE(about->windowHandle(), nullptr);
        EXPECT_EQ(about->windowHandle()->transientParent(), root_->windowHandle());
        EXPECT_EQ(about->windowModality(), Qt::NonModal);
        EXPECT_TRUE(about->isVisible());
    }

    // The main window takes typing and generating while they are open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QTest::mouseClick(find<QCheckBox>("sine_vars_1"), Qt::LeftButton);
    type_into("duration", "2.0");
    click("波形生成");
    EXPECT_TRUE(messages_.empty());
    ASSERT_TRUE(app_->stored_result().has_value());
    // 44,100 Hz for 2.0 s makes 88,200 samples, twice the default, which shows that the duration
    // typed while the About windows were open was used.
    EXPECT_EQ(app_->stored_result()->time.size(), 88200u);

    // Closing one leaves the other in front of the main window.
    QTest::mouseClick(about_windows().front()->findChild<QPushButton*>(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(about_windows().size(), 1u);
    EXPECT_EQ(about_windows().front()->windowHandle()->transientParent(), root_->windowHandle());
}

TEST_F(WaveGeneratorAppTest, EachAboutWindowOpensOffsetFromTheOneBeforeOnTheScreen) {
    start();
    root_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root_));
    QLineEdit* field = find<QLineEdit>("duration");
    // The About windows in the order they opened.
    auto opened = [this] {
        std::vector<QWidget*> windows;
        // Just the direct children are searched, since the About windows are parented to the main
        // window itself. isWindow() leaves out the child widgets that are part of its content.
        for (QWidget* child : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow() && child->windowTitle() == QStringLiteral("アプリケーション情報")) {
                windows.push_back(child);
            }
        }
        return windows;
    };
    auto press_f1 = [&] {
        // The focus is brought back to the main window before F1, so that each press starts from
        // the same place however many About windows are already open.
        root_->activateWindow();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
    };
    press_f1();
    press_f1();
    ASSERT_EQ(opened().size(), 2u);
    const QPoint first = opened()[0]->pos();
    const QPoint second = opened()[1]->pos();
    // Right of and below the first, so its title bar still shows.
    EXPECT_GT(second.x(), first.x());
    EXPECT_GT(second.y(), first.y());
    // The offset has an upper bound as well as a direction, so that the windows form a cascade and
    // do not jump across the screen.
    EXPECT_LE(second.x() - first.x(), 60);
    EXPECT_LE(second.y() - first.y(), 60);

    // From a window at the screen's bottom right corner, the next one stays on the screen.
    QWidget* last = opened()[1];
    const QRect free = last->screen()->availableGeometry();
    // bottomRight() is the last pixel inside the area, so one is added after taking off the
    // frame's size. On an area 800 px wide with a frame of 600, 799 - 600 + 1 = 200, and the
    // frame's last column is 200 + 600 - 1 = 799. The frame is used, not the client area, because
    // move() places the frame.
    last->move(free.bottomRight() - QPoint(last->frameGeometry().width(), last->frameGeometry().height()) +
               QPoint(1, 1));
    // A window system may put a window elsewhere than asked. The test needs it exactly in the
    // corner, so it stops here if that did not happen.
    ASSERT_EQ(last->frameGeometry().bottomRight(), free.bottomRight());
    press_f1();
    ASSERT_EQ(opened().size(), 3u);
    QWidget* third = opened()[2];
    // The usual step right and down from the corner would leave the screen, so the new window has
    // to go somewhere else. It must not cover one of the others exactly either, which the
    // positions below check.
    EXPECT_TRUE(free.contains(third->frameGeometry())) << "the About window reaches off the screen";
    EXPECT_NE(third->pos(), opened()[0]->pos());
    EXPECT_NE(third->pos(), opened()[1]->pos());
    for (QWidget* about : opened()) {
        EXPECT_EQ(about->windowModality(), Qt::NonModal);
        EXPECT_TRUE(about->isVisible());
    }
}

TEST_F(WaveGeneratorAppTest, QtsOwnTextsAreJapanese) {
    // As the program does at start.
    QTranslator* translator = install_qt_translations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "Qt's Japanese translation (package qt6-translations-l10n) is not installed";
    start();
    QLineEdit* field = find<QLineEdit>("duration");
    const QPoint at = field->rect().center();
    // The event carries the point both in the field's and in the screen's coordinates, the second
    // of which places the menu. The field opens it without waiting for an answer, so sendEvent
    // returns with the menu still up.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
    QApplication::sendEvent(field, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "the field's menu did not open";
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) entries.append(action->text());
    }
    ASSERT_FALSE(entries.isEmpty());
    // Compared by its start, because the entry may carry a mnemonic or its shortcut after the
    // words.
    EXPECT_TRUE(entries.front().startsWith(QStringLiteral("元に戻す"))) << entries.join(" | ").toStdString();
    EXPECT_FALSE(entries.join(" ").contains(QStringLiteral("Undo")));
    menu->close();
    // The translator is installed in the application object, which the other tests share. It is
    // taken out and then deleted so that their texts do not depend on the order in which tests
    // run.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

}  // namespace
}  // namespace wave

namespace wave {
namespace {

TEST_F(WaveGeneratorAppTest, LongGenerationShowsProgressAndCancelKeepsEverything) {
    // Without a delay the dialog shows as soon as the work reports, so the test does not depend on
    // the work lasting longer than the usual wait.
    progress_delay_ = std::chrono::milliseconds(0);
    start();
    find<QCheckBox>("sine_vars_1")->setChecked(true);
    click("波形生成");
    ASSERT_TRUE(app_->stored_result().has_value());
    ASSERT_EQ(app_->stored_result()->time.size(), 44'100u);
    const QString title = chart()->snapshot().title.full;
    // A picture of the chart is taken before the cancelled work, since a comparison of pixels
    // notices changes that the title and the counts would miss.
    const QImage picture = chart()->render_image();
    messages_.clear();

    // Two million samples of every row: the dialog shows, and キャンセル is clicked.
    click("全選択");
    type_into("sampling_freq", "2000000");
    // The end of the range changes too, so that a chart drawn in spite of the cancel would also
    // differ in its title.
    type_into("graph_end", "0.5");
    ProgressDialogWatch watch;
    click_cancel_when_shown(watch, true);
    click("波形生成");
    EXPECT_TRUE(watch.clicked_cancel) << "no progress dialog with キャンセル was shown";
    EXPECT_EQ(watch.label, QStringLiteral("波形を生成しています…"));
    EXPECT_EQ(watch.window_title, QStringLiteral("重ね合わせ波生成ツール"));
    EXPECT_TRUE(watch.modal);
    EXPECT_EQ(watch.accessible_title, watch.window_title);
    EXPECT_EQ(watch.bar_name, watch.label) << "the bar a screen reader announces is not named";
    EXPECT_TRUE(watch.bar_value.isValid()) << "the bar gives no value to read";
    // Wide enough for the whole title, beside the title bar's icon and three buttons.
    EXPECT_GE(watch.width, watch.title_width);
    // Four times the bar's height stands for the icon and three buttons, each about as wide as the
    // bar is high. A bold title of 200 px with a bar of 30 px needs at least 200 + 4 * 30 = 320
    // px.
    EXPECT_GE(watch.width, watch.bold_title_width + 4 * watch.title_bar_height)
        << "title " << watch.bold_title_width << " px, bar " << watch.title_bar_height << " px high";
    EXPECT_TRUE(messages_.empty()) << "a cancel shows no message";
    EXPECT_EQ(app_->stored_result()->time.size(), 44'100u) << "the previous result was replaced";
    EXPECT_EQ(chart()->snapshot().title.full, title);
    EXPECT_EQ(chart()->render_image(), picture) << "the chart changed";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog stayed";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WaveGeneratorAppTest, TheSpectrumSwitchShowsProgressAndACancelKeepsTheViewAsItWas) {
    if (!WaveChart::has_spectrum_view()) GTEST_SKIP() << "this build draws no spectra";
    progress_delay_ = std::chrono::milliseconds(0);
    start();
    find<QCheckBox>("sine_vars_1")->setChecked(true);
    type_into("sampling_freq", "2000000");
    click("波形生成");
    ASSERT_TRUE(messages_.empty());
    const ChartSnapshot before = chart()->snapshot();
    const QImage picture = chart()->render_image();

    // The chart's menu, as the user opens it, and its 「スペクトル表示」.
    auto choose_spectrum = [this] {
        QWidget* plot = chart()->childAt(chart()->snapshot().plot.area.center());
        const QPoint at = plot->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, plot->mapToGlobal(at));
        QApplication::sendEvent(plot, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("スペクトル表示")) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                return;
            }
        }
        FAIL() << "no 「スペクトル表示」 in the chart's menu";
    };
    ProgressDialogWatch cancelled;
    click_cancel_when_shown(cancelled, true);
    choose_spectrum();
    EXPECT_TRUE(cancelled.clicked_cancel) << "no progress dialog with キャンセル was shown";
    EXPECT_EQ(cancelled.label, QStringLiteral("スペクトルを計算しています…"));
    EXPECT_TRUE(messages_.empty());
    // Besides the picture, the view itself is checked: a chart that had noted the new view but not
    // drawn it would change at the next generation.
    EXPECT_EQ(chart()->view(), ChartView::time);
    EXPECT_EQ(chart()->snapshot().title.full, before.title.full);
    EXPECT_EQ(chart()->render_image(), picture) << "a cancelled switch changed the chart";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Left alone, the switch is made.
    ProgressDialogWatch watched;
    // With false the watch reads the dialog and does not touch its button, so the calculation runs
    // to its end.
    click_cancel_when_shown(watched, false);
    choose_spectrum();
    EXPECT_EQ(watched.label, QStringLiteral("スペクトルを計算しています…"));
    EXPECT_EQ(chart()->view(), ChartView::spectrum);
    EXPECT_EQ(chart()->snapshot().title.full, QStringLiteral("振幅スペクトル (表示範囲: 0.000～1.000秒)"));
    EXPECT_TRUE(messages_.empty());
}

// Clicks キャンセル once the progress dialog's bar has gone back: the
// generation is done and the drawing's own work (the spectrum) reports.
void click_cancel_while_drawing(bool& clicked, int& highest, int attempts = 5000) {
    // The timer is set again for as long as the bar has not gone back, up to 5000 further times.
    // The next look is set up from inside the callback, so the looks never pile up. Both
    // references must outlive the timers.
    QTimer::singleShot(1, [&clicked, &highest, attempts] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // highest keeps the greatest value seen so far, and a value below it means that the bar
        // has moved back. With the values 40, 90, 100 and then 5, the click comes at 5.
        if (progress != nullptr && progress->value() < highest) {
            for (QPushButton* button : progress->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("キャンセル")) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    clicked = true;
                }
            }
            // No new timer is set once the bar has gone back, so the button is clicked for one
            // dialog and later work is left alone.
            return;
        }
        if (progress != nullptr) highest = std::max(highest, progress->value());
        if (attempts > 0) click_cancel_while_drawing(clicked, highest, attempts - 1);
    });
}

TEST_F(WaveGeneratorAppTest, CancelWhileTheSpectrumIsDrawnKeepsEverything) {
    if (!WaveChart::has_spectrum_view()) GTEST_SKIP() << "this build draws no spectra";
    progress_delay_ = std::chrono::milliseconds(0);
    start();
    find<QCheckBox>("sine_vars_1")->setChecked(true);
    click("波形生成");
    // The view is switched to the spectrum first, because it is the drawing of a spectrum that
    // takes long enough to report progress of its own after the generation.
    switch_chart_view();
    ASSERT_EQ(chart()->view(), ChartView::spectrum);
    const QImage picture = chart()->render_image();
    const QString title = chart()->snapshot().title.full;

    // Eight million samples: their spectrum takes long enough to be cancelled.
    type_into("sampling_freq", "8000000");
    bool clicked = false;
    int highest = 0;
    click_cancel_while_drawing(clicked, highest);
    click("波形生成");
    ASSERT_TRUE(clicked) << "the bar never went back for the drawing";
    EXPECT_TRUE(messages_.empty()) << "a cancel shows no message";
    // The generation was complete when the cancel came, yet the old 44,100 samples must still be
    // stored. The new result may therefore not take the old one's place before its drawing has
    // succeeded.
    EXPECT_EQ(app_->stored_result()->time.size(), 44'100u) << "the previous result was replaced";
    EXPECT_EQ(chart()->snapshot().title.full, title);
    EXPECT_EQ(chart()->render_image(), picture) << "the chart changed";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog stayed";

    // Left alone, the same generation is drawn, its spectrum computed once.
    click("波形生成");
    EXPECT_EQ(app_->stored_result()->time.size(), 8'000'000u);
    // The spectrum of n real samples has n / 2 + 1 lines, from 0 Hz to half the sampling
    // frequency: 8,000,000 / 2 + 1 = 4,000,001.
    EXPECT_EQ(chart()->snapshot().plot.line_point_count, 4'000'001u);
}

TEST_F(WaveGeneratorAppTest, LongExportShowsProgressAndCancelLeavesNoFile) {
    progress_delay_ = std::chrono::milliseconds(0);
    start();
    find<QCheckBox>("sine_vars_1")->setChecked(true);
    type_into("sampling_freq", "2000000");
    click("波形生成");
    ASSERT_TRUE(app_->stored_result().has_value());
    messages_.clear();
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // the disk before the export begins. It has the very name the export will use.
    std::ofstream(folder_.path() / "wave_data_20250102_030405.csv") << "earlier";

    ProgressDialogWatch cancelled;
    click_cancel_when_shown(cancelled, true);
    root_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root_));
    QTest::keyClick(find<QLineEdit>("duration"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(cancelled.clicked_cancel);
    EXPECT_EQ(cancelled.label, QStringLiteral("CSVを書き出しています…"));
    EXPECT_TRUE(messages_.empty());
    // The folder's whole list is compared, so a partly written or temporary file left behind by
    // the cancelled export would show as a second entry.
    EXPECT_EQ(test_support::folder_entries(folder_.path()), std::vector<std::string>{"wave_data_20250102_030405.csv"});
    EXPECT_EQ(read_file(folder_.path() / "wave_data_20250102_030405.csv"), "earlier");

    // Left alone, the dialog goes when the export is done.
    ProgressDialogWatch watched;
    click_cancel_when_shown(watched, false);
    root_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root_));
    QTest::keyClick(find<QLineEdit>("duration"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(watched.label, QStringLiteral("CSVを書き出しています…"));
    EXPECT_EQ(take_message().text, "CSVファイルが出力されました: wave_data_20250102_030405.csv");
    // Two million samples with more than 5 bytes a line exceed 10,000,000 bytes. The seven bytes
    // of "earlier" would fail this, so it also shows that the finished export replaced the old
    // file.
    EXPECT_GT(fs::file_size(folder_.path() / "wave_data_20250102_030405.csv"), 10'000'000u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The WAV file and the spectrum's CSV go the CSV's way: a progress dialog,
// and a cancel that leaves the earlier file of the chosen name as it was.
TEST_F(WaveGeneratorAppTest, LongWavAndSpectrumExportsShowProgressAndCancelKeepsTheEarlierFile) {
    progress_delay_ = std::chrono::milliseconds(0);
    start();
    find<QCheckBox>("sine_vars_1")->setChecked(true);
    type_into("sampling_freq", "4000000");
    click("波形生成");
    ASSERT_TRUE(app_->stored_result().has_value());
    messages_.clear();
    // Stands in for the dialog that asks for the WAV options and accepts them as proposed, so that
    // the export goes straight on to the file's name.
    ask_wav_options_ = [](QWidget*, const WavOptions& start) { return std::optional<WavOptions>(start); };
    struct Export {
        QKeySequence keys;
        QString label;
    };
    std::vector<Export> exports{
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), QStringLiteral("WAVを書き出しています…")}};
    // The spectrum's export is tried just where the chart can draw spectra, while the WAV export
    // is tested in either case.
    if (WaveChart::has_spectrum_view()) {
        exports.push_back(
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), QStringLiteral("スペクトルCSVを書き出しています…")});
    }
    const fs::path earlier = folder_.path() / "earlier.out";
    std::ofstream(earlier) << "earlier";
    for (const Export& kind : exports) {
        SCOPED_TRACE(kind.label.toStdString());
        // The answer to the question for a file name is given anew for each export. Both choose
        // the same existing file, which the cancelled WAV export must have left whole for the
        // second round.
        save_answers_ = {QString::fromStdU16String(earlier.u16string())};
        ProgressDialogWatch cancelled;
        click_cancel_when_shown(cancelled, true);
        root_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root_));
        // A QKeySequence can hold several combinations, and [0] is the first. keyClick wants the
        // key and its modifiers apart, so the combination is split.
        const QKeyCombination keys = kind.keys[0];
        QTest::keyClick(find<QLineEdit>("duration"), keys.key(), keys.keyboardModifiers());
        EXPECT_TRUE(cancelled.clicked_cancel);
        EXPECT_EQ(cancelled.label, kind.label);
        EXPECT_TRUE(messages_.empty());
        EXPECT_EQ(test_support::folder_entries(folder_.path()), std::vector<std::string>{"earlier.out"});
        EXPECT_EQ(read_file(earlier), "earlier");
    }
}

#if defined(WAVE_GENERATOR)
TEST(WindowProgram, WithoutADisplaySaysWhyItEnds) {
    // No X server to show the window on: the program says so, in Japanese
    // and in the toolkit's own words, and ends with status 1, not an abort.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const test_support::TempFolder folder;
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(test_support::utf8_of(folder.path())));
    program.start(QStringLiteral(WAVE_GENERATOR), {});
    // The wait has a limit so that a program that shows a window or hangs fails the test and does
    // not block it. The result is also false if the program could not be started.
    ASSERT_TRUE(program.waitForFinished(120'000)) << "the program did not end";
    // exitStatus() tells a crash or an abort from an ordinary end, and the exit code below has a
    // meaning just for the latter.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QString said = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(said.startsWith(QStringLiteral("ウィンドウを開けません: "))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("no Qt platform plugin could be initialized"))) << said.toStdString();
}
#endif

}  // namespace
}  // namespace wave
