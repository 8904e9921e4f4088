// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/files.h"  // read_whole_file

namespace wave {

// True when `text` is well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Turns every CR LF pair and every lone CR into a single LF; all other bytes
// are kept.
std::string normalise_line_breaks(std::string_view text);

}  // namespace wave
