// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The ways a wavegen run makes its outputs. Each judges the form once, as
// the window does, and computes the samples once however many outputs are
// asked for:
// - in memory, as the window builds the result, where a chart or a spectrum
//   is asked for: every output from the one result;
// - streamed block by block, for the CSV and the WAV file together, in
//   little memory whatever the length;
// - the one-line summary, where no output is asked for.

#include "cli/options.h"
#include "cli/wavegen.h"

namespace wave {

// Makes what `options` asks for and gives the exit status; throws
// Cancelled when Ctrl+C stops it, every output left as it was.
int run_outputs(const Options& options, const ChartRenderer& render_chart);

}  // namespace wave
