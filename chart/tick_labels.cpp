// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/tick_labels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace wave {
namespace {

// Plain labels up to this length are kept whatever a power of ten would save:
// "-100000" reads more easily than "-1·10⁵".
constexpr std::size_t plain_length_kept = 7;

// The exponent of `value` in scientific notation, rounded to `digits` significant digits.
int decimal_exponent(double value, int digits) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    if (error != std::errc{}) return 0;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::size_t at = text.find('e') + 1;
    if (text[at] == '+') ++at;
    int exponent = 0;
    std::from_chars(text.data() + at, text.data() + text.size(), exponent);
    return exponent;
}

// The decimals that write every multiple of `step` exactly: 0.25 needs 2,
// 500000 needs -5 (multiples of 10^5). A step is a short mantissa (1, 2,
// 2.5, 5) times a power of ten, computed with a rounding error: twelve
// significant digits keep the mantissa and drop the error.
int step_decimals(double step) {
    step = std::abs(step);
    if (!(step > 0.0) || !std::isfinite(step)) return 0;
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, step, std::chars_format::scientific, 11);
    if (error != std::errc{}) return 0;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::string_view mantissa = text.substr(0, text.find('e'));
    // The mantissa reads d.ddddddddddd: its fraction digits up to the last that is not zero.
    const std::size_t last = mantissa.find_last_not_of('0');
    const int fraction_digits = last == std::string_view::npos || last <= 1 ? 0 : static_cast<int>(last - 1);
    return fraction_digits - decimal_exponent(step, 12);
}

// `value` with `decimals` decimals, correctly rounded, without trailing
// zeros; a zero never carries a sign.
std::string fixed_trimmed(double value, int decimals) {
    // The largest double has 309 integer digits; sign and point fit in the rest.
    std::string text(320 + static_cast<std::size_t>(decimals), '\0');
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    if (error != std::errc{}) return "?";
    text.resize(static_cast<std::size_t>(end - text.data()));
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

double power_of_ten(int exponent) {
    return std::pow(10.0, exponent);
}

bool neighbours_differ(const std::vector<std::string>& labels) {
    return std::adjacent_find(labels.begin(), labels.end()) == labels.end();
}

std::size_t longest(const std::vector<std::string>& labels) {
    std::size_t length = 0;
    for (const std::string& label : labels) length = std::max(length, label.size());
    return length;
}

// Labels at `decimals`, or at more where rounding would make two neighbours
// equal (ticks closer than their step says cannot be told apart otherwise).
template <class Format>
std::vector<std::string> distinct_labels(std::span<const double> ticks, int decimals, Format format) {
    std::vector<std::string> labels;
    // A double holds 17 significant digits: more decimals than that add nothing.
    for (int extra = 0; extra <= 17; ++extra) {
        labels.clear();
        for (const double tick : ticks) labels.push_back(format(tick, std::max(0, decimals + extra)));
        if (neighbours_differ(labels)) break;
    }
    return labels;
}

}  // namespace

std::vector<std::string> tick_labels(std::span<const double> ticks, double step) {
    const int decimals = step_decimals(step);
    std::vector<std::string> plain = distinct_labels(ticks, decimals, fixed_trimmed);
    if (longest(plain) <= plain_length_kept) return plain;

    double largest = 0.0;
    for (const double tick : ticks) largest = std::max(largest, std::abs(tick));
    if (!(largest > 0.0) || !std::isfinite(largest)) return plain;
    // One power of ten for the whole axis, that of its largest tick.
    const int exponent = decimal_exponent(largest, 12);
    const double scale = power_of_ten(std::abs(exponent));
    std::vector<std::string> scaled =
        distinct_labels(ticks, decimals + exponent, [exponent, scale](double tick, int mantissa_decimals) {
            const double mantissa = exponent >= 0 ? tick / scale : tick * scale;
            const std::string digits = fixed_trimmed(mantissa, mantissa_decimals);
            // Zero is zero whatever the power: "0·10⁶" would read as a different value.
            if (digits == "0") return digits;
            return digits + "e" + std::to_string(exponent);
        });
    // Drawn, "e" becomes "·10": two characters more.
    return longest(scaled) + 2 <= longest(plain) ? scaled : plain;
}

std::string shown_tick_label(std::string_view label) {
    const std::size_t e = label.find('e');
    if (e == std::string_view::npos) return std::string(label);
    static constexpr const char* superscript_digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string shown(label.substr(0, e));
    shown += "·10";
    for (const char c : label.substr(e + 1)) {
        if (c == '-') {
            shown += "⁻";
        } else if (c >= '0' && c <= '9') {
            shown += superscript_digits[c - '0'];
        }
    }
    return shown;
}

}  // namespace wave
