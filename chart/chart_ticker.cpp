// SPDX-License-Identifier: GPL-3.0-or-later

// The axes' ticks: moved onto the range's ends when a rounding error away,
// labelled by tick_labels, and fewer of them until their labels fit.
#include "chart/chart_ticker.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "chart/tick_labels.h"

namespace wave {
namespace chart_detail {

// Makes an axis' ticks by running QCustomPlot's generator with five ticks, then one fewer each
// time until the labels fit. That generator calls back the overrides here in order: step, tick
// positions, labels. The step is kept on the way, because labelling and the fit check both need
// the one just chosen. A single tick, or a call that wants no labels, ends the search.
void ChartTicker::generate(const QCPRange& range, const QLocale& locale, QChar format_char, int precision,
                           QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* labels) {
    length_ = axis_length();
    for (int count = preferred_tick_count;; --count) {
        setTickCount(count);
        QCPAxisTicker::generate(range, locale, format_char, precision, ticks, sub_ticks, labels);
        if (count == 1 || labels == nullptr || labels_fit(range, *labels)) break;
    }
}

int ChartTicker::axis_length() const {
    const QCPAxisRect* rect = axis_->axisRect();
    return axis_->orientation() == Qt::Horizontal ? rect->width() : rect->height();
}

double ChartTicker::getTickStep(const QCPRange& range) {
    step_ = QCPAxisTicker::getTickStep(range);
    return step_;
}

QVector<double> ChartTicker::createTickVector(double tick_step, const QCPRange& range) {
    QVector<double> ticks = QCPAxisTicker::createTickVector(tick_step, range);
    const double magnitude = std::max(std::abs(range.lower), std::abs(range.upper));
    // The larger bound wins: for 0 to 0.3 with step 0.05 it is 5e-11, from the step; near 1000
    // with step 0.0002 it is about 1.8e-12, from the ends.
    const double tolerance = std::max(1e-9 * tick_step, 8.0 * magnitude * std::numeric_limits<double>::epsilon());
    for (double& tick : ticks) {
        // Assigns the end itself, since the base class afterwards drops ticks even slightly
        // outside the range.
        if (std::abs(tick - range.upper) <= tolerance) tick = range.upper;
        if (std::abs(tick - range.lower) <= tolerance) tick = range.lower;
    }
    return ticks;
}

QVector<QString> ChartTicker::createLabelVector(const QVector<double>& ticks, const QLocale&, QChar, int) {
    QVector<QString> labels;
    for (const std::string& label : tick_labels(std::span(ticks.constData(), ticks.size()), step_)) {
        labels.append(QString::fromStdString(label));
    }
    return labels;
}

bool ChartTicker::labels_fit(const QCPRange& range, const QVector<QString>& labels) const {
    // True also ends the search in generate(), so an axis without a length yet keeps its preferred
    // ticks.
    if (length_ <= 0 || labels.size() < 2 || !(range.size() > 0.0)) return true;
    const QFontMetricsF metrics(axis_->tickLabelFont());
    double extent = metrics.height();
    double gap = 0.5 * metrics.averageCharWidth();
    if (axis_->orientation() == Qt::Horizontal) {
        extent = 0.0;
        gap = 2.0 * metrics.averageCharWidth();
        for (const QString& label : labels) {
            // Measured as drawn, since the raw label's width can differ.
            const QString shown = QString::fromStdString(shown_tick_label(label.toStdString()));
            extent = std::max(extent, metrics.horizontalAdvance(shown));
        }
    }
    // Pixels between ticks: step 0.2 on 500 pixels showing 1.0 gives 100.
    const double spacing = step_ * length_ / range.size();
    return extent + gap <= spacing;
}

QStringList shown_labels(const QVector<QString>& labels) {
    QStringList shown;
    for (const QString& label : labels) shown.append(QString::fromStdString(shown_tick_label(label.toStdString())));
    return shown;
}

}  // namespace chart_detail
}  // namespace wave
