// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <filesystem>
#include <optional>

#include "engine/user_message.h"
#include "engine/wave_synthesis.h"

namespace wave {

// Draws the chart of `generation` as the window draws it (title, display
// window, legend, grid and ranges) into a 1000 x 700 PNG file, without a
// display: the offscreen platform is used unless another is asked for.
// Nothing on success, else the message.
std::optional<UserMessage> render_png(const Generation& generation, const std::filesystem::path& file);

}  // namespace wave

// The same, as the chart module exports it for wavegen, which loads the
// module (and with it Qt) only when a chart is asked for: a run without one
// starts without loading Qt at all. Returns true and fills `failure` when
// the chart could not be drawn or saved.
extern "C" bool wavegen_render_png(const wave::Generation* generation, const char* utf8_path,
                                   wave::UserMessage* failure);

namespace wave {}  // namespace wave
