// SPDX-License-Identifier: GPL-3.0-or-later

// format_number on every double: each 8 bytes of the input are one value.
// NaN is the empty text and the infinities are "inf" and "-inf"; every finite
// value's text reads back to the same bits, sign of zero included, through
// std::from_chars and through the form's own parse_number, holds neither
// blank nor comma (it is one CSV field), and is in plain notation exactly for
// zero and magnitudes in [1e-4, 1e16).
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "engine/csv_export.h"
#include "engine/number_parse.h"
#include "fuzz/fuzz_support.h"

namespace {

void check(double value) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::string text = wave::format_number(value);
    const std::string_view bytes(reinterpret_cast<const char*>(&bits), sizeof bits);
    if (std::isnan(value)) {
        wave::require(text.empty(), "NaN gives the empty text", bytes);
        return;
    }
    if (std::isinf(value)) {
        wave::require(text == (value < 0 ? "-inf" : "inf"), "an infinity gives \"inf\" or \"-inf\"", bytes);
        return;
    }
    wave::require(text.find_first_of(" \t,") == std::string::npos, "the text holds no blank and no comma", text);

    double read = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    wave::require(error == std::errc{} && end == text.data() + text.size(), "from_chars reads the whole text", text);
    wave::require(std::bit_cast<std::uint64_t>(read) == bits, "from_chars gives back the same bits", text);

    const std::optional<double> parsed = wave::parse_number(text);
    wave::require(parsed && std::bit_cast<std::uint64_t>(*parsed) == bits, "parse_number gives back the same bits",
                  text);

    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
    wave::require(plain == (text.find('e') == std::string::npos),
                  "plain notation exactly for zero and magnitudes in [1e-4, 1e16)", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + sizeof(double) <= size; at += sizeof(double)) {
        double value = 0.0;
        std::memcpy(&value, data + at, sizeof value);
        check(value);
    }
    return 0;
}
