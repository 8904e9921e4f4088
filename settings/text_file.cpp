// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/text_file.h"

#include <cstdint>

#include "engine/text_encoding.h"

namespace wave {

// Both functions make one forward pass over the bytes; empty text counts as valid and stays empty.
bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = decode_utf8(text.substr(at), code);
        // Zero means no valid sequence starts here; going on would never advance the position.
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string normalise_line_breaks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            result += text[i];
            continue;
        }
        result += '\n';
        // The CR already gave the break, so its LF is skipped: CR LF CR becomes two breaks, not
        // three.
        if (i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
    }
    return result;
}

}  // namespace wave
