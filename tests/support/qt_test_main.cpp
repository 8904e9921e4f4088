// SPDX-License-Identifier: GPL-3.0-or-later

// The one main of the test programs that need widgets: a QApplication for
// GoogleTest's tests. Without a screen unless one is asked for (test
// discovery at build time runs these programs too). The heap and the
// toolkit's drawing helpers are set up first, as the window program sets
// them up.
#include <gtest/gtest.h>
#include <QApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "chart/toolkit.h"
#include "engine/memory.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    wave::share_heap_under_address_limit();
    QApplication application(argc, argv);
    if (!wave::start_drawing_helpers()) {
        std::fputs("the toolkit's drawing helpers could not be started\n", stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
