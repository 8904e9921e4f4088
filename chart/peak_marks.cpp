// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/peak_marks.h"

#include <qcustomplot.h>

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

#include "chart/chart_fonts.h"

namespace wave {
namespace {

// Pixels between a dot and its label, and between stacked labels.
constexpr int label_gap = 6;
constexpr int stack_gap = 2;
// 9 points at 100 dpi, a little smaller than the axes' texts.
constexpr int label_pixels = 13;

const QColor mark_colour(0xd0, 0x00, 0x00);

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
    std::vector<QRect> placed;
    if (!keep_clear.isEmpty()) placed.push_back(keep_clear);
    for (Item& item : items_) {
        const double x = plot_->xAxis->coordToPixel(item.mark.x);
        const double y = plot_->yAxis->coordToPixel(item.mark.y);
        const bool in_view = std::isfinite(x) && std::isfinite(y) && x >= area.left() && x <= area.right() + 1 &&
                             y >= area.top() && y <= area.bottom() + 1;
        item.dot->setVisible(in_view);
        item.text->setVisible(in_view);
        item.leader->setVisible(in_view);
        item.area = QRect();
        if (!in_view) continue;

        const QMargins padding = item.text->padding();
        const QRect text =
            QFontMetrics(item.text->font())
                .boundingRect(0, 0, 0, 0, Qt::TextDontClip | item.text->textAlignment(), item.mark.label);
        const QSize size = text.size().grownBy(padding);
        const int px = static_cast<int>(std::lround(x));
        const int py = static_cast<int>(std::lround(y));
        // Above and right of its dot, else left of it; inside the plot area.
        QRect box(QPoint(px + label_gap, py - label_gap - size.height()), size);
        if (box.right() > area.right() - stack_gap) box.moveRight(px - label_gap);
        if (box.left() < area.left() + stack_gap) box.moveLeft(area.left() + stack_gap);
        if (box.top() < area.top() + stack_gap) box.moveTop(area.top() + stack_gap);
        // Below every label it would cover; each move goes further down, so
        // this ends.
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRect& other : placed) {
                if (box.intersects(other.adjusted(0, 0, 0, stack_gap))) {
                    box.moveTop(other.bottom() + 1 + stack_gap);
                    moved = true;
                }
            }
        }
        placed.push_back(box);
        item.area = box;
        item.text->position->setPixelPosition(box.topLeft());
        // From the dot to the nearest point of its label.
        const QPointF nearest(std::clamp(x, static_cast<double>(box.left()), static_cast<double>(box.right())),
                              std::clamp(y, static_cast<double>(box.top()), static_cast<double>(box.bottom())));
        item.leader->start->setPixelPosition(nearest);
        item.leader->end->setPixelPosition(QPointF(x, y));
    }
}

}  // namespace wave
