// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wave {

// Reads a number as a user types it into a form field: plain decimal notation
// with optional sign, fraction and exponent, blanks around it ignored, and the
// full-width forms a Japanese input method produces read like ASCII.
// Returns nothing for any other text, including base prefixes, "inf", "nan"
// and magnitudes too large for a double. Independent of the locale.
std::optional<double> parse_number(std::string_view text);

// The same reading, telling a text that is not a number apart from a number
// whose magnitude is too large for a double; a magnitude too small for one
// reads as zero of its sign.
enum class NumberStatus { ok, not_a_number, out_of_range };

struct NumberReading {
    NumberStatus status = NumberStatus::not_a_number;
    double value = 0.0;  // meaningful when status is ok
};

NumberReading read_number(std::string_view text);

// A whole number as a command line or a preset gives one: decimal digits
// only (no sign, blank or point), up to 2^64 - 1. Nothing for any other text.
std::optional<std::uint64_t> read_whole_number(std::string_view text);

}  // namespace wave
