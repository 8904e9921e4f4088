// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/wavegen.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/console.h"
#include "cli/preset.h"
#include "cli/terminal_progress.h"
#include "cli/wav_output.h"
#include "engine/clock.h"
#include "engine/csv_export.h"
#include "engine/files.h"
#include "engine/text_encoding.h"
#include "engine/worker_pool.h"
#include "settings/platform_folder.h"
#if defined(WAVEGEN_SPECTRUM)
#include "spectrum/amplitude_spectrum.h"
#include "spectrum/spectrum_csv.h"
#endif
#include "wave_version.h"

namespace wave {
namespace {

constexpr std::string_view usage_line =
    "Usage: wavegen [--sampling-freq HZ] [--duration S] [--use ROWS] [--frequency N=HZ ...] "
    "[--csv [PATH]] [--png PATH] (wavegen --help tells more)";

// More threads than any machine runs at once gain nothing.
constexpr std::size_t max_threads = 1024;

// Samples computed and written together when streaming: few enough that a
// block's arrays stay in the caches and cost few fresh pages, enough that
// each block's work dwarfs handing it on.
constexpr std::size_t stream_block_rows = 16'384;

// The run was stopped by Ctrl+C. Not a std::exception, so that it passes
// through every failure handler and only cleans up on its way.
struct Interrupted {};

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
};

// A failed write to standard error changes a successful run's status: the
// run's report did not reach the user.
bool standard_error_failed = false;

void print_error(const std::string& text) {
    if (!write_standard_error(text + "\n")) standard_error_failed = true;
}

void print_message(const UserMessage& message) {
    print_error(message.title + ": " + message.text);
}

// Text for standard output, its lines ending as the platform's text files'
// lines do.
void print_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += text_line_end;
        } else {
            out += c;
        }
    }
    write_standard_output(out);
}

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
    if (suffix == ".svg") return ChartFormat::svg;
    if (suffix == ".pdf") return ChartFormat::pdf;
    throw UsageError{std::string(option) + ": \"" + path + "\" ends in neither .png, .svg nor .pdf"};
}

// Reads the command line into `options`; returns an exit status when the
// program is done already (help, version), nothing otherwise.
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
        app.add_option("--save-preset", options.save_preset, "Save the form's values, as given, to FILE")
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
    CLI::Option* png = app.add_option("--png", options.png_path,
                                      "Draw the chart into a 1000 x 700 image: PATH ending in .png, .svg or .pdf")
                           ->type_name("PATH");
    // Still understood where it cannot be done, to say so.
    if (!charts_built) png->group("");
    CLI::Option* spectrum_csv =
        app.add_option("--spectrum-csv", options.spectrum_csv_path,
                       "Write the amplitude spectrum of the display window's samples to PATH as CSV")
            ->type_name("PATH");
    CLI::Option* spectrum_png =
        app.add_option("--spectrum-png", options.spectrum_png_path,
                       "Draw the window's spectrum view into a 1000 x 700 image: PATH ending in .png, .svg or .pdf")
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
    if (options.csv && options.csv_path == "-" && options.wav_path == "-") {
        throw UsageError{"--csv - and --wav - cannot both go to standard output"};
    }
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

int refuse(const UserMessage& message) {
    print_message(message);
    return exit_refused;
}

void print_note(const std::string& text) {
    print_error("注意: " + text);
}

UserMessage failure_message(const char* action, const std::string& description) {
    return {MessageKind::error, error_title, std::string(action) + "中にエラーが発生しました: " + description};
}

// A failed output ends the run with its message; a stop ends it as interrupted.
std::optional<int> refused_output(const WriteOutcome& outcome, const char* action) {
    if (std::holds_alternative<Cancelled>(outcome)) throw Interrupted{};
    if (const auto* failure = std::get_if<WriteFailure>(&outcome)) {
        return refuse(failure_message(action, failure->description));
    }
    return std::nullopt;
}

OutputTarget csv_target(const Options& options) {
    if (options.csv_path == "-") return OutputTarget::to_standard_output();
    return OutputTarget::file(options.csv_path.empty() ? std::filesystem::path(csv_file_name(local_now()))
                                                       : path_from_utf8(options.csv_path));
}

// Notes that change no output: rows at or above half the sampling frequency
// cannot be told apart from lower frequencies once sampled.
void note_aliasing(const WavePlan& plan) {
    for (const SineComponent& component : plan.components) {
        if (std::fabs(component.frequency) >= plan.sampling_freq / 2) {
            print_note("正弦波" + std::to_string(component.row + 1) + "の周波数 " + format_number(component.frequency) +
                       " Hz はサンプリング周波数の半分 (" + format_number(plan.sampling_freq / 2) + " Hz) 以上です。");
        }
    }
}

// A note where the product of sampling frequency and duration falls just
// short of a whole number through rounding (96000 x 2.01 is
// 192959.99999999997): the count is its truncation, as in the window, and
// --samples gives the other.
void note_count_just_below_whole(const WavePlan& plan) {
    const double product = plan.sampling_freq * plan.duration;
    const double next = std::floor(product) + 1.0;
    if (product == std::floor(product) || next - product > 1e-9 * next) return;
    const std::string next_count = std::to_string(plan.samples + 1);
    print_note("サンプル数はサンプリング周波数 × 出力秒数 (" + format_number(product) + ") を切り捨てた " +
               std::to_string(plan.samples) + " です。" + next_count + " 個にするには --samples " + next_count +
               " を使ってください。");
}

// A view of the window's chart of `generation` drawn into the picture at `path`.
int draw_chart(const ChartRenderer& render_chart, const Generation& generation, ChartKind kind, ChartFormat format,
               const std::string& path, TerminalProgress& progress) {
    ChartImage image = render_chart(generation, kind, format, &progress);
    if (std::holds_alternative<Cancelled>(image)) throw Interrupted{};
    if (const auto* failure = std::get_if<UserMessage>(&image)) return refuse(*failure);
    const std::string& bytes = std::get<std::string>(image);
    if (auto status =
            refused_output(write_output(OutputTarget::file(path_from_utf8(path)), bytes, &progress), "画像保存")) {
        return *status;
    }
    return exit_success;
}

// The display window's amplitude spectrum, as CSV and as the window's
// spectrum view.
int run_spectrum(const Options& options, const Generation& generation, const ChartRenderer& render_chart,
                 TerminalProgress& progress) {
#if defined(WAVEGEN_SPECTRUM)
    if (!options.spectrum_csv_path.empty()) {
        const WaveResult& result = generation.result;
        const Spectrum spectrum = display_window_spectrum(result.time, result.combined_wave, generation.window.start,
                                                          generation.window.end, &progress);
        if (auto status = refused_output(
                write_spectrum_csv(OutputTarget::file(path_from_utf8(options.spectrum_csv_path)), spectrum, &progress),
                "CSV出力")) {
            return *status;
        }
    }
    if (!options.spectrum_png_path.empty()) {
        return draw_chart(render_chart, generation, ChartKind::spectrum, options.spectrum_format,
                          options.spectrum_png_path, progress);
    }
#else
    // The options are refused on the command line in such a build.
    (void)options, (void)generation, (void)render_chart, (void)progress;
#endif
    return exit_success;
}

// The whole result in memory, as the window builds it: for the chart and the
// spectrum.
int run_in_memory(const Options& options, const ChartRenderer& render_chart, TerminalProgress& progress) {
    GenerateOptions generate;
    generate.time_axis = options.reading.time_axis;
    generate.samples = options.reading.samples;
    generate.judge_display_window = options.reading.judge_display_window;
    generate.progress = &progress;
    GenerationAttempt outcome = generate_waves(options.parameters, generate);
    if (std::holds_alternative<Cancelled>(outcome)) throw Interrupted{};
    if (const auto* rejection = std::get_if<Rejection>(&outcome)) return refuse(rejection->message);
    const Generation& generation = std::get<Generation>(outcome);

    if (!options.png_path.empty()) {
        if (const int status =
                draw_chart(render_chart, generation, ChartKind::time, options.chart_format, options.png_path, progress);
            status != exit_success) {
            return status;
        }
    }
    if (const int status = run_spectrum(options, generation, render_chart, progress); status != exit_success) {
        return status;
    }

    if (options.csv) {
        const WaveResult& result = generation.result;
        std::vector<const double*> columns{result.time.data(), result.combined_wave.data()};
        for (const auto& wave : result.sine_waves) columns.push_back(wave.data());
        const WriteOutcome written = write_csv(
            csv_target(options), result.sine_waves.size(),
            [&](CsvWriter& writer) {
                // Slices of rows, with a stop check between them.
                for (std::size_t begin = 0; begin < result.time.size(); begin += stream_block_rows) {
                    if (progress.stop_requested()) throw Cancelled{};
                    const std::size_t rows = std::min(stream_block_rows, result.time.size() - begin);
                    std::vector<const double*> slice;
                    for (const double* column : columns) slice.push_back(column + begin);
                    writer.write_rows(rows, slice);
                }
            },
            &progress);
        if (auto status = refused_output(written, "CSV出力")) return *status;
    }
    return exit_success;
}

int run_wav(const Options& options, const WavePlan& plan, TerminalProgress& progress) {
    if (const auto refused = check_wav_rate(plan.sampling_freq)) return refuse(*refused);
    const OutputTarget target = options.wav_path == "-" ? OutputTarget::to_standard_output()
                                                        : OutputTarget::file(path_from_utf8(options.wav_path));
    WavOutcome written = write_wav(plan, target, options.wav, &progress);
    progress.clear();
    if (std::holds_alternative<Cancelled>(written)) throw Interrupted{};
    if (const auto* failure = std::get_if<UserMessage>(&written)) return refuse(*failure);
    const WavReport& report = std::get<WavReport>(written);
    const std::string peak = format_number(report.peak);
    const std::string advice = "振幅を下げるか、--wav-format float32 を使ってください。";
    if (report.not_a_number > 0) {
        std::string text = std::to_string(report.clipped + report.not_a_number) + " 個のサンプルを切り詰めました: ";
        if (report.clipped > 0) text += std::to_string(report.clipped) + " 個は -1～1 を超え、";
        text += std::to_string(report.not_a_number) + " 個は数値でないため 0 にしました (数値の最大の絶対値 " + peak +
                ")。" + advice;
        print_note(text);
    } else if (report.clipped > 0) {
        print_note(std::to_string(report.clipped) + " 個のサンプルが -1～1 を超えたため切り詰めました (最大の絶対値 " +
                   peak + ")。" + advice);
    } else if (report.peak > 1.0) {
        print_note("最大の絶対値 " + peak +
                   " がフルスケール (1.0) を超えています。再生や変換で切り詰められることがあります。");
    }
    return exit_success;
}

// The one-line summary of what a run would give: the range of the samples
// that are numbers, and how many are not (or are infinite), when any are.
int run_summary(const Options& options, const WavePlan& plan) {
    TerminalProgress progress(!options.quiet);
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    std::uint64_t not_a_number = 0;
    std::uint64_t infinite = 0;
    stream_waves(
        plan, stream_block_rows,
        [&](std::size_t, std::size_t rows, std::span<const double* const> columns) {
            for (const double* value = columns[1]; value != columns[1] + rows; ++value) {
                if (std::isnan(*value)) {
                    ++not_a_number;
                } else if (std::isinf(*value)) {
                    ++infinite;
                } else {
                    low = std::min(low, *value);
                    high = std::max(high, *value);
                }
            }
        },
        &progress);
    progress.clear();
    std::string rows;
    for (const SineComponent& component : plan.components) {
        rows += (rows.empty() ? "" : ",") + std::to_string(component.row + 1);
    }
    const bool any_finite = low <= high;
    std::string line = "samples=" + std::to_string(plan.samples) + " rows=" + rows +
                       " min=" + (any_finite ? format_number(low) : "") +
                       " max=" + (any_finite ? format_number(high) : "");
    if (not_a_number > 0) line += " nan=" + std::to_string(not_a_number);
    if (infinite > 0) line += " inf=" + std::to_string(infinite);
    print_text(line + "\n");
    return exit_success;
}

int run_outputs(const Options& options, const ChartRenderer& render_chart) {
    TerminalProgress progress(!options.quiet);
    if (!options.save_preset.empty()) {
        if (auto status = refused_output(
                save_preset(options.parameters, options.choices, path_from_utf8(options.save_preset), &progress),
                "プリセット保存")) {
            return *status;
        }
    }
    const bool spectrum = !options.spectrum_csv_path.empty() || !options.spectrum_png_path.empty();
    const bool any_output = options.csv || !options.png_path.empty() || !options.wav_path.empty() || spectrum;
    if (!any_output && !options.save_preset.empty()) return exit_success;

    // Judged once, as the window judges the form, before any output.
    PlanOutcome planned = plan_waves(options.parameters, options.reading);
    if (const auto* rejection = std::get_if<Rejection>(&planned)) return refuse(rejection->message);
    const WavePlan& plan = std::get<WavePlan>(planned);
    note_aliasing(plan);
    if (!options.reading.samples) note_count_just_below_whole(plan);

    if (!options.png_path.empty() || spectrum) {
        if (const int status = run_in_memory(options, render_chart, progress); status != exit_success) return status;
    } else if (options.csv) {
        const WriteOutcome written = write_csv(
            csv_target(options), plan.components.size(),
            [&](CsvWriter& writer) {
                stream_waves(
                    plan, stream_block_rows,
                    [&](std::size_t, std::size_t rows, std::span<const double* const> columns) {
                        writer.write_rows(rows, columns);
                    },
                    &progress);
            },
            &progress);
        progress.clear();
        if (auto status = refused_output(written, "CSV出力")) return *status;
    }
    if (!options.wav_path.empty()) return run_wav(options, plan, progress);
    if (!any_output) return run_summary(options, plan);
    return exit_success;
}

}  // namespace

ChartRenderer load_chart_renderer() {
    const char* module_name = WAVEGEN_PNG_MODULE;
    using Entry = int (*)(const Generation*, int, int, Progress*, std::string*, UserMessage*);
    // Beside the program where it was built, in its library folder where
    // it was installed.
    const std::optional<std::filesystem::path> program = program_folder();
    if (!program) return {};
    Entry entry = nullptr;
    for (const std::filesystem::path& folder : {*program, (*program / module_folder_from_program).lexically_normal()}) {
        entry = reinterpret_cast<Entry>(load_symbol(folder / module_name, "wavegen_render_chart"));
        if (entry != nullptr) break;
    }
    if (entry == nullptr) return {};
    return [entry](const Generation& generation, ChartKind kind, ChartFormat format, Progress* progress) -> ChartImage {
        std::string bytes;
        UserMessage failure;
        switch (entry(&generation, static_cast<int>(kind), static_cast<int>(format), progress, &bytes, &failure)) {
            case 0:
                return bytes;
            case 1:
                return failure;
            default:
                return Cancelled{};
        }
    };
}

int run_wavegen(int argc, char** argv, const std::function<ChartRenderer()>& chart_renderer) {
    // Before anything is written: a size limit or a closed pipe is a failed
    // write with a message, a stream the program was started without is
    // never mistaken for a file it opens.
    treat_write_signals_as_failures();
    guard_standard_streams();
    prepare_standard_output();
    // From the start: a Ctrl+C while the chart module loads is seen at the
    // first check.
    catch_interrupts();

    Options options;
    ChartRenderer render_chart;
    try {
        if (const std::optional<int> done = parse_options(argc, argv, options)) return *done;
        if (!options.png_path.empty() || !options.spectrum_png_path.empty()) {
            if (chart_renderer) render_chart = chart_renderer();
            if (!render_chart) {
                throw UsageError{std::string(options.png_path.empty() ? "--spectrum-png" : "--png") +
                                 ": this build of wavegen draws no charts"};
            }
        }
    } catch (const UsageError& error) {
        print_error("wavegen: " + error.text);
        print_error(std::string(usage_line));
        return exit_usage;
    } catch (const std::system_error& failure) {
        // --help or --version could not be written.
        return refuse({MessageKind::error, error_title,
                       OutputTarget::to_standard_output().subject() + "に書き込めません (" +
                           describe_error(failure.code()) + ")。"});
    }

    int status = exit_success;
    try {
        status = run_outputs(options, render_chart);
    } catch (const Interrupted&) {
        // Every file being written is removed on the way here; the earlier
        // file of that name, if any, stays as it was.
        print_error("wavegen: 中断しました。");
        return exit_interrupted;
    } catch (const Cancelled&) {
        print_error("wavegen: 中断しました。");
        return exit_interrupted;
    } catch (const std::system_error& failure) {
        // The summary could not be written to standard output.
        return refuse({MessageKind::error, error_title,
                       OutputTarget::to_standard_output().subject() + "に書き込めません (" +
                           describe_error(failure.code()) + ")。"});
    } catch (const std::bad_alloc&) {
        return refuse(generation_failure("メモリが不足しています。"));
    } catch (const std::exception& failure) {
        return refuse(generation_failure(failure.what()));
    }
    if (status == exit_success && standard_error_failed) return exit_refused;
    return status;
}

}  // namespace wave
