// SPDX-License-Identifier: GPL-3.0-or-later

// The legend's look and place, chosen for the plot as it is laid out.
#include "chart/chart_legend.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

#include "chart/chart_figure.h"
#include "chart/chart_fonts.h"

namespace wave {
namespace chart_detail {

namespace {

std::span<const QCPGraphData> points_of(const QCPGraph& line) {
    const QSharedPointer<QCPGraphDataContainer> data = line.data();
    return {&*data->constBegin(), static_cast<std::size_t>(data->size())};
}

}  // namespace

ChartLegend::ChartLegend(QCustomPlot* plot, const PeakMarks& marks, const QFont& text_font)
    : plot_(plot), marks_(marks) {
    plot_->legend->setFont(text_font);
    full_look_ = {text_font.pixelSize(), plot_->legend->margins(), plot_->axisRect()->insetLayout()->margins().left()};
    plot_->legend->setBrush(QColor(255, 255, 255, 204));
    plot_->legend->setBorderPen(QPen(QColor(0xcc, 0xcc, 0xcc)));
}

void ChartLegend::show() {
    plot_->legend->setVisible(true);
}

void ChartLegend::hide() {
    plot_->legend->setVisible(false);
    place_.reset();
}

bool ChartLegend::visible() const {
    return plot_->legend->visible();
}

QRect ChartLegend::area() const {
    return visible() ? plot_->legend->outerRect() : QRect();
}

void ChartLegend::place(const QCPGraph* line) {
    if (line == nullptr || !plot_->legend->visible()) {
        return;
    }
    QCPAxisRect* const axes = plot_->axisRect();
    if (axes->width() <= 0 || axes->height() <= 0) {
        return;
    }
    const std::span<const QCPGraphData> points = points_of(*line);
    // The largest look whose legend fits within the plot area's width: a
    // wider one would be cut off (a long name on a narrow chart).
    std::vector<LegendLook> looks{full_look_};
    looks.insert(looks.end(), std::begin(smaller_legend_looks), std::end(smaller_legend_looks));
    const int room = axes->insetLayout()->rect().width();
    std::size_t first = 0;
    for (; first + 1 < looks.size(); ++first) {
        set_look(looks[first]);
        if (plot_->legend->minimumOuterSizeHint().width() <= room) break;
    }
    set_look(looks[first]);
    place_ = choose_place_now(points);
    // On a chart shorter than the figure, a smaller legend may find a
    // place that covers nothing where the larger one cannot.
    if (cover(*place_, points) > 0 && plot_->height() < figure_height) {
        bool found = false;
        for (std::size_t k = first + 1; k < looks.size(); ++k) {
            set_look(looks[k]);
            const LegendPlace place = choose_place_now(points);
            if (cover(place, points) == 0) {
                place_ = place;
                found = true;
                break;
            }
        }
        if (!found) set_look(looks[first]);
    }
    // The legend is the inset layout's only element.
    axes->insetLayout()->setInsetAlignment(0, alignment_of(*place_));
    axes->insetLayout()->update(QCPLayoutElement::upLayout);
}

void ChartLegend::set_look(const LegendLook& look) {
    plot_->legend->setFont(chart_font(look.font_pixels));
    plot_->legend->setMargins(look.padding);
    plot_->axisRect()->insetLayout()->setMargins(QMargins(look.inset, look.inset, look.inset, look.inset));
}

// The legend is aligned inside the inset layout's rectangle; both it and the
// legend's size are turned from pixels into axis units, where the line is. A
// long line is counted through its stored envelope, which passes through the
// same places.
Box ChartLegend::area_box() const {
    const QRect area_px = plot_->axisRect()->insetLayout()->rect();
    return {plot_->xAxis->pixelToCoord(area_px.left()), plot_->xAxis->pixelToCoord(area_px.left() + area_px.width()),
            plot_->yAxis->pixelToCoord(area_px.top() + area_px.height()), plot_->yAxis->pixelToCoord(area_px.top())};
}

std::pair<double, double> ChartLegend::size() const {
    const QCPAxisRect* const axes = plot_->axisRect();
    const QSize legend_px = plot_->legend->minimumOuterSizeHint();
    return {legend_px.width() * plot_->xAxis->range().size() / axes->width(),
            legend_px.height() * plot_->yAxis->range().size() / axes->height()};
}

LegendPlace ChartLegend::choose_place_now(std::span<const QCPGraphData> line) const {
    if (marks_.size() == 0) {
        const auto [width, height] = size();
        return choose_legend_place(line, &QCPGraphData::key, &QCPGraphData::value, area_box(), width, height);
    }
    // With peak marks, the place that covers the fewest dots, then the least
    // of the line.
    LegendPlace best = legend_place_order.front();
    std::size_t least = std::numeric_limits<std::size_t>::max();
    for (const LegendPlace place : legend_place_order) {
        const std::size_t covered = cover(place, line);
        if (covered < least) {
            least = covered;
            best = place;
        }
    }
    return best;
}

std::size_t ChartLegend::cover(LegendPlace place, std::span<const QCPGraphData> line) const {
    const auto [width, height] = size();
    const Box box = legend_box(place, area_box(), width, height);
    const std::size_t covered = covered_count(line, &QCPGraphData::key, &QCPGraphData::value, box);
    if (marks_.size() == 0) return covered;
    // A dot under the legend outweighs any amount of line: the points and
    // the segments between them, all of them.
    const QRectF pixels =
        QRectF(QPointF(plot_->xAxis->coordToPixel(box.left), plot_->yAxis->coordToPixel(box.top)),
               QPointF(plot_->xAxis->coordToPixel(box.right), plot_->yAxis->coordToPixel(box.bottom)))
            .normalized()
            .adjusted(-PeakMarks::dot_room, -PeakMarks::dot_room, PeakMarks::dot_room, PeakMarks::dot_room);
    std::size_t dots = 0;
    for (std::size_t k = 0; k < marks_.size(); ++k) {
        dots += pixels.contains(
            QPointF(plot_->xAxis->coordToPixel(marks_.mark(k).x), plot_->yAxis->coordToPixel(marks_.mark(k).y)));
    }
    return covered + dots * (2 * line.size() + 1);
}

}  // namespace chart_detail
}  // namespace wave
