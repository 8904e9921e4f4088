// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/display_window.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace wave {

// Turns a closed time interval into the run of samples inside it, with the rate those samples
// have. display_window_samples feeds the range found here into sample_spacing, so the frequency
// comes from the selected samples and not from the whole axis. An empty selection ends in an
// exception worded by empty_window_text.
SampleRange select_window(std::span<const double> time, double graph_start, double graph_end) {
    const auto first = std::lower_bound(time.begin(), time.end(), graph_start);
    // Searching from `first` keeps last >= first even when graph_end lies before graph_start: the
    // range is then empty and size() cannot wrap around. Times 0, 0.1, 0.2 with the window 0.1 to
    // 0.2 give [1, 3).
    const auto last = std::upper_bound(first, time.end(), graph_end);
    return {static_cast<std::size_t>(first - time.begin()), static_cast<std::size_t>(last - time.begin())};
}

double sample_spacing(std::span<const double> time) {
    if (time.size() < 2) return 0.0;
    // N samples have N - 1 gaps: 0, 0.5, 1.0 give 1.0 / 2 = 0.5.
    return (time.back() - time.front()) / static_cast<double>(time.size() - 1);
}

WindowSamples display_window_samples(std::span<const double> time, double graph_start, double graph_end) {
    WindowSamples window;
    window.samples = select_window(time, graph_start, graph_end);
    if (window.samples.empty()) throw std::runtime_error(empty_window_text(graph_start, graph_end));
    const double spacing = sample_spacing(time.subspan(window.samples.first, window.samples.size()));
    // A lone sample, or samples that share one time, have spacing 0 and get frequency 0 instead of
    // a division by zero.
    window.sampling_freq = spacing > 0.0 ? 1.0 / spacing : 0.0;
    return window;
}

std::string format_fixed3(double value) {
    // The largest double has 309 integer digits; sign, point and decimals fit
    // too, so the conversion cannot run out of room. Infinities and NaN are
    // written as to_chars writes them.
    char buffer[400];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3).ptr);
}

std::string empty_window_text(double graph_start, double graph_end) {
    return "表示範囲 " + format_fixed3(graph_start) + "～" + format_fixed3(graph_end) + " 秒にサンプルがありません。";
}

std::string length_mismatch_text(std::size_t times, std::size_t values) {
    return "時間軸 (" + std::to_string(times) + " 点) と波形 (" + std::to_string(values) +
           " 点) の長さが一致しません。";
}

}  // namespace wave
