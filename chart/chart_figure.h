// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The chart's figure: its size, how points turn into pixels, the names of its
// line and axes, the widths and shades it draws in, and its right margin.

#include <QString>

#include <cmath>

namespace wave {
namespace chart_detail {

// The chart is laid out like a figure of 10 x 7 inches printed at 100 dpi:
// sizes are thought of in points and turned into pixels at that resolution.
constexpr double figure_dpi = 100.0;
constexpr int figure_width = 1000;
constexpr int figure_height = 700;

inline int points_to_pixels(double points) {
    return static_cast<int>(std::lround(points * figure_dpi / 72.0));
}

inline QString sum_name() {
    return QStringLiteral("重ね合わせ波形");
}
inline QString time_label() {
    return QStringLiteral("時間 (秒)");
}
inline QString amplitude_label() {
    return QStringLiteral("振幅");
}
inline QString spectrum_name() {
    return QStringLiteral("振幅スペクトル");
}
// The spectrum view's legend: its line is the spectrum of the sum, not the sum.
inline QString sum_spectrum_name() {
    return QStringLiteral("重ね合わせ波形の振幅スペクトル");
}
inline QString frequency_label() {
    return QStringLiteral("周波数 (Hz)");
}

constexpr double grid_opacity_value = 0.3;

// The line is 0.8 pt wide, 1.11 px at 100 dpi. Qt's raster engine strokes an
// antialiased pen of fractional width through its general path stroker, about
// a hundred times slower than a 1 px pen, which goes through the cosmetic line
// rasteriser (QCustomPlot hands 1 px pens to it as cosmetic pens). The 0.11 px
// difference is below what the pixel grid can show, so 1 px is drawn.
constexpr double line_width_px = 1.0;

// The room kept right of the plot area for half of the time axis' last label
// at least: QCustomPlot leaves out a tick label that would cross the
// widget's border.
inline const int end_label_room = points_to_pixels(22);

}  // namespace chart_detail
}  // namespace wave
