// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The chart's legend: how large it is drawn and where in the plot area it
// stands.

#include <qcustomplot.h>

#include <QFont>
#include <QRect>

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "chart/legend_look.h"
#include "chart/legend_placement.h"
#include "chart/peak_marks.h"

namespace wave {
namespace chart_detail {

// The legend of a plot's one line, placed anew at every layout where it
// hides least of the line and none of the peak marks' dots if it can, in
// the largest look that fits the plot area (a smaller one on a short chart
// where that covers nothing and the larger one cannot).
class ChartLegend {
public:
    // Styles the plot's legend, its text in `text_font`: the full look. The
    // marks are those drawn in the same plot, which the legend keeps clear of.
    ChartLegend(QCustomPlot* plot, const PeakMarks& marks, const QFont& text_font);
    ChartLegend(const ChartLegend&) = delete;
    ChartLegend& operator=(const ChartLegend&) = delete;

    // Shows the legend; it is placed at the next layout.
    void show();
    // Hides it and forgets its place.
    void hide();
    // Places the legend for the axes as they are now laid out, clear of
    // `line`, the graph it names; nothing while there is no line or no
    // room.
    void place(const QCPGraph* line);

    bool visible() const;
    // Its rectangle in the plot's pixels; empty while it is hidden.
    QRect area() const;
    // Where it was last placed; empty until it is placed after a hide().
    std::optional<LegendPlace> chosen_place() const { return place_; }

private:
    void set_look(const LegendLook& look);
    // The room the legend is aligned in, and its size, in axis units.
    Box area_box() const;
    std::pair<double, double> size() const;
    LegendPlace choose_place_now(std::span<const QCPGraphData> line) const;
    // How many of the line's points and segments the legend covers at `place`.
    std::size_t cover(LegendPlace place, std::span<const QCPGraphData> line) const;

    QCustomPlot* plot_;
    const PeakMarks& marks_;
    LegendLook full_look_;
    std::optional<LegendPlace> place_;
};

}  // namespace chart_detail
}  // namespace wave
