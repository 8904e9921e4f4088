// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The display window: the samples of a time axis that a chart, its spectrum
// and wavegen's spectrum outputs show, and how they name it.

#include <cstddef>
#include <span>
#include <string>

namespace wave {

// Half-open index interval [first, last) of the samples a display window shows.
struct SampleRange {
    std::size_t first = 0;
    std::size_t last = 0;

    std::size_t size() const { return last - first; }
    bool empty() const { return first == last; }

    friend bool operator==(const SampleRange&, const SampleRange&) = default;
};

// The samples k with graph_start <= time[k] <= graph_end, both ends included.
// `time` must be sorted ascending.
SampleRange select_window(std::span<const double> time, double graph_start, double graph_end);

// The spacing of samples taken at `time`, ascending, as they actually lie:
// (last - first) / (N - 1); 0 for fewer than two.
double sample_spacing(std::span<const double> time);

// The samples a display window selects (select_window), never none, and
// the sampling frequency of their own spacing (sample_spacing; 0 for fewer
// than two).
struct WindowSamples {
    SampleRange samples;
    double sampling_freq = 0.0;
};
// Throws std::runtime_error with empty_window_text when the window holds no
// sample.
WindowSamples display_window_samples(std::span<const double> time, double graph_start, double graph_end);

// `value` in fixed-point notation with exactly three decimals, rounded
// correctly from the exact double and independent of the locale.
std::string format_fixed3(double value);

// "表示範囲 0.500～0.600 秒にサンプルがありません。"
std::string empty_window_text(double graph_start, double graph_end);

// "時間軸 (N 点) と波形 (M 点) の長さが一致しません。": a time axis and
// values that do not belong together.
std::string length_mismatch_text(std::size_t times, std::size_t values);

}  // namespace wave
