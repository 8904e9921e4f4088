// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a screen reader says of the chart: the words for what is drawn, made
// from the texts and numbers the chart shows.

#include <cstddef>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "chart/display_window.h"
#include "engine/wave_synthesis.h"

namespace wave::chart_detail {

struct ChartContent {
    bool spectrum = false;  // the spectrum view, else the time view
    // The display window of the result handed to the chart; none before
    // the first one.
    std::optional<AxisRange> window;
    // Why the window could not be drawn, when it could not.
    std::optional<QString> failure;
    // What is in view, with a line drawn: the horizontal range as drawn and
    // as the user has zoomed or moved it (seconds, or Hz), the points
    // drawn in it and the smallest and largest of their values.
    AxisRange drawn_x;
    AxisRange shown_x;
    std::size_t points = 0;
    std::optional<AxisRange> values;
    // The spectrum view's: how many of the window's samples it is taken
    // from, its peak marks' texts and its notes.
    std::size_t window_samples = 0;
    QStringList peaks;
    QStringList notes;
    // The used rows that make the sum.
    std::vector<SineComponent> rows;
};

// One paragraph, e.g. "重ね合わせ波形の折れ線グラフ。表示範囲 0.000～1.000秒、
// 44100 点。値 -1～1。正弦波1 (100 Hz、振幅 1) の和。"
QString describe_chart(const ChartContent& content);

// `value` in at most six significant digits, as "0.25", "22050", "1.5e-07".
QString readable_number(double value);

}  // namespace wave::chart_detail
