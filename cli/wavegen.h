// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "engine/user_message.h"
#include "engine/wave_synthesis.h"

namespace wave {

// Draws the chart of a generation as the window draws it into a PNG file;
// nothing on success, otherwise the message. Left empty in a build without
// the chart.
using PngRenderer = std::function<std::optional<UserMessage>(const Generation&, const std::filesystem::path&)>;

// Exit statuses of wavegen.
inline constexpr int exit_success = 0;
inline constexpr int exit_refused = 1;        // a message of kind error or warning
inline constexpr int exit_usage = 2;          // the command line itself is wrong
inline constexpr int exit_interrupted = 130;  // Ctrl+C, as shells count it

// The chart module beside the program, loaded on first use; empty where
// there is none (a build or an installation without the chart).
PngRenderer load_png_renderer();

// The whole command-line program, from its arguments to its exit status.
// `png_renderer` is asked for the renderer only when a chart is wanted.
int run_wavegen(int argc, char** argv, const std::function<PngRenderer()>& png_renderer);

}  // namespace wave
