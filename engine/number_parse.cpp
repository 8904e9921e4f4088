// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/number_parse.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace wave {
namespace {

// Full-width forms that a Japanese input method types in place of the ASCII
// characters of a number, and the ideographic space it types for a blank.
// All of them are three bytes long in UTF-8.
struct WideForm {
    std::string_view utf8;
    char ascii;
};

constexpr std::array<WideForm, 16> wide_forms{{
    {"\uFF10", '0'},
    {"\uFF11", '1'},
    {"\uFF12", '2'},
    {"\uFF13", '3'},
    {"\uFF14", '4'},
    {"\uFF15", '5'},
    {"\uFF16", '6'},
    {"\uFF17", '7'},
    {"\uFF18", '8'},
    {"\uFF19", '9'},
    {"\uFF0B", '+'},
    {"\uFF0D", '-'},
    {"\uFF0E", '.'},
    {"\uFF25", 'E'},
    {"\uFF45", 'e'},
    {"\u3000", ' '},
}};

// Maps the text to plain ASCII; nothing when it holds any other non-ASCII text.
std::optional<std::string> to_ascii(std::string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ascii += text[i++];
            continue;
        }
        bool matched = false;
        for (const WideForm& form : wide_forms) {
            if (text.substr(i, form.utf8.size()) == form.utf8) {
                ascii += form.ascii;
                i += form.utf8.size();
                matched = true;
                break;
            }
        }
        if (!matched) return std::nullopt;
    }
    return ascii;
}

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The accepted shape, [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits],
// split into its parts.
struct DecimalText {
    bool negative = false;
    std::string_view integer_digits;
    std::string_view fraction_digits;
    std::string_view exponent;  // with its sign, empty when absent
};

std::optional<DecimalText> split_decimal(std::string_view s) {
    DecimalText parts;
    std::size_t i = 0;
    auto digits_from = [&](std::size_t start) {
        std::size_t end = start;
        while (end < s.size() && is_digit(s[end])) ++end;
        return end;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) parts.negative = s[i++] == '-';
    std::size_t end = digits_from(i);
    parts.integer_digits = s.substr(i, end - i);
    i = end;
    if (i < s.size() && s[i] == '.') {
        end = digits_from(++i);
        parts.fraction_digits = s.substr(i, end - i);
        i = end;
    }
    if (parts.integer_digits.empty() && parts.fraction_digits.empty()) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        const std::size_t start = ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        end = digits_from(i);
        if (end == i) return std::nullopt;
        parts.exponent = s.substr(start, end - start);
        i = end;
    }
    if (i != s.size()) return std::nullopt;
    return parts;
}

// Decimal exponent of the leading significant digit, saturated far beyond the
// range of a double; only its sign matters to the caller.
std::int64_t leading_exponent(const DecimalText& parts) {
    constexpr std::int64_t limit = 1'000'000;
    std::int64_t exponent = 0;
    if (!parts.exponent.empty()) {
        const bool negative = parts.exponent.front() == '-';
        for (char c : parts.exponent) {
            if (is_digit(c) && exponent < limit) exponent = exponent * 10 + (c - '0');
        }
        if (negative) exponent = -exponent;
    }
    const auto significant = parts.integer_digits.find_first_not_of('0');
    if (significant != std::string_view::npos) {
        return exponent + static_cast<std::int64_t>(parts.integer_digits.size() - significant) - 1;
    }
    const auto first_fraction = parts.fraction_digits.find_first_not_of('0');
    return exponent - static_cast<std::int64_t>(first_fraction) - 1;
}

}  // namespace

NumberReading read_number(std::string_view text) {
    constexpr NumberReading not_a_number{NumberStatus::not_a_number, 0.0};
    const std::optional<std::string> ascii = to_ascii(text);
    if (!ascii) return not_a_number;
    std::string_view number = trim_blanks(*ascii);
    const std::optional<DecimalText> parts = split_decimal(number);
    if (!parts) return not_a_number;

    // from_chars takes no leading plus sign; everything else it reads as is.
    if (number.front() == '+') number.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        if (leading_exponent(*parts) >= 0) return {NumberStatus::out_of_range, 0.0};
        return {NumberStatus::ok, parts->negative ? -0.0 : 0.0};
    }
    if (error != std::errc{} || end != number.data() + number.size()) return not_a_number;
    return {NumberStatus::ok, value};
}

std::optional<double> parse_number(std::string_view text) {
    const NumberReading reading = read_number(text);
    if (reading.status != NumberStatus::ok) return std::nullopt;
    return reading.value;
}

std::optional<std::uint64_t> read_whole_number(std::string_view text) {
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    // from_chars takes no sign for an unsigned type; a leading blank or '+'
    // is no digit either.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

}  // namespace wave
