// SPDX-License-Identifier: GPL-3.0-or-later

// The one main of the test programs that need widgets: a QApplication for
// GoogleTest's tests. Without a screen unless one is asked for (test
// discovery at build time runs these programs too).
#include <gtest/gtest.h>
#include <QApplication>
#include <QtGlobal>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
