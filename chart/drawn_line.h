// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The line a chart shows and the samples it is drawn from.

#include <qcustomplot.h>

#include <cstddef>
#include <span>

#include "chart/envelope_pyramid.h"

namespace wave {
namespace chart_detail {

// What the drawing hands the parts that redraw, place or describe the line:
// the graph, the samples it stands for, and the samples themselves, viewed
// (not copied) for zooming: the window keeps them alive and unchanged until
// it hands the chart the next result.
struct DrawnLine {
    QCPGraph* graph = nullptr;  // none while no line is drawn
    std::size_t samples = 0;    // the samples the line stands for
    std::span<const double> time;
    std::span<const double> values;
    // The envelopes of `values` at every scale, built once per drawing, so
    // that a zoom or a pan costs what the view shows.
    EnvelopePyramid pyramid;
};

}  // namespace chart_detail
}  // namespace wave
