// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// wavegen's command line: what it asks for, read and checked. Reading is
// apart from running: read_command_line only reads the arguments into a
// CommandLine; run_wavegen prints help, sets the thread count and loads a
// preset; resolve_options then joins the command line with the preset into
// the Options a run carries out.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The form's texts the command line gives; a field not given is left to the
// preset, else to the form's start value.
struct FormGiven {
    std::optional<std::string> sampling_freq;
    std::optional<std::string> duration;
    std::optional<std::string> graph_start;
    std::optional<std::string> graph_end;
    std::vector<std::string> uses;         // "--use" values: a row number or "all"
    std::vector<std::string> amplitudes;   // "N=TEXT"
    std::vector<std::string> frequencies;  // "N=TEXT"
    std::vector<std::string> phases;       // "N=TEXT"
    std::vector<std::string> offsets;      // "N=TEXT"
};

// The outputs the command line names: a file's UTF-8 name, "-" for
// standard output, empty where the output is not asked for.
struct OutputsGiven {
    bool csv = false;
    std::string csv_path;  // with csv, empty: the window's timestamped name
    std::string png_path;
    std::string spectrum_csv_path;
    std::string spectrum_png_path;
    std::string wav_path;
    std::string save_preset;
};

// The command line as read, before a preset is joined with it.
struct CommandLine {
    // The text --help or --version asks for: printed, and nothing else done.
    std::optional<std::string> reply;
    std::optional<std::string> preset;  // --preset FILE
    std::optional<std::size_t> threads;
    bool no_sync = false;
    bool quiet = false;
    FormGiven form;
    // The choices given, as texts; one not given is empty.
    OutputChoices choices;
    OutputsGiven outputs;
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
    std::string
        csv_path;  // with csv: the file (the window's timestamped name when none was given); "-": standard output
    std::string png_path;
    ChartFormat chart_format = ChartFormat::png;
    std::string spectrum_csv_path;
    std::string spectrum_png_path;
    ChartFormat spectrum_format = ChartFormat::png;
    std::string wav_path;  // "-": standard output
    WavOptions wav;
    std::string save_preset;
    bool quiet = false;
};

// Reads the arguments; touches nothing else. Throws UsageError for a wrong
// command line.
CommandLine read_command_line(int argc, char** argv);

// What the run makes: the command line's values over `parameters` and
// `choices` (a preset's, or the defaults), checked as a whole. Throws
// UsageError.
Options resolve_options(const CommandLine& given, WaveParameters parameters, OutputChoices choices);

}  // namespace wave
