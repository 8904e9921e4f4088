#pragma once

#include <optional>
#include <string_view>

namespace wave {

// Reads a number as a user types it into a form field: plain decimal notation
// with optional sign, fraction and exponent, blanks around it ignored, and the
// full-width forms a Japanese input method produces read like ASCII.
// Returns nothing for any other text, including base prefixes, "inf", "nan"
// and magnitudes too large for a double. Independent of the locale.
std::optional<double> parse_number(std::string_view text);

}  // namespace wave
