// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/wave_generator.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QUrl>
#include <cstdint>
#include <exception>
#include <tuple>

#include "app/about_window.h"
#include "app/wav_dialog.h"
#include "app/work_progress.h"
#include "chart/image_file_name.h"
#include "chart/toolkit.h"
#include "chart/wave_chart.h"
#include "engine/text_encoding.h"
#if defined(WAVE_SPECTRUM_EXPORT)
#include "spectrum/amplitude_spectrum.h"
#include "spectrum/spectrum_csv.h"
#include "spectrum/spectrum_peaks.h"
#endif

namespace wave {
namespace {

// What drawing a generation takes beyond its arrays, the window being up:
// the chart's line (at most its envelope of 2^18 points, for a long one),
// the parts of a line thinned on several threads, the text, a message box,
// with room to spare: twice the most that was seen (8 MiB, with every row
// at a million samples a second). A generation that would leave less is
// refused before anything is built: the toolkit does not survive a failed
// allocation while it paints.
constexpr std::uint64_t window_drawing_bytes = 16 * 1024 * 1024;

// What the window takes from before the toolkit starts until it has painted
// itself once: 78 MiB on an X server (the fonts' files, among them two of
// 20 MB for Japanese, are mapped whole), 56 MiB without a display. With the
// room of one generation's drawing and a third to spare.
constexpr std::uint64_t window_start_bytes = 128 * 1024 * 1024;

// The longest name from setting.ini the header and the version box show:
// far beyond any real name, and a line the window lays out at once. A
// longer one ends in "…".
constexpr std::size_t longest_name = 200;

QString to_qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The labels the engine's messages name the fields by: beside a top-level
// field with a colon, above a row column as they are.
QString heading_text(FormField field) {
    const std::string_view label = field_label(field);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

QString label_text(FormField field) {
    return heading_text(field) + QLatin1Char(':');
}

// Wraps `widget` with empty space around it, the way the form's gaps are
// given: a gap belongs to one element, not to the whole grid.
QWidget* with_gaps(QWidget* widget, int left, int top, int right, int bottom) {
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(left, top, right, bottom);
    layout->addWidget(widget);
    return cell;
}

// A single-line field `characters` wide, measured in digits of its font.
QLineEdit* make_field(const QString& name, const std::string& text, int characters) {
    auto* field = new QLineEdit(to_qt(text));
    field->setObjectName(name);
    const int text_width = field->fontMetrics().horizontalAdvance(QString(characters, QLatin1Char('0')));
    field->setFixedWidth(text_width + 8);  // room for the frame and the cursor
    return field;
}

QString name_of(FieldRef field) {
    return to_qt(field_name(field));
}

// The label beside a top-level field, made its buddy. Qt finds a buddy's
// label only among the field's siblings, and each gap here puts the two in
// cells of their own: the field also takes the label's words (without the
// colon) as its accessible name, the name the engine's messages call it by.
QLabel* labelling(QLineEdit* field, FormField name) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(label_text(name));
    label->setBuddy(field);
    field->setAccessibleName(name_of({name}));
    return label;
}

// A label shows its text as it is: Qt would otherwise take a text that looks
// like markup (a name from setting.ini such as "<font size=7>", "<img src=...>")
// for rich text and draw it, loading what it names.
QLabel* make_label(const QString& text, const QFont& font, const QColor& colour) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A name from setting.ini as the header and the version box show it: one
// line, its first characters, nothing in it that acts (a line break, a mark
// that reverses the line, a terminal's control character) but as an escape.
std::string shown_name(const std::string& name) {
    return visible_value(shortened_text(name, longest_name));
}

QFont arial(int points, bool bold) {
    QFont font(QStringLiteral("Arial"), points);
    font.setBold(bold);
    return font;
}

// A titled group with an inner margin of 10 around a grid without gaps of
// its own: every gap in the form belongs to one element.
std::pair<QGroupBox*, QGridLayout*> make_group(const QString& title) {
    auto* group = new QGroupBox(title);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(0);
    return {group, grid};
}

// Keeps a group's content at its natural size in the top left corner: the
// row and column after the last take all extra space.
void pin_to_top_left(QGridLayout* grid) {
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(grid->columnCount(), 1);
}

// A file's name as the messages show it: its path, in the words of the
// system, as one line.
std::string shown_path(const QString& path) {
    return visible_value(QDir::toNativeSeparators(path).toStdString());
}

// The file a path the user chose names, for the one writer.
OutputTarget file_target(const QString& path) {
    return OutputTarget::file(std::filesystem::path(path.toStdU16String()));
}

// The filters of the dialogs that name presets.
const QString preset_filters = QStringLiteral("プリセット (*.ini);;すべてのファイル (*)");

// The name a preset is first offered under.
const QString first_preset_name = QStringLiteral("wave_preset.ini");

// A message's text with notes that change nothing written, each after an
// empty line.
std::string with_notes(std::string text, const std::vector<std::string>& notes) {
    for (const std::string& note : notes) {
        text += "\n\n";
        text += note;
    }
    return text;
}

}  // namespace

std::optional<std::string> window_start_shortfall() {
    return room_shortfall(window_start_bytes, "ウィンドウの表示");
}

AppServices AppServices::standard() {
    AppServices services;
    services.show_message = show_message_box;
    services.local_now = [] { return wave::local_now(); };
    services.exit_process = [](int status) { QCoreApplication::exit(status); };
    services.show_busy = [](bool busy) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    };
    services.available_screen = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen != nullptr ? screen->availableGeometry().size() : QSize();
    };
    // The toolkit's dialogs, which leave no record of themselves in the
    // registry (an uninstall would leave it behind).
    services.ask_save_path = [](QWidget* parent, const QString& title, const QString& proposed,
                                const QString& filters) {
        const FileDialogRecordKept record;
        return QFileDialog::getSaveFileName(parent, title, proposed, filters);
    };
    services.ask_open_path = [](QWidget* parent, const QString& title, const QString& folder, const QString& filters) {
        const FileDialogRecordKept record;
        return QFileDialog::getOpenFileName(parent, title, folder, filters);
    };
    services.ask_wav_options = WavDialog::ask;
    return services;
}

// Shows the wait cursor while it lives: work on the window's thread gives the
// window no chance to show anything else. Ended before any message box, so
// that the box gets the ordinary pointer.
class WaveGeneratorApp::BusyScope {
public:
    explicit BusyScope(const AppServices& services) : services_(services) {
        if (services_.show_busy) services_.show_busy(true);
    }
    ~BusyScope() {
        if (services_.show_busy) services_.show_busy(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    const AppServices& services_;
};

// Marks the window as working while it lives. While a progress dialog is
// up the window's events are processed, and an action that could still
// arrive then (a timer's, say) must not start a second piece of work.
class WaveGeneratorApp::WorkScope {
public:
    explicit WorkScope(bool& working) : working_(working) { working_ = true; }
    ~WorkScope() { working_ = false; }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

private:
    bool& working_;
};

WaveGeneratorApp::WaveGeneratorApp(QMainWindow* root, AppServices services)
    : root_(root), services_(std::move(services)) {
    root_->setWindowTitle(QStringLiteral("重ね合わせ波生成ツール"));
    // On a screen whose work area is smaller than the usual sizes (a laptop
    // at 150 % scaling, say) the window shrinks to what the screen shows, so
    // every part of it stays reachable.
    QSize initial(1600, 900);
    QSize smallest(1400, 800);
    if (services_.available_screen) {
        QSize room = services_.available_screen();
        if (room.isValid()) {
            room.rheight() -= root_->style()->pixelMetric(QStyle::PM_TitleBarHeight);
            initial = initial.boundedTo(room);
            smallest = smallest.boundedTo(room);
        }
    }
    root_->resize(initial);
    root_->setMinimumSize(smallest);
    // The frame's close button takes the same way out as the menu's "終了".
    root_->installEventFilter(this);
    close_watched_ = root_;

    identity_ = read_app_identity(get_resource_path("setting.ini"));
    setup_menu();
    setup_ui();
    // Return (or Enter) in any field of the form generates, as the button does.
    // A file dropped anywhere on the window, a field included, opens as a
    // preset; a field still takes dropped text.
    root_->setAcceptDrops(true);
    for (QLineEdit* field : root_->centralWidget()->findChildren<QLineEdit*>()) {
        connect(field, &QLineEdit::returnPressed, this, &WaveGeneratorApp::generate_wave);
        field->installEventFilter(this);
    }
}

WaveGeneratorApp::~WaveGeneratorApp() {
    if (root_) root_->removeEventFilter(this);
}

void WaveGeneratorApp::setup_menu() {
    // Standard keys where the platform has one, shown beside the entries.
    auto set_keys = [](QAction* action, QKeySequence::StandardKey standard, const QKeySequence& otherwise) {
        const QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
        action->setShortcuts(keys.isEmpty() ? QList<QKeySequence>{otherwise} : keys);
    };
    QMenu* file_menu = root_->menuBar()->addMenu(QStringLiteral("ファイル"));
    QAction* export_action = file_menu->addAction(QStringLiteral("CSV出力"), this, &WaveGeneratorApp::export_csv);
    set_keys(export_action, QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction* wav_action = file_menu->addAction(QStringLiteral("WAV出力..."), this, &WaveGeneratorApp::export_wav);
    // Keys a field does not take for itself on any platform (Ctrl+E moves
    // to the line's end in a field on Linux).
    wav_action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
#if defined(WAVE_SPECTRUM_EXPORT)
    QAction* spectrum_action =
        file_menu->addAction(QStringLiteral("スペクトルCSV出力..."), this, &WaveGeneratorApp::export_spectrum_csv);
    spectrum_action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
#endif
    file_menu->addSeparator();
    QAction* open_action =
        file_menu->addAction(QStringLiteral("設定を開く..."), this, &WaveGeneratorApp::open_settings);
    set_keys(open_action, QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* save_action =
        file_menu->addAction(QStringLiteral("設定を保存..."), this, &WaveGeneratorApp::save_settings);
    set_keys(save_action, QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file_menu->addSeparator();
    QAction* quit_action = file_menu->addAction(QStringLiteral("終了"), this, &WaveGeneratorApp::quit_app);
    set_keys(quit_action, QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Ending the program and opening the help work from an About window too.
    quit_action->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* help_menu = root_->menuBar()->addMenu(QStringLiteral("ヘルプ"));
    QAction* about_action =
        help_menu->addAction(QStringLiteral("アプリケーション情報"), this, &WaveGeneratorApp::show_about);
    set_keys(about_action, QKeySequence::HelpContents, QKeySequence(Qt::Key_F1));
    about_action->setShortcutContext(Qt::ApplicationShortcut);
    help_menu->addAction(QStringLiteral("バージョン情報"), this, &WaveGeneratorApp::show_version);

    // Alt with the menu's initial opens it, as in other programs, without
    // changing the menu's title; a field no longer types the letter.
    const std::pair<Qt::Key, QMenu*> openers[] = {{Qt::Key_F, file_menu}, {Qt::Key_H, help_menu}};
    for (const auto& opener_key : openers) {
        QMenu* menu = opener_key.second;
        auto* opener = new QShortcut(QKeySequence(Qt::ALT | opener_key.first), root_);
        connect(opener, &QShortcut::activated, this,
                [this, menu] { root_->menuBar()->setActiveAction(menu->menuAction()); });
    }
}

void WaveGeneratorApp::setup_ui() {
    auto* frame = new QWidget;
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(0);
    // The header spans the form's columns only, so its right end lines up
    // with the form, not with the window.
    grid->addWidget(with_gaps(make_header(), 0, 0, 0, 10), 0, 0, 1, 2);
    grid->addWidget(with_gaps(make_basic_settings(), 0, 0, 0, 10), 1, 0, 1, 2);
    grid->addWidget(with_gaps(make_sine_settings(), 0, 0, 0, 10), 2, 0);
    grid->addWidget(with_gaps(make_chart_group(), 10, 0, 0, 0), 1, 2, 2, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
    root_->setCentralWidget(frame);
}

QWidget* WaveGeneratorApp::make_header() {
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* company = make_label(to_qt(shown_name(identity_.company)), arial(16, true), QColor(0x00, 0x00, 0x80));
    company->setObjectName(QStringLiteral("company"));
    QLabel* version = make_label(QStringLiteral("Version ") + to_qt(shown_name(identity_.version)), arial(10, false),
                                 QColor(0xBE, 0xBE, 0xBE));
    version->setObjectName(QStringLiteral("version"));
    layout->addWidget(company);
    layout->addStretch(1);
    layout->addWidget(version);
    return header;
}

QWidget* WaveGeneratorApp::make_basic_settings() {
    const WaveParameters start;
    // Plain variables, not a structured binding: the row lambda below uses the grid.
    QGroupBox* group = nullptr;
    QGridLayout* grid = nullptr;
    std::tie(group, grid) = make_group(QStringLiteral("基本設定"));

    sampling_freq_ = make_field(QStringLiteral("sampling_freq"), start.sampling_freq, 15);
    duration_ = make_field(QStringLiteral("duration"), start.duration, 15);
    graph_start_ = make_field(QStringLiteral("graph_start"), start.graph_start, 15);
    graph_end_ = make_field(QStringLiteral("graph_end"), start.graph_end, 15);
    auto* generate = new QPushButton(QStringLiteral("波形生成"));
    connect(generate, &QPushButton::clicked, this, &WaveGeneratorApp::generate_wave);
    // Return on the focused button clicks it, as Space does.
    generate->installEventFilter(this);
    generate_button_ = generate;

    auto place_row = [&](int row, FormField first, QLineEdit* first_field, FormField second, QLineEdit* second_field) {
        const int top = row == 0 ? 0 : 10;
        grid->addWidget(with_gaps(labelling(first_field, first), 0, top, 0, 0), row, 0, Qt::AlignLeft);
        grid->addWidget(with_gaps(first_field, 10, top, 0, 0), row, 1);
        grid->addWidget(with_gaps(labelling(second_field, second), 20, top, 0, 0), row, 2, Qt::AlignLeft);
        grid->addWidget(with_gaps(second_field, 10, top, 0, 0), row, 3);
    };
    place_row(0, FormField::sampling_freq, sampling_freq_, FormField::duration, duration_);
    place_row(1, FormField::graph_start, graph_start_, FormField::graph_end, graph_end_);
    grid->addWidget(with_gaps(generate, 20, 10, 0, 0), 1, 4);
    pin_to_top_left(grid);
    return group;
}

QWidget* WaveGeneratorApp::make_sine_settings() {
    const WaveParameters start;
    const auto [group, grid] = make_group(QStringLiteral("正弦波設定"));

    const QString headings[] = {QStringLiteral("使用"), heading_text(FormField::amplitude),
                                heading_text(FormField::frequency), heading_text(FormField::phase),
                                heading_text(FormField::offset)};
    // Headings and check boxes sit centred in their columns, above and
    // beside the fields they name.
    const QColor text_colour = group->palette().color(QPalette::WindowText);
    for (int column = 0; column < 5; ++column) {
        grid->addWidget(with_gaps(make_label(headings[column], arial(10, true), text_colour), 0, 0, 0, 5), 0, column,
                        Qt::AlignHCenter);
    }

    for (std::size_t row = 0; row < row_count; ++row) {
        const QString number = QString::number(row + 1);
        const int grid_row = static_cast<int>(row) + 1;
        sine_vars_[row] = new QCheckBox;
        sine_vars_[row]->setObjectName(QStringLiteral("sine_vars_") + number);
        // The box has no text of its own: it is named by its row and the
        // heading above it, as the row's fields are.
        sine_vars_[row]->setAccessibleName(to_qt(row_item_name(row, headings[0].toStdString())));
        grid->addWidget(with_gaps(sine_vars_[row], 0, 2, 0, 2), grid_row, 0, Qt::AlignHCenter);

        struct Column {
            const char* name;
            FormField field;
            std::array<QLineEdit*, row_count>& fields;
            const std::array<std::string, row_count>& start_texts;
        };
        const Column columns[] = {{"amplitude_vars_", FormField::amplitude, amplitude_vars_, start.amplitude_vars},
                                  {"frequency_vars_", FormField::frequency, frequency_vars_, start.frequency_vars},
                                  {"phase_vars_", FormField::phase, phase_vars_, start.phase_vars},
                                  {"offset_vars_", FormField::offset, offset_vars_, start.offset_vars}};
        for (int c = 0; c < 4; ++c) {
            QLineEdit* field = make_field(QLatin1String(columns[c].name) + number, columns[c].start_texts[row], 10);
            field->setAccessibleName(name_of({columns[c].field, row}));
            columns[c].fields[row] = field;
            grid->addWidget(with_gaps(field, 5, 2, 5, 2), grid_row, c + 1);
        }
    }

    auto* buttons = new QWidget;
    auto* button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(0, 10, 0, 0);
    button_row->setSpacing(10);
    auto* select = new QPushButton(QStringLiteral("全選択"));
    auto* deselect = new QPushButton(QStringLiteral("全解除"));
    connect(select, &QPushButton::clicked, this, &WaveGeneratorApp::select_all);
    connect(deselect, &QPushButton::clicked, this, &WaveGeneratorApp::deselect_all);
    button_row->addWidget(select);
    button_row->addWidget(deselect);
    grid->addWidget(buttons, static_cast<int>(row_count) + 1, 0, 1, 5, Qt::AlignHCenter);
    pin_to_top_left(grid);
    return group;
}

QWidget* WaveGeneratorApp::make_chart_group() {
    auto* group = new QGroupBox(QStringLiteral("波形表示"));
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(10, 10, 10, 10);
    canvas_ = new WaveChart(group);
    // The chart's own messages (a failed image save) go the window's way.
    ChartServices chart_services = ChartServices::standard();
    chart_services.show_message = [this](QWidget*, const UserMessage& message) { show(message); };
    // The chart's long steps (the spectrum a switch of view needs) go the
    // way of the window's own: the wait cursor, and past a moment the
    // progress dialog with キャンセル.
    chart_services.run_long_work = [this](QWidget*, const QString& text, const std::function<void(Progress*)>& work) {
        if (working_) return false;
        const WorkScope busy_with(working_);
        const BusyScope busy(services_);
        WindowProgress progress(root_, text, services_.progress_delay);
        try {
            work(&progress);
        } catch (const Cancelled&) {
            return false;
        }
        return true;
    };
    canvas_->set_services(std::move(chart_services));
    canvas_->setObjectName(QStringLiteral("canvas"));
    layout->addWidget(canvas_);
    return group;
}

WaveParameters WaveGeneratorApp::collect_parameters() const {
    WaveParameters parameters;
    parameters.sampling_freq = sampling_freq_->text().toStdString();
    parameters.duration = duration_->text().toStdString();
    parameters.graph_start = graph_start_->text().toStdString();
    parameters.graph_end = graph_end_->text().toStdString();
    for (std::size_t row = 0; row < row_count; ++row) {
        parameters.sine_vars[row] = sine_vars_[row]->isChecked();
        parameters.amplitude_vars[row] = amplitude_vars_[row]->text().toStdString();
        parameters.frequency_vars[row] = frequency_vars_[row]->text().toStdString();
        parameters.phase_vars[row] = phase_vars_[row]->text().toStdString();
        parameters.offset_vars[row] = offset_vars_[row]->text().toStdString();
    }
    return parameters;
}

void WaveGeneratorApp::show(const UserMessage& message) {
    if (services_.show_message) services_.show_message(root_, message);
}

void WaveGeneratorApp::generate_wave() {
    if (working_) return;
    const WorkScope work(working_);
    std::optional<UserMessage> message;
    std::optional<FieldRef> field_at_fault;
    {
        const BusyScope busy(services_);
        WindowProgress progress(root_, QStringLiteral("波形を生成しています…"), services_.progress_delay);
        GenerateOptions options;
        options.progress = &progress;
        options.keep_available_bytes = window_drawing_bytes;
        WaveParameters parameters = collect_parameters();
        GenerationAttempt outcome = generate_waves(parameters, options);
        // Cancelled: the stored result, the chart and the form stay as they were.
        if (std::holds_alternative<Cancelled>(outcome)) return;
        if (auto* rejection = std::get_if<Rejection>(&outcome)) {
            message = std::move(rejection->message);
            field_at_fault = rejection->field;
        } else {
            Generation& generation = std::get<Generation>(outcome);
            // The drawing's long part (the spectrum, in that view) reports
            // and may be cancelled too, before anything stored or shown
            // changes. A vector's move keeps its memory: the chart's views
            // of these arrays stay valid once they are stored.
            try {
                canvas_->prepare_drawing(generation.result.time, generation.result.combined_wave,
                                         generation.window.start, generation.window.end, &progress);
            } catch (const Cancelled&) {
                return;
            }
            // The spectrum makes sure of its own memory; the drawing's room
            // must be left after it, or nothing stored or shown changes.
            if (const auto short_of_room = room_shortfall(options.keep_available_bytes, "グラフの描画")) {
                message = generation_failure(*short_of_room);
            } else {
                result_ = std::move(generation.result);
                generated_ = GeneratedForm{std::move(parameters), generation.window, generation.components,
                                           generation.sampling_freq};
                // The rows go with the result, for the spectrum view's marks.
                // A drawing that fails is this action's failure: the generic
                // generation failure with the chart's description.
                if (const auto why = canvas_->plot_wave(result_->time, result_->combined_wave, generation.window.start,
                                                        generation.window.end, generation.components)) {
                    message = generation_failure(*why);
                }
            }
        }
    }
    if (message) show(*message);
    // The field whose text could not be read, ready to be typed over.
    if (field_at_fault) focus_field(*field_at_fault);
}

void WaveGeneratorApp::focus_field(FieldRef field_ref) {
    QLineEdit* field = field_of(field_ref);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void WaveGeneratorApp::export_csv() {
    if (working_) return;
    const WorkScope work(working_);
    std::optional<UserMessage> message;
    {
        const BusyScope busy(services_);
        WindowProgress progress(root_, QStringLiteral("CSVを書き出しています…"), services_.progress_delay);
        // The file goes into the working directory of the moment, by its
        // relative name. Cancelled, it says nothing and leaves no file.
        const LocalDateTime now = services_.local_now ? services_.local_now() : wave::local_now();
        message = wave::export_csv(result_, now, ".", progress);
    }
    if (message) show(*message);
}

QString WaveGeneratorApp::ask_file_to_save(const QString& title, const QString& name, const QString& filters,
                                           const QString& suffix, const QString& proposed_path) {
    if (!services_.ask_save_path) return {};
    const QString folder = last_folder_.isEmpty() ? QDir::currentPath() : last_folder_;
    const QString proposed = proposed_path.isEmpty() ? QDir(folder).filePath(name) : proposed_path;
    QString path = services_.ask_save_path(root_, title, proposed, filters);
    // The dialog of some platforms adds the filter's suffix, the others not.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + suffix;
    return path;
}

void WaveGeneratorApp::export_wav() {
    if (working_) return;
    if (!generated_) {
        show({MessageKind::warning, warning_title, "まず波形を生成してください。"});
        return;
    }
    // A rate the header cannot hold is said before any question.
    if (const std::optional<UserMessage> refused = check_wav_rate(generated_->sampling_freq)) {
        show(*refused);
        return;
    }
    if (!services_.ask_wav_options) return;
    const std::optional<WavOptions> chosen = services_.ask_wav_options(root_, wav_options_of(choices_));
    if (!chosen) return;
    // Remembered for the session, and kept by a preset saved from now on.
    set_wav_choices(choices_, *chosen);
    const LocalDateTime now = services_.local_now ? services_.local_now() : wave::local_now();
    const QString path =
        ask_file_to_save(QStringLiteral("WAV出力"), QString::fromStdString(image_file_name(csv_file_name(now), "wav")),
                         QStringLiteral("WAV ファイル (*.wav)"), QStringLiteral("wav"));
    if (path.isEmpty()) return;

    const WorkScope work(working_);
    std::optional<UserMessage> message;
    {
        const BusyScope busy(services_);
        WindowProgress progress(root_, QStringLiteral("WAVを書き出しています…"), services_.progress_delay);
        // The samples on the rate's grid, as every WAV file has them, from
        // the form the stored result was made of: the same bytes as
        // wavegen's --wav for that form.
        const PlanOutcome planned = plan_waves(generated_->parameters, TimeAxis::rate);
        if (const auto* rejection = std::get_if<Rejection>(&planned)) {
            message = action_failure("WAV出力", rejection->message.text);
        } else {
            WavReport report;
            const WriteOutcome outcome =
                write_wav(file_target(path), std::get<WavePlan>(planned), *chosen, report, &progress);
            // Cancelled: nothing is said, no file is left, an earlier one stays.
            if (std::holds_alternative<Cancelled>(outcome)) return;
            if (const auto* failure = std::get_if<WriteFailure>(&outcome)) {
                message = action_failure("WAV出力", failure->description);
            } else {
                last_folder_ = QFileInfo(path).absolutePath();
                std::vector<std::string> notes;
                if (auto note =
                        wav_note(report, chosen->format, "振幅を下げるか、サンプル形式に float32 を選んでください。")) {
                    notes.push_back(std::move(*note));
                }
                message = UserMessage{MessageKind::information, success_title,
                                      with_notes("WAVファイルが出力されました: " + shown_path(path), notes)};
            }
        }
    }
    show(*message);
}

void WaveGeneratorApp::export_spectrum_csv() {
#if defined(WAVE_SPECTRUM_EXPORT)
    if (working_) return;
    if (!generated_ || !result_) {
        show({MessageKind::warning, warning_title, "まず波形を生成してください。"});
        return;
    }
    const LocalDateTime now = services_.local_now ? services_.local_now() : wave::local_now();
    std::string name = csv_file_name(now);
    name.replace(0, std::string_view("wave_data_").size(), "wave_spectrum_");
    const QString path = ask_file_to_save(QStringLiteral("スペクトルCSV出力"), QString::fromStdString(name),
                                          QStringLiteral("CSV ファイル (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty()) return;

    const WorkScope work(working_);
    std::optional<UserMessage> message;
    {
        const BusyScope busy(services_);
        WindowProgress progress(root_, QStringLiteral("スペクトルCSVを書き出しています…"), services_.progress_delay);
        const auto failure = [](const std::string& description) {
            return action_failure("スペクトルCSV出力", description);
        };
        // The display window of the stored result, as the spectrum view
        // shows it and wavegen's --spectrum-csv writes it for that form.
        try {
            const DisplayWindow& window = generated_->window;
            const Spectrum spectrum =
                display_window_spectrum(result_->time, result_->combined_wave, window.start, window.end, &progress);
            const WriteOutcome outcome = write_spectrum_csv(file_target(path), spectrum, &progress);
            if (std::holds_alternative<Cancelled>(outcome)) return;
            if (const auto* written = std::get_if<WriteFailure>(&outcome)) {
                message = failure(written->description);
            } else {
                last_folder_ = QFileInfo(path).absolutePath();
                const WindowSamples samples = display_window_samples(result_->time, window.start, window.end);
                message = UserMessage{
                    MessageKind::information, success_title,
                    with_notes("スペクトルCSVファイルが出力されました: " + shown_path(path),
                               spectrum_notes(samples.samples.size(), samples.sampling_freq, generated_->components))};
            }
        } catch (const Cancelled&) {
            return;
        } catch (const std::bad_alloc&) {
            message = failure("メモリが不足しています。");
        } catch (const std::runtime_error& error) {
            message = failure(error.what());
        }
    }
    show(*message);
#endif
}

void WaveGeneratorApp::save_settings() {
    if (working_) return;
    const WaveParameters parameters = collect_parameters();
    // A preset keeps every text exactly, or is not saved.
    if (const std::optional<UnsavableText> unsavable = find_unsavable_text(parameters)) {
        show(action_failure("設定保存", "「" + field_name(unsavable->field) + "」のテキストは" + unsavable->reason +
                                            "ため、プリセットに保存できません。"));
        focus_field(unsavable->field);
        return;
    }
    const QString path = ask_file_to_save(QStringLiteral("設定を保存"), first_preset_name, preset_filters,
                                          QStringLiteral("ini"), last_preset_);
    if (path.isEmpty()) return;
    const WriteOutcome outcome = save_preset(parameters, choices_, file_target(path));
    if (const auto* failure = std::get_if<WriteFailure>(&outcome)) {
        show(action_failure("設定保存", failure->description));
        return;
    }
    last_folder_ = QFileInfo(path).absolutePath();
    last_preset_ = path;
    show({MessageKind::information, success_title, "設定を保存しました: " + shown_path(path)});
}

void WaveGeneratorApp::open_settings() {
    if (working_ || !services_.ask_open_path) return;
    const QString folder = !last_preset_.isEmpty()   ? QFileInfo(last_preset_).absolutePath()
                           : !last_folder_.isEmpty() ? last_folder_
                                                     : QDir::currentPath();
    const QString path = services_.ask_open_path(root_, QStringLiteral("設定を開く"), folder, preset_filters);
    if (!path.isEmpty()) open_preset_file(path);
}

void WaveGeneratorApp::open_preset_file(const QString& file) {
    if (working_) return;
    WaveParameters parameters = collect_parameters();
    OutputChoices choices = choices_;
    const auto refuse = [this](const std::string& description) { show(action_failure("設定読み込み", description)); };
    // Named in the system's own way in a message (a dropped file's name
    // comes with forward slashes on Windows too).
    const std::filesystem::path path(QDir::toNativeSeparators(file).toStdU16String());
    if (const auto fault = load_form_preset(path, parameters, choices)) {
        refuse(*fault);
        return;
    }
    // Every text must fit its field as it is, or the form stays as it was.
    const std::vector<FieldRef> fields = form_fields();
    for (const FieldRef field : fields) {
        const std::string& text = form_text(parameters, field);
        QLineEdit probe;
        probe.setMaxLength(field_of(field)->maxLength());
        probe.setText(QString::fromStdString(text));
        if (probe.text().toStdString() != text) {
            refuse("プリセット「" + shown_path(file) + "」の " + preset_key(field) + " の値 (" +
                   std::to_string(text.size()) + " バイト) はフィールドに入りません。");
            return;
        }
    }
    for (const FieldRef field : fields) field_of(field)->setText(QString::fromStdString(form_text(parameters, field)));
    for (std::size_t row = 0; row < row_count; ++row) sine_vars_[row]->setChecked(parameters.sine_vars[row]);
    choices_ = std::move(choices);
    last_preset_ = file;
}

QLineEdit* WaveGeneratorApp::field_of(FieldRef field) const {
    switch (field.field) {
        case FormField::sampling_freq:
            return sampling_freq_;
        case FormField::duration:
            return duration_;
        case FormField::graph_start:
            return graph_start_;
        case FormField::graph_end:
            return graph_end_;
        case FormField::amplitude:
            return amplitude_vars_.at(field.row);
        case FormField::frequency:
            return frequency_vars_.at(field.row);
        case FormField::phase:
            return phase_vars_.at(field.row);
        case FormField::offset:
            return offset_vars_.at(field.row);
    }
    return sampling_freq_;
}

void WaveGeneratorApp::select_all() {
    for (QCheckBox* box : sine_vars_) box->setChecked(true);
}

void WaveGeneratorApp::deselect_all() {
    for (QCheckBox* box : sine_vars_) box->setChecked(false);
}

void WaveGeneratorApp::show_about() {
    open_about_window(root_, read_about_text(get_resource_path("about.txt")));
}

void WaveGeneratorApp::show_version() {
    show({MessageKind::information, "バージョン情報",
          "\nアプリケーション情報\n\n会社名: " + shown_name(identity_.company) + "\nアプリケーション名: " +
              shown_name(identity_.app_name) + "\nバージョン: " + shown_name(identity_.version) + "\n"});
}

void WaveGeneratorApp::quit_app() {
    delete canvas_;
    if (root_) {
        root_->removeEventFilter(this);
        root_->hide();
        // Deleted once control is back in the event loop: this may run inside
        // the window's own close event. About windows are its children and go with it.
        root_->deleteLater();
    }
    if (services_.exit_process) services_.exit_process(0);
}

bool WaveGeneratorApp::handle_drop(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData()->hasUrls()) return false;
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasUrls()) return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            const QList<QUrl> urls = drop->mimeData()->urls();
            const bool one_file = urls.size() == 1 && urls.front().isLocalFile();
            const QString file = one_file ? urls.front().toLocalFile() : QString();
            // Opened once the drop is over: the program that the file came
            // from waits for the drop to end, and a message box would hold
            // it until the box is closed.
            QMetaObject::invokeMethod(
                this,
                [this, one_file, file] {
                    if (one_file) {
                        open_preset_file(file);
                    } else {
                        show(action_failure("設定読み込み", "ドロップできるのはプリセットのファイルひとつだけです。"));
                    }
                },
                Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
    }
}

bool WaveGeneratorApp::eventFilter(QObject* watched, QEvent* event) {
    if (!working_ && handle_drop(event)) return true;
    if (watched == generate_button_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            generate_wave();
            return true;
        }
    }
    // Compared as plain QObject pointers: the window may be half destroyed
    // when its last events arrive, and is then no longer a QMainWindow.
    if (watched == close_watched_ && event->type() == QEvent::Close) {
        event->ignore();
        quit_app();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace wave
