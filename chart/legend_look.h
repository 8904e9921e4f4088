// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How large the legend is drawn, the smaller sizes a short chart falls back
// on, and where in the plot area each place puts it.

#include <QMargins>
#include <Qt>

#include "chart/chart_figure.h"
#include "chart/legend_placement.h"

namespace wave {
namespace chart_detail {

// How large the legend is drawn: its text, its inner padding and its distance
// from the plot area's edges, in pixels.
struct LegendLook {
    int font_pixels;
    QMargins padding;
    int inset;
};

// Smaller legends, tried in turn on a chart that a small screen leaves
// short: its free band above or below the line may then be too low for the
// legend a figure of 10 x 7 inches shows.
inline const LegendLook smaller_legend_looks[] = {
    {points_to_pixels(8.5), QMargins(5, 3, 5, 2), 6},
    {points_to_pixels(7), QMargins(3, 1, 3, 1), 3},
};

// The alignment in the plot area's inset layout that puts the legend at `place`.
Qt::Alignment alignment_of(LegendPlace place);

}  // namespace chart_detail
}  // namespace wave
