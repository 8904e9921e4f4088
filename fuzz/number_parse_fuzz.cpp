// SPDX-License-Identifier: GPL-3.0-or-later

// parse_number on arbitrary text: whatever it returns is finite, blanks
// around the text change nothing, and on plain ASCII decimal text it agrees
// bit for bit with std::from_chars, the reader the CSV's numbers are checked
// against elsewhere.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/number_parse.h"
#include "fuzz/fuzz_support.h"

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// [-]digits[.digits][(e|E)[+-]digits]: the text from_chars reads the same way
// parse_number is meant to, with neither blanks nor a plus sign.
bool is_plain_decimal(std::string_view s) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        return i > start;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

bool same_result(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<double> value = wave::parse_number(text);
    wave::require(!value || std::isfinite(*value), "a returned value is finite", text);
    wave::require(same_result(value, wave::parse_number(" \t" + std::string(text) + "\t ")),
                  "blanks around the text do not change the result", text);

    if (!is_plain_decimal(text)) return 0;
    double expected = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
    if (error == std::errc::result_out_of_range) {
        // Too small for a double reads as a zero of the text's sign; too large is refused.
        wave::require(!value || (*value == 0.0 && std::signbit(*value) == (text.front() == '-')),
                      "an out-of-range plain text gives nothing or a zero of its sign", text);
    } else if (error == std::errc{} && end == text.data() + text.size()) {
        wave::require(same_result(value, expected), "a plain decimal text reads as from_chars reads it", text);
    }
    return 0;
}
