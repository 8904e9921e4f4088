// SPDX-License-Identifier: GPL-3.0-or-later

// Exploring a drawn chart: the view the user zooms or drags to, and the way
// back to the display window as drawn.
#include "chart/chart_navigation.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

#include "chart/line_data.h"

namespace wave {
namespace chart_detail {

ChartNavigation::ChartNavigation(QCustomPlot* plot, DrawnLine& line, std::function<void()> redraw,
                                 std::function<void()> describe)
    : plot_(plot), line_(line), redraw_(std::move(redraw)), describe_(std::move(describe)) {
    // The wheel zooms and a drag pans along the time axis; the value axis
    // follows what is in view, so the wave always fills the height.
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    QObject::connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_,
                     [this](const QCPRange& range) { follow(range); });
    QObject::connect(plot_, &QCustomPlot::mouseDoubleClick, plot_, [this] { reset(); });
}

void ChartNavigation::show_ranges(const AxisRange& x, const AxisRange& y) {
    adjusting_ = true;
    plot_->xAxis->setRange(x.lower, x.upper);
    adjusting_ = false;
    plot_->yAxis->setRange(y.lower, y.upper);
}

void ChartNavigation::show_drawn(const AxisRange& x, const AxisRange& y) {
    show_ranges(x, y);
    drawn_x_ = x;
    drawn_y_ = y;
}

void ChartNavigation::follow(const QCPRange& range) {
    const std::span<const double> time = line_.time;
    if (adjusting_ || line_.graph == nullptr || time.empty()) {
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
        adjusting_ = true;
        plot_->xAxis->setRange(view);
        adjusting_ = false;
    }

    // One sample beyond each end carries the line to the plot's edges.
    const SampleRange in_view = select_window(time, view.lower, view.upper);
    const std::size_t begin = in_view.first > 0 ? in_view.first - 1 : 0;
    const std::size_t end = std::min(in_view.last + 1, time.size());
    if (begin >= end) {
        return;
    }
    try {
        line_.graph->setData(make_line_data(time, line_.pyramid, {begin, end}, {view.lower, view.upper}));
        line_.samples = in_view.size();
        const SampleRange shown = in_view.empty() ? SampleRange{begin, end} : in_view;
        const auto range = amplitude_range(line_.pyramid, shown);
        // A view whose values cannot be ranged keeps the value axis as it was.
        const AxisRange* y = std::get_if<AxisRange>(&range);
        if (y != nullptr && y->lower < y->upper && QCPRange::validRange(y->lower, y->upper)) {
            plot_->yAxis->setRange(y->lower, y->upper);
        }
    } catch (const std::exception&) {
        // A view whose values cannot be ranged keeps the value axis as it was.
    }
    describe_();
}

void ChartNavigation::reset() {
    if (line_.graph == nullptr) {
        return;
    }
    // Back to the display window exactly as it was drawn.
    adjusting_ = true;
    plot_->xAxis->setRange(drawn_x_.lower, drawn_x_.upper);
    adjusting_ = false;
    const SampleRange samples = select_window(line_.time, drawn_x_.lower, drawn_x_.upper);
    line_.graph->setData(make_line_data(line_.time, line_.pyramid, samples, drawn_x_));
    line_.samples = samples.size();
    plot_->yAxis->setRange(drawn_y_.lower, drawn_y_.upper);
    redraw_();
    describe_();
}

bool ChartNavigation::explore_by_key(const QKeyEvent& event) {
    // Plain keys only, from either part of the keyboard; '+' may need Shift.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    QCPAxis* const axis = plot_->xAxis;
    const QCPRange range = axis->range();
    // The wheel's step and the wheel's call, so that a key goes as far as
    // one notch and stops where the wheel stops.
    const double factor = plot_->axisRect()->rangeZoomFactor(Qt::Horizontal);
    switch (event.key()) {
        case Qt::Key_Plus:
            if (!plain && modifiers != Qt::ShiftModifier) return false;
            axis->scaleRange(factor, range.center());
            break;
        case Qt::Key_Minus:
            if (!plain) return false;
            axis->scaleRange(1.0 / factor, range.center());
            break;
        // A tenth of the view per press; the drag's limits hold.
        case Qt::Key_Left:
        case Qt::Key_Right: {
            if (!plain) return false;
            const double step = range.size() / 10.0;
            axis->setRange(range.lower + (event.key() == Qt::Key_Left ? -step : step),
                           range.upper + (event.key() == Qt::Key_Left ? -step : step));
            break;
        }
        case Qt::Key_0:
        case Qt::Key_Home:
            if (!plain) return false;
            reset();
            return true;
        default:
            return false;
    }
    plot_->replot();
    return true;
}

}  // namespace chart_detail
}  // namespace wave
