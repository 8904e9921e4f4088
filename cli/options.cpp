// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/messages.h"
#include "cli/wavegen.h"
#include "engine/files.h"
#include "engine/text_encoding.h"
#include "engine/worker_pool.h"
#include "wave_version.h"

namespace wave {

const std::string_view usage_line =
    "Usage: wavegen [--sampling-freq HZ] [--duration S] [--use ROWS] [--frequency N=HZ ...] "
    "[--csv [PATH]] [--png PATH] (wavegen --help tells more)";

// More threads than any machine runs at once gain nothing.
constexpr std::size_t max_threads = 1024;

namespace {

// A row number as typed: 1 to 10.
std::size_t row_index(std::string_view text, std::string_view option) {
    unsigned row = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), row);
    if (error != std::errc{} || end != text.data() + text.size() || row < 1 || row > row_count) {
        throw UsageError{std::string(option) + ": row \"" + std::string(text) + "\" is not a row from 1 to 10"};
    }
    return row - 1;
}

// "N=TEXT" for row N; the text may hold anything, "=" included.
void set_row_texts(const std::vector<std::string>& settings, std::string_view option,
                   std::array<std::string, row_count>& texts) {
    for (const std::string& setting : settings) {
        const auto equals = setting.find('=');
        if (equals == std::string::npos) {
            throw UsageError{std::string(option) + ": \"" + setting + "\" is not of the form N=TEXT"};
        }
        texts[row_index(std::string_view(setting).substr(0, equals), option)] = setting.substr(equals + 1);
    }
}

void set_used_rows(const std::vector<std::string>& uses, std::array<bool, row_count>& used) {
    for (const std::string& use : uses) {
        if (use == "all") {
            used.fill(true);
        } else {
            used[row_index(use, "--use")] = true;
        }
    }
}

// The option that sets a field, as the user typed it: "--amplitude 3".
std::string option_of(FieldRef field) {
    switch (field.field) {
        case FormField::sampling_freq:
            return "--sampling-freq";
        case FormField::duration:
            return "--duration";
        case FormField::graph_start:
            return "--graph-start";
        case FormField::graph_end:
            return "--graph-end";
        case FormField::amplitude:
            return "--amplitude " + std::to_string(field.row + 1);
        case FormField::frequency:
            return "--frequency " + std::to_string(field.row + 1);
        case FormField::phase:
            return "--phase " + std::to_string(field.row + 1);
        case FormField::offset:
            break;
    }
    return "--offset " + std::to_string(field.row + 1);
}

// Whether this build can draw charts at all: a build without the chart
// module neither offers --png nor lists it.
#if defined(WAVEGEN_CHART_MODULE)
constexpr bool charts_built = true;
#else
constexpr bool charts_built = false;
#endif
// Likewise for spectra, which need FFTW.
#if defined(WAVEGEN_SPECTRUM)
constexpr bool spectra_built = true;
#else
constexpr bool spectra_built = false;
#endif
// SVG pictures need Qt's SVG module, which the Windows build has not.
#if defined(WAVEGEN_SVG)
constexpr bool svg_built = true;
#else
constexpr bool svg_built = false;
#endif

// The picture files this build draws, as its help names them.
constexpr std::string_view picture_suffixes = svg_built ? ".png, .svg or .pdf" : ".png or .pdf";

std::string help_footer() {
    std::string footer = R"(
Every value is the text the window's form would hold, read the same way;
rows not named by --use are not read. Messages are the window's, on standard
error as "<title>: <text>". Exit status: 0 done, 1 refused (a message of kind
error or warning, a failed output), 2 wrong command line, 130 interrupted.

With --csv or --wav the samples are computed and written block by block, so
any length runs in little memory)";
    footer += charts_built ? "; --png builds the whole result in memory as the\nwindow does." : ".";
    footer += R"( Without --csv, --wav or --png, a one-line summary is printed.
A file is written beside its target and moved over it once complete; a
device or pipe is written as it is.
)";
    if (spectra_built) {
        footer += charts_built ? "\n--spectrum-csv and --spectrum-png give" : "\n--spectrum-csv gives";
        footer += R"( the amplitude spectrum of the display
window's samples, from 0 Hz to half their sampling frequency, from the whole
result in memory; with them too, no summary is printed.
)";
    }
    footer += R"(
Examples:
  # The window's start values with row 1, written as the window's CSV:
  wavegen --use 1 --csv wave.csv

  # A 1 kHz and a 3 kHz tone at a third of the amplitude, one second at
  # 48 kHz, to standard output:
  wavegen --sampling-freq 48000 --use 1,2 --frequency 1=1000 --frequency 2=3000 \
          --amplitude 2=0.333 --csv - > tones.csv
)";
    if (charts_built) {
        footer += R"(
  # All ten rows, the chart of the first 10 ms as a picture:
  wavegen --use all --graph-end 0.01 --png chart.png
)";
    }
    if (spectra_built) {
        footer += R"(
  # Where a 30 kHz row shows when sampled at 44.1 kHz, as CSV:
  wavegen --use 1 --frequency 1=30000 --spectrum-csv spectrum.csv
)";
    }
    return footer;
}

// An option's name as typed, "--png". CLI11 names a hidden option (one this
// build cannot carry out) with an empty text.
std::string option_name(const CLI::Option* option) {
    return "--" + option->get_lnames().front();
}

// A file name given to an option, which may not be empty.
void require_name(const CLI::Option* option, const std::string& name) {
    if (option->count() > 0 && name.empty()) throw UsageError{option_name(option) + ": the file name is empty"};
}

// A picture's format is the one its name says; a name that says none would
// leave a file nobody can tell the format of.
ChartFormat chart_format_of(std::string_view option, const std::string& path) {
    std::string suffix = path_from_utf8(path).extension().string();
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (suffix == ".png") return ChartFormat::png;
    if (suffix == ".pdf") return ChartFormat::pdf;
    if (suffix == ".svg") {
        if (svg_built) return ChartFormat::svg;
        throw UsageError{std::string(option) +
                         ": this build of wavegen draws no SVG pictures; name a .png or .pdf file"};
    }
    if (svg_built) throw UsageError{std::string(option) + ": \"" + path + "\" ends in neither .png, .svg nor .pdf"};
    throw UsageError{std::string(option) + ": \"" + path + "\" ends in neither .png nor .pdf"};
}

// Whether two names lead to one file: the same file where both exist (links
// and "." or ".." followed), else the same place once the folders are
// resolved. Windows compares names without regard to case, as it finds them.
bool same_file(const std::filesystem::path& first, const std::filesystem::path& second) {
    std::error_code error;
    if (std::filesystem::equivalent(first, second, error)) return true;
    auto resolved = [](const std::filesystem::path& path) {
        std::error_code ignored;
        std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
        // A link that leads nowhere yet still names where its file will be.
        for (int hops = 0; hops < 40 && std::filesystem::is_symlink(absolute, ignored); ++hops) {
            const std::filesystem::path target = std::filesystem::read_symlink(absolute, ignored);
            if (ignored) break;
            absolute = target.is_absolute() ? target : absolute.parent_path() / target;
        }
        std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ignored);
        std::filesystem::path result = ignored ? absolute.lexically_normal() : canonical;
#if defined(_WIN32)
        std::wstring text = result.native();
        std::transform(text.begin(), text.end(), text.begin(),
                       [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; });
        result = text;
#endif
        return result;
    };
    return resolved(first) == resolved(second);
}

// Each output its own target: at most one goes to standard output, no two
// name one file (the one would silently replace the other), and a picture,
// whose format its name tells, never goes to standard output. A file named
// "-" is still reached as "./-".
void check_outputs_apart(const Options& options) {
    struct Named {
        const char* option;
        const std::string& path;
        bool streams;  // can go to standard output
    };
    std::vector<Named> outputs;
    // Without a name the CSV gets the window's timestamped one when it is
    // written: no other output names that.
    if (options.csv && !options.csv_path.empty()) outputs.push_back({"--csv", options.csv_path, true});
    for (const Named& output :
         {Named{"--wav", options.wav_path, true}, Named{"--spectrum-csv", options.spectrum_csv_path, true},
          Named{"--save-preset", options.save_preset, true}, Named{"--png", options.png_path, false},
          Named{"--spectrum-png", options.spectrum_png_path, false}}) {
        if (!output.path.empty()) outputs.push_back(output);
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Named& output = outputs[i];
        if (output.path == "-" && !output.streams) {
            throw UsageError{std::string(output.option) +
                             ": a picture cannot go to standard output; name a file (./- for a file named -)"};
        }
        for (std::size_t j = 0; j < i; ++j) {
            const Named& earlier = outputs[j];
            if (output.path == "-" || earlier.path == "-") {
                if (output.path == earlier.path) {
                    throw UsageError{std::string(earlier.option) + " - and " + output.option +
                                     " - cannot both go to standard output"};
                }
                continue;
            }
            if (same_file(path_from_utf8(earlier.path), path_from_utf8(output.path))) {
                throw UsageError{std::string(earlier.option) + " and " + output.option + " name the same file (\"" +
                                 output.path + "\"); give each output a file of its own"};
            }
        }
    }
}

}  // namespace

std::optional<int> parse_options(int argc, char** argv, Options& options) {
    CLI::App app("wavegen: the sum of up to ten sine waves, sampled, as CSV, WAV, a chart or a summary.", "wavegen");
    app.set_version_flag("--version", std::string(project_version), "Print the program's version and exit");
    app.footer(help_footer());
    app.get_formatter()->column_width(34);

    // The form's values as given; what is not given comes from the preset,
    // if any, else from the form's start values.
    const WaveParameters start;
    std::string preset;
    CLI::Option* preset_option =
        app.add_option("--preset", preset, "Start from the form's values saved in FILE (see --save-preset)")
            ->type_name("FILE");
    std::string sampling_freq = start.sampling_freq;
    std::string duration = start.duration;
    std::string graph_start = start.graph_start;
    std::string graph_end = start.graph_end;
    CLI::Option* given[] = {
        app.add_option("--sampling-freq", sampling_freq, "Sampling frequency in Hz")->capture_default_str(),
        app.add_option("--duration", duration, "Length in seconds")->capture_default_str(),
        app.add_option("--graph-start", graph_start, "Start of the chart's display window, seconds")
            ->capture_default_str(),
        app.add_option("--graph-end", graph_end, "End of the chart's display window, seconds")->capture_default_str(),
    };
    std::vector<std::string> uses;
    app.add_option("--use", uses, "Rows to use: 1 to 10, a list such as 1,3,5, or all (repeatable)")
        ->delimiter(',')
        ->type_name("ROWS");
    std::vector<std::string> amplitudes;
    std::vector<std::string> frequencies;
    std::vector<std::string> phases;
    std::vector<std::string> offsets;
    app.add_option("--amplitude", amplitudes, "Amplitude of row N (default 1.0)")->type_name("N=TEXT");
    app.add_option("--frequency", frequencies, "Frequency of row N in Hz (default 100 x N)")->type_name("N=TEXT");
    app.add_option("--phase", phases, "Phase of row N in degrees (default 0.0)")->type_name("N=TEXT");
    app.add_option("--offset", offsets, "Constant added to row N (default 0.0)")->type_name("N=TEXT");
    CLI::Option* save_preset_option =
        app.add_option("--save-preset", options.save_preset,
                       "Save the form's values, as given, to FILE, or to standard output for -")
            ->type_name("FILE");

    // The choices a preset keeps besides the form; what is not given comes
    // from the preset, if any, else from the defaults.
    OutputChoices given_choices;
    auto words = [](const char* key) {
        for (const OutputChoiceKind& kind : output_choice_kinds()) {
            if (std::string_view(kind.key) == key) return kind.words;
        }
        return std::vector<std::string>{};
    };
    CLI::Option* samples_option =
        app.add_option("--samples", given_choices.samples,
                       "The sample count itself, instead of sampling frequency x duration (not with --duration)")
            ->type_name("N");
    app.add_option("--wav-format", given_choices.wav_format,
                   "Sample format: float32 (the default), pcm16 or pcm24 (integers rounded to the nearest "
                   "step, clipped at +-1)")
        ->check(CLI::IsMember(words("wav_format")));
    app.add_option("--wav-channels", given_choices.wav_channels,
                   "sum: one channel (the default); components: one channel per used row")
        ->check(CLI::IsMember(words("wav_channels")));
    app.add_option("--time-axis", given_choices.time_axis,
                   "span: N samples over the duration, both ends included (the window's axis, the default); "
                   "rate: t = k / sampling frequency (the default with --wav)")
        ->check(CLI::IsMember(words("time_axis")));
    app.add_option("--dither", given_choices.dither,
                   "none (the default) or tpdf: triangular dither of +-1 step before integer WAV samples are "
                   "rounded")
        ->check(CLI::IsMember(words("dither")));
    app.add_option("--seed", given_choices.seed,
                   "The dither's seed, a whole number (default 1: the same command gives the same file)")
        ->type_name("N");
    CLI::Option* csv = app.add_option("--csv", options.csv_path,
                                      "Write the CSV to PATH, to standard output for -, or without PATH to "
                                      "wave_data_YYYYMMDD_HHMMSS.csv here")
                           ->expected(0, 1)
                           ->type_name("[PATH]");
    CLI::Option* png =
        app.add_option("--png", options.png_path,
                       "Draw the chart into a 1000 x 700 image: PATH ending in " + std::string(picture_suffixes))
            ->type_name("PATH");
    // Still understood where it cannot be done, to say so.
    if (!charts_built) png->group("");
    CLI::Option* spectrum_csv =
        app.add_option("--spectrum-csv", options.spectrum_csv_path,
                       "Write the amplitude spectrum of the display window's samples to PATH as CSV, or to "
                       "standard output for -")
            ->type_name("PATH");
    CLI::Option* spectrum_png =
        app.add_option("--spectrum-png", options.spectrum_png_path,
                       "Draw the window's spectrum view into a 1000 x 700 image: PATH ending in " +
                           std::string(picture_suffixes))
            ->type_name("PATH");
    if (!spectra_built) spectrum_csv->group("");
    if (!spectra_built || !charts_built) spectrum_png->group("");
    CLI::Option* wav = app.add_option("--wav", options.wav_path,
                                      "Write a WAV file to PATH, or to standard output for -: the sum, or each used "
                                      "row (see --wav-channels)")
                           ->type_name("PATH");
    std::string threads;
    CLI::Option* threads_option =
        app.add_option("--threads", threads,
                       "Threads for the work, 1 or more (default: as many as this machine runs at once); the output "
                       "is the same whatever the count")
            ->type_name("N");
    app.add_flag("--no-sync", options.no_sync,
                 "Replace files without flushing them to the disk first: faster on scratch disks, but a crash may "
                 "leave an empty or earlier file");
    app.add_flag("-q,--quiet", options.quiet, "No progress on standard error");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        print_text(app.help());
        return exit_success;
    } catch (const CLI::CallForVersion&) {
        print_text(std::string(project_version) + "\n");
        return exit_success;
    } catch (const CLI::ParseError& error) {
        throw UsageError{error.what()};
    }
    if (threads_option->count() > 0) {
        std::size_t count = 0;
        const auto [end, error] = std::from_chars(threads.data(), threads.data() + threads.size(), count);
        if (error != std::errc{} || end != threads.data() + threads.size() || count < 1 || count > max_threads) {
            throw UsageError{"--threads: \"" + threads + "\" is not a whole number from 1 to " +
                             std::to_string(max_threads)};
        }
        set_default_threads(count);
    }
    if (options.no_sync) set_durable_writes(false);
    require_name(preset_option, preset);
    require_name(save_preset_option, options.save_preset);
    require_name(png, options.png_path);
    require_name(wav, options.wav_path);
    require_name(spectrum_csv, options.spectrum_csv_path);
    require_name(spectrum_png, options.spectrum_png_path);
    for (const CLI::Option* spectrum : {spectrum_csv, spectrum_png}) {
        if (!spectra_built && spectrum->count() > 0) {
            throw UsageError{option_name(spectrum) + ": this build of wavegen computes no spectra"};
        }
    }

    WaveParameters& p = options.parameters;
    if (!preset.empty()) {
        if (const auto fault = load_preset(path_from_utf8(preset), p, options.choices)) throw UsageError{*fault};
    }
    // The command line's choices replace the preset's.
    for (const OutputChoiceKind& kind : output_choice_kinds()) {
        if (app.get_option(kind.option)->count() == 0) continue;
        const std::string& value = given_choices.*kind.text;
        if (kind.words.empty() && (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)) {
            throw UsageError{std::string(kind.option) + ": \"" + value + "\" is not a whole number"};
        }
        options.choices.*kind.text = value;
    }
    // The length is a duration or a count of samples, never both.
    if (given[1]->count() > 0) {
        if (samples_option->count() > 0) throw UsageError{"--samples and --duration cannot both be given"};
        options.choices.samples.clear();
    }
    std::string* fields[] = {&p.sampling_freq, &p.duration, &p.graph_start, &p.graph_end};
    const std::string values[] = {sampling_freq, duration, graph_start, graph_end};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (given[i]->count() > 0) *fields[i] = values[i];
    }
    set_used_rows(uses, p.sine_vars);
    set_row_texts(amplitudes, "--amplitude", p.amplitude_vars);
    set_row_texts(frequencies, "--frequency", p.frequency_vars);
    set_row_texts(phases, "--phase", p.phase_vars);
    set_row_texts(offsets, "--offset", p.offset_vars);
    // A preset keeps every text exactly, or is not saved.
    if (!options.save_preset.empty()) {
        if (const auto unsavable = find_unsavable_text(p)) {
            throw UsageError{option_of(unsavable->field) + ": " + unsavable->reason +
                             ", which --save-preset cannot keep"};
        }
    }

    options.csv = csv->count() > 0;
    check_outputs_apart(options);
    const OutputChoices& choices = options.choices;
    options.wav.channels = choices.wav_channels == "components" ? WavChannels::components : WavChannels::sum;
    options.wav.format = choices.wav_format == "pcm16"   ? WavFormat::pcm16
                         : choices.wav_format == "pcm24" ? WavFormat::pcm24
                                                         : WavFormat::float32;
    options.wav.tpdf_dither = choices.dither == "tpdf";
    auto whole = [](const std::string& text, const char* option) {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc{} || end != text.data() + text.size()) {
            throw UsageError{std::string(option) + ": \"" + text + "\" is not a whole number up to 2^64 - 1"};
        }
        return value;
    };
    if (!choices.seed.empty()) options.wav.seed = whole(choices.seed, "--seed");
    if (!choices.samples.empty()) options.reading.samples = whole(choices.samples, "--samples");
    if (!options.png_path.empty()) options.chart_format = chart_format_of("--png", options.png_path);
    if (!options.spectrum_png_path.empty()) {
        options.spectrum_format = chart_format_of("--spectrum-png", options.spectrum_png_path);
    }
    // An audio file's samples lie on its rate's grid; the window's axis
    // would play every frequency slightly off.
    options.reading.time_axis = choices.time_axis == "rate" ? TimeAxis::rate : TimeAxis::span;
    if (!options.wav_path.empty()) {
        if (choices.time_axis == "span") {
            throw UsageError{
                "--wav needs --time-axis rate (a WAV file's samples lie on its rate's grid); "
                "leave --time-axis out or give rate"};
        }
        options.reading.time_axis = TimeAxis::rate;
    }
    // The display window matters only to a chart or a spectrum, which show
    // it, or where it was asked for.
    options.reading.judge_display_window = !options.png_path.empty() || !options.spectrum_csv_path.empty() ||
                                           !options.spectrum_png_path.empty() || given[2]->count() > 0 ||
                                           given[3]->count() > 0;
    return std::nullopt;
}

}  // namespace wave
