// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Exploring a drawn chart: the wheel, a drag, a double-click and the keys
// that do the same.

#include <qcustomplot.h>

#include <QKeyEvent>

#include <functional>

#include "chart/display_window.h"
#include "chart/drawn_line.h"

namespace wave {
namespace chart_detail {

// The view of a plot's line that the user zooms and drags along the time
// axis, within the samples, with the value axis following the samples in
// view; and the way back to the display window as drawn.
class ChartNavigation {
public:
    // Lets the wheel zoom, a drag pan and a double-click return in `plot`,
    // whose line is `line`. After a return, `redraw` lays the chart out and
    // draws it again; after every change of what the line shows,
    // `describe` renews its description.
    ChartNavigation(QCustomPlot* plot, DrawnLine& line, std::function<void()> redraw, std::function<void()> describe);
    ChartNavigation(const ChartNavigation&) = delete;
    ChartNavigation& operator=(const ChartNavigation&) = delete;

    // Sets both axes' ranges as the chart's own doing: the line does not
    // follow this time range as it follows a view.
    void show_ranges(const AxisRange& x, const AxisRange& y);
    // The same for the display window as drawn, to which reset() returns.
    void show_drawn(const AxisRange& x, const AxisRange& y);
    const AxisRange& drawn_x() const { return drawn_x_; }

    // Shows the samples between the x range's ends, for a view the user
    // zoomed or dragged to, with the value axis following them.
    void follow(const QCPRange& range);
    // Back to the display window exactly as drawn; nothing without a line.
    void reset();
    // The keys that explore a drawn chart as the wheel and a drag do: '+'
    // and '-' zoom around the centre, the arrows move the view, '0' and
    // Home return to the display window. Whether the key was one of them.
    bool explore_by_key(const QKeyEvent& event);

private:
    QCustomPlot* plot_;
    DrawnLine& line_;
    std::function<void()> redraw_;
    std::function<void()> describe_;
    AxisRange drawn_x_;  // the display window as drawn
    AxisRange drawn_y_;
    bool adjusting_ = false;  // set while the chart itself moves the x range
};

}  // namespace chart_detail
}  // namespace wave
