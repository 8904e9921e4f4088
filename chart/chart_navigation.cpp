// SPDX-License-Identifier: GPL-3.0-or-later

// Exploring a drawn chart: the view the user zooms or drags to, and the way
// back to the display window as drawn.
#include "chart/wave_chart_impl.h"

#include <algorithm>
#include <exception>
#include <variant>

#include "chart/line_data.h"

namespace wave {

using chart_detail::amplitude_range;
using chart_detail::make_line_data;

void WaveChart::Impl::follow_view(const QCPRange& range) {
    if (adjusting_view || graph == nullptr || time.empty()) {
        return;
    }
    // The view stays on the samples: never wider than all of them, never
    // past the first or the last.
    const double first = time.front();
    const double last = time.back();
    QCPRange view = range;
    if (view.size() >= last - first) {
        view = QCPRange(first, last);
    } else if (view.lower < first) {
        view = QCPRange(first, first + range.size());
    } else if (view.upper > last) {
        view = QCPRange(last - range.size(), last);
    }
    if (!(view.lower < view.upper) || !QCPRange::validRange(view.lower, view.upper)) {
        return;
    }
    if (view != range) {
        adjusting_view = true;
        plot->xAxis->setRange(view);
        adjusting_view = false;
    }

    // One sample beyond each end carries the line to the plot's edges.
    const SampleRange in_view = select_window(time, view.lower, view.upper);
    const std::size_t begin = in_view.first > 0 ? in_view.first - 1 : 0;
    const std::size_t end = std::min(in_view.last + 1, time.size());
    if (begin >= end) {
        return;
    }
    try {
        graph->setData(make_line_data(time, pyramid, {begin, end}, {view.lower, view.upper}));
        line_samples = in_view.size();
        const SampleRange shown = in_view.empty() ? SampleRange{begin, end} : in_view;
        const auto range = amplitude_range(pyramid, shown);
        // A view whose values cannot be ranged keeps the value axis as it was.
        const AxisRange* y = std::get_if<AxisRange>(&range);
        if (y != nullptr && y->lower < y->upper && QCPRange::validRange(y->lower, y->upper)) {
            plot->yAxis->setRange(y->lower, y->upper);
        }
    } catch (const std::exception&) {
        // A view whose values cannot be ranged keeps the value axis as it was.
    }
    describe();
}

void WaveChart::Impl::reset_view() {
    if (graph == nullptr) {
        return;
    }
    // Back to the display window exactly as it was drawn.
    adjusting_view = true;
    plot->xAxis->setRange(drawn_x.lower, drawn_x.upper);
    adjusting_view = false;
    const SampleRange samples = select_window(time, drawn_x.lower, drawn_x.upper);
    graph->setData(make_line_data(time, pyramid, samples, drawn_x));
    line_samples = samples.size();
    plot->yAxis->setRange(drawn_y.lower, drawn_y.upper);
    replot();
    describe();
}

}  // namespace wave
