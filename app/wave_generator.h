// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/preset.h"
#include "cli/wav_output.h"
#include "engine/csv_export.h"
#include "engine/wave_synthesis.h"
#include "settings/settings.h"

class QCheckBox;
class QLineEdit;
class QMainWindow;
class QWidget;

namespace wave {

class WaveChart;

// What the application asks of the world outside its window. The defaults
// show modal message boxes, read the local clock, end the event loop, show
// the wait cursor, ask the screen's size and ask for files and choices in
// the toolkit's dialogs; tests put recorders in their place. A service left
// empty is not used: no message is shown, the engine's clock is read, the
// event loop is left running, no cursor is changed, the usual window sizes
// apply, and a question goes unanswered, as if the user cancelled.
struct AppServices {
    std::function<void(QWidget* parent, const UserMessage&)> show_message;
    std::function<LocalDateTime()> local_now;
    std::function<void(int status)> exit_process;
    // Shows (true) and ends (false) the sign that the program is working.
    std::function<void(bool busy)> show_busy;
    // The screen's work area the window must fit into; invalid when unknown.
    std::function<QSize()> available_screen;
    // How long a generation, an export or a switch of view runs before its
    // progress dialog with the cancel button shows: it is on the screen
    // within half a second of the click, on a machine busy with other work
    // too.
    std::chrono::milliseconds progress_delay{300};
    // The file to write, empty when the user cancels: a save dialog titled
    // `title` starting at `proposed` (folder and name), offering `filters`.
    std::function<QString(QWidget* parent, const QString& title, const QString& proposed, const QString& filters)>
        ask_save_path;
    // The file to open, empty when the user cancels: an open dialog titled
    // `title` starting in `folder`, offering `filters`.
    std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& filters)>
        ask_open_path;
    // How a WAV file is made, starting from `start`; nothing when the user cancels.
    std::function<std::optional<WavOptions>(QWidget* parent, const WavOptions& start)> ask_wav_options;

    static AppServices standard();
};

// Nothing where the memory left holds what the window takes to start and
// paint itself, with the room to draw a generation beside it; else the
// message of the shortfall ("メモリが不足しています。ウィンドウの表示には …").
// Asked before the toolkit starts: the window does not survive a failed
// allocation while it paints, so the program then does not start.
std::optional<std::string> window_start_shortfall();

// The application: builds the main window on `root` and runs one handler per
// user action. It owns the form, the identity read at start, the result of
// the last successful generation and the chart for the whole run.
class WaveGeneratorApp : public QObject {
    Q_OBJECT

public:
    explicit WaveGeneratorApp(QMainWindow* root, AppServices services = AppServices::standard());
    ~WaveGeneratorApp() override;

    const AppIdentity& identity() const { return identity_; }
    // The result that "CSV出力" writes and the chart shows, if any.
    const std::optional<WaveResult>& stored_result() const { return result_; }
    // Fills the form from the preset `file`, as 「設定を開く...」 does: the
    // form and the WAV choices change only when the whole file was read and
    // every value fits its field; else a message names the file and the key.
    // Nothing is generated.
    void open_preset_file(const QString& file);

public slots:
    void generate_wave();
    void export_csv();
    void export_wav();
    void export_spectrum_csv();
    void open_settings();
    void save_settings();
    void select_all();
    void deselect_all();
    void show_about();
    void show_version();
    void quit_app();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setup_menu();
    void setup_ui();
    QWidget* make_header();
    QWidget* make_basic_settings();
    QWidget* make_sine_settings();
    QWidget* make_chart_group();
    WaveParameters collect_parameters() const;
    QLineEdit* field_of(FieldRef field) const;
    void show(const UserMessage& message);
    void focus_field(FieldRef field);
    // The file the user names in the save dialog for `title`, proposing
    // `name` in the folder last saved to (`proposed_path` when given): its
    // name gets `suffix` where it has none. Empty when the user cancels.
    QString ask_file_to_save(const QString& title, const QString& name, const QString& filters, const QString& suffix,
                             const QString& proposed_path = {});
    bool handle_drop(QEvent* event);

    // The form and its reading behind the stored result, for the outputs
    // made from the last generation.
    struct GeneratedForm {
        WaveParameters parameters;
        DisplayWindow window;
        std::vector<SineComponent> components;
        double sampling_freq = 0.0;
    };

    class BusyScope;
    class WorkScope;

    QPointer<QMainWindow> root_;
    QObject* close_watched_ = nullptr;  // the window whose close request ends the program
    AppServices services_;
    AppIdentity identity_;

    QObject* generate_button_ = nullptr;
    QLineEdit* sampling_freq_ = nullptr;
    QLineEdit* duration_ = nullptr;
    QLineEdit* graph_start_ = nullptr;
    QLineEdit* graph_end_ = nullptr;
    std::array<QCheckBox*, row_count> sine_vars_{};
    std::array<QLineEdit*, row_count> amplitude_vars_{};
    std::array<QLineEdit*, row_count> frequency_vars_{};
    std::array<QLineEdit*, row_count> phase_vars_{};
    std::array<QLineEdit*, row_count> offset_vars_{};

    bool working_ = false;  // a generation or an export is running; the window waits
    std::optional<WaveResult> result_;
    std::optional<GeneratedForm> generated_;
    // The choices beyond the form a preset keeps: the WAV file's, once made
    // in the WAV dialog or opened from a preset.
    OutputChoices choices_;
    QString last_folder_;  // where the last file was saved; empty: the working directory
    QString last_preset_;  // the preset last opened or saved; empty: none yet
    QPointer<WaveChart> canvas_;
};

}  // namespace wave
