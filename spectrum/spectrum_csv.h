// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/files.h"
#include "engine/progress.h"
#include "spectrum/amplitude_spectrum.h"

namespace wave {

// Writes `spectrum` as CSV text into `target` by the one writer's rules
// (engine/files.h): UTF-8 with a byte-order mark, the heading
// "周波数 (Hz),振幅", then one line per frequency, each number in the
// CSV's shortest form (format_number), every line ending as the platform's
// text files' lines do. Reports the lines written to `progress` and stops
// when it asks, leaving the target as it was.
WriteOutcome write_spectrum_csv(const OutputTarget& target, const Spectrum& spectrum, Progress* progress = nullptr);

// The same text into a file already open, for an output that is one of
// several of a run.
void write_spectrum_rows(OutputFile& file, const Spectrum& spectrum, Progress* progress = nullptr);

}  // namespace wave
