// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// wavegen's command line: what it asks for, read and checked.

#include <optional>
#include <string>
#include <string_view>

#include "cli/png_output.h"
#include "cli/preset.h"
#include "cli/wav_output.h"
#include "engine/wave_synthesis.h"

namespace wave {

// The one line that says how wavegen is called, after a usage error.
extern const std::string_view usage_line;

// The command line is wrong; the text says how.
struct UsageError {
    std::string text;
};

struct Options {
    WaveParameters parameters;
    // The choices beyond the form, as given or loaded from a preset: what a
    // saved preset keeps.
    OutputChoices choices;
    // How the form is read: the time axis, a sample count given directly,
    // whether the display window is judged.
    FormReading reading;
    bool csv = false;
    std::string csv_path;  // empty: the window's timestamped name; "-": standard output
    std::string png_path;
    ChartFormat chart_format = ChartFormat::png;
    std::string spectrum_csv_path;
    std::string spectrum_png_path;
    ChartFormat spectrum_format = ChartFormat::png;
    std::string wav_path;  // "-": standard output
    WavOptions wav;
    std::string save_preset;
    bool quiet = false;
    bool no_sync = false;
};

// Reads the command line into `options`: the form's values (from a preset,
// then the options), the outputs and their choices. Returns an exit status
// when the program is done already (--help, --version), nothing otherwise;
// throws UsageError for a wrong command line.
std::optional<int> parse_options(int argc, char** argv, Options& options);

}  // namespace wave
