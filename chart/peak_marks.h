// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <vector>

#include <QPointF>
#include <QRect>
#include <QString>

class QCustomPlot;
class QCPItemLine;
class QCPItemText;
class QCPItemTracer;

namespace wave {

// Marks of peaks in a plot: a dot on each peak and its label beside it, joined
// by a thin line. The labels are placed anew whenever the plot is laid out:
// beside their dots (above or below, right or left) where that touches no
// other label, no dot and the legend, otherwise the nearest place up or
// down that touches none, so that peaks a few pixels apart keep readable
// labels at any zoom.
class PeakMarks {
public:
    struct Mark {
        double x = 0.0;  // in the plot's coordinates
        double y = 0.0;
        QString label;
    };

    // Pixels from a dot's centre within which nothing else is put: its
    // radius and a gap.
    static constexpr int dot_room = 10;

    explicit PeakMarks(QCustomPlot* plot);
    ~PeakMarks();
    PeakMarks(const PeakMarks&) = delete;
    PeakMarks& operator=(const PeakMarks&) = delete;

    // Replaces the marks; they are placed at the next layout.
    void show(const std::vector<Mark>& marks);
    void clear();
    // Places the labels for the axes as they are now laid out, clear of
    // `keep_clear` (the legend, say; in the plot's pixels).
    void lay_out(const QRect& keep_clear = QRect());

    std::size_t size() const { return items_.size(); }
    const Mark& mark(std::size_t k) const { return items_[k].mark; }
    // Where mark k's label was last placed, in the plot's pixels; empty while
    // its peak is out of view.
    QRect label_area(std::size_t k) const { return items_[k].area; }

private:
    struct Item {
        Mark mark;
        QCPItemTracer* dot = nullptr;
        QCPItemText* text = nullptr;
        QCPItemLine* leader = nullptr;
        QRect area;
    };

    // The dots shown where their peaks are in view, the others hidden with
    // their labels; where each is, in pixels, NaN for one out of view.
    std::vector<QPointF> place_dots(const QRect& area);

    QCustomPlot* plot_;
    std::vector<Item> items_;
};

}  // namespace wave
