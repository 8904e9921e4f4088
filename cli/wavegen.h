// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>
#include <stdexcept>

#include "cli/png_output.h"
#include "engine/progress.h"
#include "engine/wave_synthesis.h"

namespace wave {

// Draws the chart of a generation as the window draws it into an image
// file's bytes (see render_chart). Left empty in a build without the chart.
using ChartRenderer = std::function<ChartImage(const Generation&, ChartKind, ChartFormat, Progress*)>;

// Exit statuses of wavegen.
inline constexpr int exit_success = 0;
inline constexpr int exit_refused = 1;        // a message of kind error or warning, a failed output
inline constexpr int exit_usage = 2;          // the command line itself is wrong
inline constexpr int exit_interrupted = 130;  // Ctrl+C, as shells count it
// The reader of standard output (or of a FIFO written) went away, as `head`
// does once it has read enough: the status a shell counts for a program
// that SIGPIPE ended, without a message.
inline constexpr int exit_reader_gone = 141;

// A chart module is there but cannot be used; what() says why.
class ChartModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The chart module beside the program, loaded on first use; empty where
// there is none (a build or an installation without the chart). Throws
// ChartModuleError where the module is there but cannot be loaded.
ChartRenderer load_chart_renderer();

// The whole command-line program, from its arguments to its exit status.
// `chart_renderer` is asked for the renderer only when a chart is wanted.
int run_wavegen(int argc, char** argv, const std::function<ChartRenderer()>& chart_renderer);

}  // namespace wave
