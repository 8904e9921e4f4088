// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Gestures on the chart's plot as a mouse makes them, shared by the chart's
// test suites.

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QTest>
#include <QWidget>

namespace wave::test_support {

// Presses the left button at the plot's centre, moves `pixels` to the left
// with the button held and lets go there: a drag the plot pans by.
inline void drag_left(QWidget* plot, int pixels) {
    const QPoint centre = plot->rect().center();
    const QPoint end = centre - QPoint(pixels, 0);
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, centre);
    // QTest::mouseMove carries no held button; the event is built by hand.
    QMouseEvent move(QEvent::MouseMove, end, plot->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, end);
}

}  // namespace wave::test_support
