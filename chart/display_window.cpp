// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/display_window.h"

#include <algorithm>
#include <cmath>

namespace wave {

// Words the chart titles and works out the value axis' range, either from the samples or from
// extremes already known, giving a message in place of a range that cannot be had.
std::string window_title(double graph_start, double graph_end) {
    return "重ね合わせ波形 (表示範囲: " + format_fixed3(graph_start) + "～" + format_fixed3(graph_end) + "秒)";
}

std::string spectrum_title(double graph_start, double graph_end) {
    return "振幅スペクトル (表示範囲: " + format_fixed3(graph_start) + "～" + format_fixed3(graph_end) + "秒)";
}

std::variant<AxisRange, std::string> amplitude_range(std::span<const double> values) {
    if (values.empty()) return std::string(no_values_text);
    double low = values.front();
    double high = values.front();
    for (const double value : values) {
        // Checked before the comparisons, because std::min and std::max would pass over a later
        // NaN unnoticed.
        if (!std::isfinite(value)) return std::string(not_finite_text);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    return amplitude_range(low, high);
}

std::variant<AxisRange, std::string> amplitude_range(double low, double high) {
    // Values from -1 to 1 give -1.2 to 1.2; a flat line at 3 gives 2.9 to 3.1.
    const double margin = low == high ? 0.1 : 0.1 * (high - low);
    const AxisRange range{low - margin, high + margin};
    // Finite extremes can still overflow: -1e308 and 1e308 have an infinite spread.
    if (!std::isfinite(margin) || !std::isfinite(range.lower) || !std::isfinite(range.upper)) {
        return std::string("縦軸の範囲が有限の値になりません (波形の値の幅が大きすぎます)。");
    }
    return range;
}

}  // namespace wave
