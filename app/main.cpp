// SPDX-License-Identifier: GPL-3.0-or-later

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/qt_translations.h"
#include "app/startup_trace.h"
#include "app/wave_generator.h"
#include "chart/chart_fonts.h"
#include "chart/toolkit.h"
#include "engine/files.h"
#include "engine/memory.h"

int main(int argc, char* argv[]) {
    const wave::StartupTrace trace;
    trace.step("main");
    // Before any thread (the toolkit starts some): under an address-space
    // limit each thread's heap of its own would take the room the samples
    // and the drawing need.
    wave::share_heap_under_address_limit();
    // The program talks to its user through its window only, but a window
    // that cannot be opened (no display to connect to, over SSH say) is said
    // on standard error, with the toolkit's own words.
    wave::silence_toolkit_notes();
    wave::explain_failed_start("ウィンドウを開けません");
    // A size limit or a FIFO's reader that goes away is a failed export with
    // a message, never the silent end of the program.
    wave::treat_write_signals_as_failures();
    wave::keep_freed_memory_for_reuse();
    if (const std::optional<std::string> short_of_room = wave::window_start_shortfall()) {
        std::fputs(("ウィンドウを開けません: " + *short_of_room + "\n").c_str(), stderr);
        return 1;
    }
    // Command-line arguments are not read: the toolkit sees only the program's name.
    char fallback_name[] = "wave_generator";
    char* qt_argv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallback_name, nullptr};
    int qt_argc = 1;
    QApplication application(qt_argc, qt_argv);
    trace.step("toolkit");
    wave::toolkit_started();
    // Before anything is drawn: without them, the first large fill of the
    // window could wait forever for a thread that could not be started.
    if (!wave::start_drawing_helpers()) {
        std::fputs("ウィンドウを開けません: メモリが不足しています。描画のスレッドを開始できません。\n", stderr);
        std::fflush(stderr);
        // Not through the toolkit's end, which would wait for that thread.
        std::_Exit(1);
    }
    wave::install_qt_translations(application);
    wave::install_chart_fonts();
    trace.step("fonts");

    QPointer<QMainWindow> root = new QMainWindow;
    int status = 0;
    {
        wave::WaveGeneratorApp app(root);
        trace.step("window");
        trace.after_first_paint(root);
        root->show();
        trace.step("shown");
        status = QApplication::exec();
    }
    delete root;  // already gone when the user quit through the application
    return status;
}
