// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <variant>

#include "engine/display_window.h"

namespace wave {

// One axis' shown interval, lower end first.
struct AxisRange {
    double lower = 0.0;
    double upper = 0.0;

    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// The chart title of a drawn window, e.g.
// "重ね合わせ波形 (表示範囲: 0.000～1.000秒)".
std::string window_title(double graph_start, double graph_end);

// The spectrum view's title of a drawn window, e.g.
// "振幅スペクトル (表示範囲: 0.000～1.000秒)".
std::string spectrum_title(double graph_start, double graph_end);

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
