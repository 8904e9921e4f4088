// SPDX-License-Identifier: GPL-3.0-or-later

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include "app/qt_translations.h"
#include "app/wave_generator.h"
#include "chart/chart_fonts.h"
#include "chart/toolkit.h"
#include "engine/files.h"
#include "engine/memory.h"

int main(int argc, char* argv[]) {
    // The program talks to its user through its window only.
    wave::silence_toolkit_notes();
    // A size limit or a FIFO's reader that goes away is a failed export with
    // a message, never the silent end of the program.
    wave::treat_write_signals_as_failures();
    wave::keep_freed_memory_for_reuse();
    // Command-line arguments are not read: the toolkit sees only the program's name.
    char fallback_name[] = "wave_generator";
    char* qt_argv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallback_name, nullptr};
    int qt_argc = 1;
    QApplication application(qt_argc, qt_argv);
    wave::install_qt_translations(application);
    wave::install_chart_fonts();

    QPointer<QMainWindow> root = new QMainWindow;
    int status = 0;
    {
        wave::WaveGeneratorApp app(root);
        root->show();
        status = QApplication::exec();
    }
    delete root;  // already gone when the user quit through the application
    return status;
}
