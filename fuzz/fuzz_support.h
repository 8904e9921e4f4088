// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace wave {

// The bytes as C escapes where they are not printable ASCII, cut after
// `limit` bytes, so a failure report stays readable whatever the input.
inline std::string escaped(std::string_view bytes, std::size_t limit = 400) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else if (c == '\n' || c == '\r' || c == '\t') {
            text += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            text += code;
        }
    }
    if (bytes.size() > limit) text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

// Stops the run when a property does not hold. Both libFuzzer and the replay
// program report the abort as a failure of the current input; the message
// says which property broke and shows the bytes it concerns.
inline void require(bool holds, std::string_view property, std::string_view bytes = {}) {
    if (holds) return;
    std::fprintf(stderr, "Property violated: %.*s\n", static_cast<int>(property.size()), property.data());
    if (!bytes.empty()) std::fprintf(stderr, "  bytes: \"%s\"\n", escaped(bytes).c_str());
    std::fflush(stderr);
    std::abort();
}

// A second, independent judge of UTF-8: it decodes each sequence to its code
// point and rejects overlong forms, surrogates and values past U+10FFFF by
// value, where the project's own check compares byte ranges. Targets that do
// not link the settings library rely on it alone; the others compare both.
inline bool decodes_as_utf8(std::string_view text) {
    constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80             ? 0
                          : (lead & 0xE0) == 0xC0 ? 1
                          : (lead & 0xF0) == 0xE0 ? 2
                          : (lead & 0xF8) == 0xF0 ? 3
                                                  : -1;
        if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) return false;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

}  // namespace wave
