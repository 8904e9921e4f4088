// SPDX-License-Identifier: GPL-3.0-or-later

// Outside text made safe to show: the same on every platform.
#include <cstdint>

#include "engine/text_encoding.h"

namespace wave {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_byte_escape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hex_digits[byte >> 4];
    out += hex_digits[byte & 0xF];
}

// Whether a message's own line breaks and tabs are kept: a whole message
// keeps them, a value quoted in one has none of its own.
enum class Breaks { kept, escaped };

bool shown_escaped(std::uint32_t code, Breaks breaks) {
    if (code < 0x20) return breaks == Breaks::escaped || (code != '\n' && code != '\t');
    if (code >= 0x7F && code <= 0x9F) return true;
    // Every mark of the bidirectional algorithm: the Arabic letter mark
    // (U+061C), the left-to-right and right-to-left marks (U+200E, U+200F),
    // embeddings and overrides (U+202A..U+202E), isolates (U+2066..U+2069).
    // Any of them can move the text around it, a value's into the message's.
    if (code == 0x061C || code == 0x200E || code == 0x200F) return true;
    if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069)) return true;
    // The line and paragraph separators, which a message box breaks a line at.
    return code == 0x2028 || code == 0x2029;
}

std::string shown(std::string_view text, Breaks breaks) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::uint32_t code = 0;
        const std::size_t length = decode_utf8(text, code);
        if (length == 0) {
            append_byte_escape(out, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        if (!shown_escaped(code, breaks)) {
            out.append(text.substr(0, length));
        } else if (code < 0x80) {
            append_byte_escape(out, static_cast<unsigned char>(code));
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex_digits[(code >> shift) & 0xF];
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace

std::size_t decode_utf8(std::string_view text, std::uint32_t& code) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t smallest = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::string visible_text(std::string_view text) {
    return shown(text, Breaks::kept);
}

std::string visible_value(std::string_view text) {
    return shown(text, Breaks::escaped);
}

std::string shortened_text(std::string_view text, std::size_t longest) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Each character starts with a byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (characters == longest) return std::string(text.substr(0, at)) + "…";
        ++characters;
    }
    return std::string(text);
}

}  // namespace wave
