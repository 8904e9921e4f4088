// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <variant>

namespace wave {

// One axis' shown interval, lower end first.
struct AxisRange {
    double lower = 0.0;
    double upper = 0.0;

    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// Half-open index interval [first, last) of the samples a display window shows.
struct SampleRange {
    std::size_t first = 0;
    std::size_t last = 0;

    std::size_t size() const { return last - first; }
    bool empty() const { return first == last; }
};

// `value` in fixed-point notation with exactly three decimals, rounded
// correctly from the exact double and independent of the locale.
std::string format_fixed3(double value);

// The chart title of a drawn window, e.g.
// "重ね合わせ波形 (表示範囲: 0.000～1.000秒)".
std::string window_title(double graph_start, double graph_end);

// The spectrum view's title of a drawn window, e.g.
// "振幅スペクトル (表示範囲: 0.000～1.000秒)".
std::string spectrum_title(double graph_start, double graph_end);

// The samples k with graph_start <= time[k] <= graph_end, both ends included.
// `time` must be sorted ascending.
SampleRange select_window(std::span<const double> time, double graph_start, double graph_end);

// The vertical range that shows `values` with a tenth of their spread (or 0.1
// when they are all equal) free above and below; or, where there is none,
// the description (for the user) of why: `values` is empty, holds a value
// that is not finite, or the range itself is not finite.
std::variant<AxisRange, std::string> amplitude_range(std::span<const double> values);

// The same from the smallest and the largest of values that are all
// finite (found otherwise, as a chart's envelope finds them).
std::variant<AxisRange, std::string> amplitude_range(double low, double high);

// The descriptions amplitude_range gives where there is no range.
inline constexpr const char* no_values_text = "表示する波形の値がありません。";
inline constexpr const char* not_finite_text = "表示範囲の波形に有限でない値 (NaN または無限大) が含まれています。";

}  // namespace wave
