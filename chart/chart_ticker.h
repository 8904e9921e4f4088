// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The ticks of the chart's axes and their labels, as the axes generate them
// and as they are drawn.

#include <qcustomplot.h>

namespace wave {
namespace chart_detail {

// The ticks and labels of one axis. Ticks computed as multiples of the step
// land a rounding error away from where they belong: 6 x 0.05 is
// 0.30000000000000004, just past a range that ends at 0.3, and QCustomPlot
// drops that tick with its label. Far from zero the step's own rounding,
// times the multiple, adds a few units in the last place of the ends'
// values, and how many depends on the platform's pow and log that chose the
// step (a range ending at 1000.001 lost its last tick on Windows only). A
// tick this close to an end (a billionth of the step, or eight units in the
// last place of the ends) is put on the end itself. The labels are
// tick_labels', and the axis gets fewer ticks until each label fits into the
// room between its neighbours on screen.
class ChartTicker final : public QCPAxisTicker {
public:
    explicit ChartTicker(QCPAxis* axis) : axis_(axis) {}

    void generate(const QCPRange& range, const QLocale& locale, QChar format_char, int precision,
                  QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* labels) override;

    // The axis' length in pixels when the ticks were last made: the axis
    // rectangle's size comes from the layout before, which may have changed.
    int length_used() const { return length_; }
    int axis_length() const;

protected:
    double getTickStep(const QCPRange& range) override;
    QVector<double> createTickVector(double tick_step, const QCPRange& range) override;
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale&, QChar, int) override;

private:
    static constexpr int preferred_tick_count = 5;

    // Whether neighbouring labels keep a clear gap between them: two
    // characters across the horizontal axis (by their widths), so that
    // long frequencies never seem to run together, and half a character
    // along the value axis (by their height).
    bool labels_fit(const QCPRange& range, const QVector<QString>& labels) const;

    QCPAxis* axis_;
    double step_ = 1.0;
    int length_ = 0;
};

// Tick labels as drawn: QCustomPlot writes the power of ten of "-0.5e6" as "·10⁶".
QStringList shown_labels(const QVector<QString>& labels);

}  // namespace chart_detail
}  // namespace wave
