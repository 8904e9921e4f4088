// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/peak_marks.h"

#include <qcustomplot.h>

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "chart/chart_fonts.h"

namespace wave {
namespace {

// Pixels between a dot and its label, and between stacked labels.
constexpr int label_gap = 6;
constexpr int stack_gap = 2;
// 9 points at 100 dpi, a little smaller than the axes' texts.
constexpr int label_pixels = 13;
constexpr int smallest_label_pixels = 8;

const QColor mark_colour(0xd0, 0x00, 0x00);

bool touches_any(const QRect& box, const std::vector<QRect>& others) {
    return std::any_of(others.begin(), others.end(), [&](const QRect& other) { return box.intersects(other); });
}

// The plot's room for labels: what a label must keep clear of, each grown
// by the gap between them: the legend, every dot, and the labels placed
// before it.
class LabelRoom {
public:
    // `dots` in pixels, NaN for a mark out of view.
    LabelRoom(const QRect& area, const QRect& keep_clear, const std::vector<QPointF>& dots) : area_(area) {
        if (!keep_clear.isEmpty()) taken_.push_back(grown(keep_clear));
        labels_and_legend_ = taken_;
        for (const QPointF& dot : dots) {
            if (!std::isfinite(dot.x())) continue;
            const QPoint at = dot.toPoint();
            taken_.emplace_back(at - QPoint(PeakMarks::dot_room, PeakMarks::dot_room),
                                at + QPoint(PeakMarks::dot_room, PeakMarks::dot_room));
        }
    }

    const QRect& area() const { return area_; }
    // Inside the plot and touching nothing taken.
    bool free(const QRect& box) const { return area_.contains(box) && !touches_any(box, taken_); }
    // Inside the plot and touching no label nor the legend; dots may be.
    bool clear_of_labels(const QRect& box) const {
        return area_.contains(box) && !touches_any(box, labels_and_legend_);
    }
    // A label placed at `box`, which later ones keep clear of.
    void take(const QRect& box) {
        taken_.push_back(grown(box));
        labels_and_legend_.push_back(taken_.back());
    }

private:
    static QRect grown(const QRect& box) { return box.adjusted(-stack_gap, -stack_gap, stack_gap, stack_gap); }

    QRect area_;
    std::vector<QRect> taken_;
    std::vector<QRect> labels_and_legend_;
};

// The label's size in the plot, its font set to fit: on a plot narrower
// than the label, a smaller font, down to a smallest one that still reads.
QSize fit_label(QCPItemText& text, const QString& label, const QRect& area) {
    const QMargins padding = text.padding();
    for (int pixels = label_pixels;; --pixels) {
        const QFont font = chart_font(pixels);
        const QRect bounds =
            QFontMetrics(font).boundingRect(0, 0, 0, 0, Qt::TextDontClip | text.textAlignment(), label);
        const QSize size = bounds.size().grownBy(padding);
        if (size.width() <= area.width() - 2 * stack_gap || pixels == smallest_label_pixels) {
            text.setFont(font);
            return size;
        }
    }
}

// Where a label of `size` goes for the dot at (x, y): beside it where that
// is free, else the nearest free place up or down, else the nearest place
// against a side that at least keeps clear of the legend and the other
// labels, else above right, kept inside the plot.
QRect place_label(double x, double y, const QSize& size, const LabelRoom& room) {
    const QRect& area = room.area();
    const int px = static_cast<int>(std::lround(x));
    const int py = static_cast<int>(std::lround(y));
    // Beside the dot: above right, above left, below right, below left.
    const int right = px + label_gap;
    const int left = px - label_gap - size.width();
    const int above = py - label_gap - size.height();
    const int below = py + label_gap;
    for (const QPoint corner : {QPoint(right, above), QPoint(left, above), QPoint(right, below), QPoint(left, below)}) {
        if (room.free(QRect(corner, size))) return QRect(corner, size);
    }
    // Else the nearest free place straight down or up from them, or against
    // either side of a plot too narrow for a label beside its dot, a pixel
    // row at a time.
    const int beside[] = {right, left};
    const int sides[] = {area.left() + stack_gap, area.right() - stack_gap - size.width() + 1};
    for (const std::span<const int> columns : {std::span<const int>(beside), std::span<const int>(sides)}) {
        for (int step = 1; step <= area.height(); ++step) {
            for (const int column : columns) {
                for (const int row : {above + step, above - step}) {
                    if (room.free(QRect(QPoint(column, row), size))) return QRect(QPoint(column, row), size);
                }
            }
        }
    }
    // Nowhere free: the nearest place against a side of the plot that at
    // least keeps clear of the legend and the other labels, if any.
    for (int step = 0; step <= area.height(); ++step) {
        for (const int column : sides) {
            for (const int row : {above + step, above - step}) {
                const QRect box(QPoint(column, row), size);
                if (room.clear_of_labels(box)) return box;
            }
        }
    }
    // Else above right, kept inside the plot.
    QRect box(QPoint(right, above), size);
    box.moveRight(std::min(box.right(), area.right() - stack_gap));
    box.moveLeft(std::max(box.left(), area.left() + stack_gap));
    box.moveTop(std::max(box.top(), area.top() + stack_gap));
    return box;
}

}  // namespace

PeakMarks::PeakMarks(QCustomPlot* plot) : plot_(plot) {}

PeakMarks::~PeakMarks() = default;

void PeakMarks::clear() {
    for (const Item& item : items_) {
        plot_->removeItem(item.leader);
        plot_->removeItem(item.text);
        plot_->removeItem(item.dot);
    }
    items_.clear();
}

void PeakMarks::show(const std::vector<Mark>& marks) {
    clear();
    for (const Mark& mark : marks) {
        Item item;
        item.mark = mark;
        item.leader = new QCPItemLine(plot_);
        item.leader->setPen(QPen(QColor(0x80, 0x80, 0x80), 1.0));
        item.leader->start->setType(QCPItemPosition::ptAbsolute);
        item.leader->end->setType(QCPItemPosition::ptAbsolute);
        item.dot = new QCPItemTracer(plot_);
        item.dot->setStyle(QCPItemTracer::tsCircle);
        item.dot->setSize(7.0);
        item.dot->setPen(QPen(mark_colour, 1.5));
        item.dot->setBrush(Qt::white);
        item.dot->position->setCoords(mark.x, mark.y);
        item.text = new QCPItemText(plot_);
        item.text->setText(mark.label);
        item.text->setFont(chart_font(label_pixels));
        item.text->setPadding(QMargins(3, 1, 3, 1));
        item.text->setBrush(QColor(255, 255, 255, 220));
        item.text->setPen(QPen(QColor(0xcc, 0xcc, 0xcc)));
        item.text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        item.text->position->setType(QCPItemPosition::ptAbsolute);
        for (QCPAbstractItem* part :
             {static_cast<QCPAbstractItem*>(item.leader), static_cast<QCPAbstractItem*>(item.dot),
              static_cast<QCPAbstractItem*>(item.text)}) {
            part->setSelectable(false);
        }
        items_.push_back(item);
    }
}

void PeakMarks::lay_out(const QRect& keep_clear) {
    const QRect area = plot_->axisRect()->rect();
    const std::vector<QPointF> dots = place_dots(area);
    LabelRoom room(area, keep_clear, dots);
    for (std::size_t k = 0; k < items_.size(); ++k) {
        if (!std::isfinite(dots[k].x())) continue;
        Item& item = items_[k];
        const double x = dots[k].x();
        const double y = dots[k].y();
        const QRect box = place_label(x, y, fit_label(*item.text, item.mark.label, area), room);
        room.take(box);
        item.area = box;
        item.text->position->setPixelPosition(box.topLeft());
        // From the dot to the nearest point of its label.
        const QPointF nearest(std::clamp(x, static_cast<double>(box.left()), static_cast<double>(box.right())),
                              std::clamp(y, static_cast<double>(box.top()), static_cast<double>(box.bottom())));
        item.leader->start->setPixelPosition(nearest);
        item.leader->end->setPixelPosition(QPointF(x, y));
    }
}

std::vector<QPointF> PeakMarks::place_dots(const QRect& area) {
    // Where the dots are, in pixels; NaN for a mark out of view, which is
    // hidden with its label and line.
    std::vector<QPointF> dots;
    for (Item& item : items_) {
        const double x = plot_->xAxis->coordToPixel(item.mark.x);
        const double y = plot_->yAxis->coordToPixel(item.mark.y);
        const bool in_view = std::isfinite(x) && std::isfinite(y) && x >= area.left() && x <= area.right() + 1 &&
                             y >= area.top() && y <= area.bottom() + 1;
        item.dot->setVisible(in_view);
        item.text->setVisible(in_view);
        item.leader->setVisible(in_view);
        item.area = QRect();
        dots.push_back(in_view ? QPointF(x, y) : QPointF(qQNaN(), qQNaN()));
    }
    return dots;
}

}  // namespace wave
