// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/display_window.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace wave {

std::string format_fixed3(double value) {
    // The largest double has 309 integer digits; sign, point and decimals fit
    // too, so the conversion cannot run out of room. Infinities and NaN are
    // written as to_chars writes them.
    char buffer[400];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3).ptr);
}

std::string window_title(double graph_start, double graph_end) {
    return "重ね合わせ波形 (表示範囲: " + format_fixed3(graph_start) + "～" + format_fixed3(graph_end) + "秒)";
}

std::string spectrum_title(double graph_start, double graph_end) {
    return "振幅スペクトル (表示範囲: " + format_fixed3(graph_start) + "～" + format_fixed3(graph_end) + "秒)";
}

SampleRange select_window(std::span<const double> time, double graph_start, double graph_end) {
    const auto first = std::lower_bound(time.begin(), time.end(), graph_start);
    const auto last = std::upper_bound(first, time.end(), graph_end);
    return {static_cast<std::size_t>(first - time.begin()), static_cast<std::size_t>(last - time.begin())};
}

std::variant<AxisRange, std::string> amplitude_range(std::span<const double> values) {
    if (values.empty()) return std::string(no_values_text);
    double low = values.front();
    double high = values.front();
    for (const double value : values) {
        if (!std::isfinite(value)) return std::string(not_finite_text);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    return amplitude_range(low, high);
}

std::variant<AxisRange, std::string> amplitude_range(double low, double high) {
    const double margin = low == high ? 0.1 : 0.1 * (high - low);
    const AxisRange range{low - margin, high + margin};
    if (!std::isfinite(margin) || !std::isfinite(range.lower) || !std::isfinite(range.upper)) {
        return std::string("縦軸の範囲が有限の値になりません (波形の値の幅が大きすぎます)。");
    }
    return range;
}

}  // namespace wave
