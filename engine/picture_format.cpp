// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/picture_format.h"

#include <string>

namespace wave {

std::optional<PictureFormat> picture_format_of(const std::filesystem::path& name) {
    // The suffix's own letters, ASCII only: a name's other characters do not
    // matter, whatever their encoding.
    const std::u8string extension = name.extension().u8string();
    std::string suffix;
    for (const char8_t c : extension) {
        suffix += c >= u8'A' && c <= u8'Z' ? static_cast<char>(c - u8'A' + u8'a') : static_cast<char>(c);
    }
    for (const PictureFormat format : {PictureFormat::png, PictureFormat::svg, PictureFormat::pdf}) {
        if (suffix.size() == 4 && suffix[0] == '.' && suffix.substr(1) == picture_suffix(format)) return format;
    }
    return std::nullopt;
}

std::string_view picture_suffix(PictureFormat format) {
    switch (format) {
        case PictureFormat::png:
            return "png";
        case PictureFormat::svg:
            return "svg";
        case PictureFormat::pdf:
            break;
    }
    return "pdf";
}

}  // namespace wave
