// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/messages.h"
#include "cli/outputs.h"
#include "cli/wavegen.h"
#include "engine/clock.h"
#include "engine/csv_export.h"
#include "engine/files.h"
#include "engine/number_parse.h"
#include "engine/text_encoding.h"
#include "engine/worker_pool.h"
#include "wave_version.h"

namespace wave {

const std::string_view usage_line =
    "使い方: wavegen [--sampling-freq HZ] [--duration S] [--use ROWS] [--frequency N=HZ ...] "
    "[--csv [PATH]] [--png PATH] (詳しくは wavegen --help)";

// More threads than any machine runs at once gain nothing.
constexpr std::size_t max_threads = 1024;

namespace {

// The one reader of whole numbers as typed: from `low` to `high`, else the
// usage error `refusal`.
std::uint64_t whole_number_in(std::string_view text, std::uint64_t low, std::uint64_t high,
                              const std::string& refusal) {
    const std::optional<std::uint64_t> value = read_whole_number(text);
    if (!value || *value < low || *value > high) throw UsageError{refusal};
    return *value;
}

// A row number as typed: 1 to 10.
std::size_t row_index(std::string_view text, std::string_view option) {
    return static_cast<std::size_t>(whole_number_in(text, 1, row_count,
                                                    std::string(option) + " の「" + visible_value(text) +
                                                        "」は1から10までの行番号ではありません。") -
                                    1);
}

// "N=TEXT" for row N; the text may hold anything, "=" included.
void set_row_texts(const std::vector<std::string>& settings, std::string_view option,
                   std::array<std::string, row_count>& texts) {
    for (const std::string& setting : settings) {
        const auto equals = setting.find('=');
        if (equals == std::string::npos) {
            throw UsageError{std::string(option) + " の「" + visible_value(setting) +
                             "」は「行番号=値」の形ではありません。"};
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
error or warning, a failed output), 2 wrong command line, 130 interrupted,
141 the reader of standard output went away.

With --csv or --wav the samples are computed and written block by block, so
any length runs in little memory)";
    footer += charts_built ? "; --png builds the whole result in memory as the\nwindow does." : ".";
    footer += R"( Without --csv, --wav or --png, a one-line summary is printed.
Every file is written beside its target and moved over it once all of the
run's outputs are complete, or not at all; a device or pipe is written as it
is, a name of standard output (/dev/stdout, say) through it.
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

// The words of a choice joined by `separator`.
std::string joined(const std::vector<std::string>& words, std::string_view separator) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += separator;
        text += word;
    }
    return text;
}

// A choice among a few words, checked here rather than by CLI11's IsMember
// so that the refusal names the value and the words. A text handed back to
// CLI11 would come out in its own words, so the refusal leaves as a
// UsageError, which CLI11 lets pass. --help shows the words as IsMember
// did: "{float32,pcm16,pcm24}".
CLI::Validator one_of(std::string option, std::vector<std::string> words) {
    std::string listed = "{" + joined(words, ",") + "}";
    return CLI::Validator(
        [option = std::move(option), words = std::move(words)](std::string& value) -> std::string {
            if (std::find(words.begin(), words.end(), value) != words.end()) return {};
            throw UsageError{option + " の値「" + visible_value(value) + "」は " + joined(words, "、") +
                             " のどれでもありません。"};
        },
        std::move(listed));
}

std::string given_twice(std::string_view option) {
    return std::string(option) + " は1回しか指定できません。";
}

// An option of one value given a second one. CLI11 refuses that too, but
// after every value of the option is checked, and names the option only in
// its English words; this check meets the second value first. (CLI11 checks
// no empty value where none is needed: "--csv --csv" is left to it.)
CLI::Validator given_once(std::string option) {
    CLI::Validator once(
        [option = std::move(option)](std::string&) -> std::string { throw UsageError{given_twice(option)}; }, "");
    once.application_index(1);
    return once;
}

// For a parser's refusal wavegen never provokes (it asks CLI11 for no
// required, needed or excluded options, and no configuration file).
constexpr std::string_view unreadable_command_line = "コマンドラインを読み取れません。";

// What CLI11 left over: an option it does not know, or an argument no option
// took ("--use 1 --csv x.csv extra", anything after "--"). The first is
// named.
std::string unexpected_argument(const CLI::App& app) {
    for (const std::string& argument : app.remaining()) {
        // The mark that ends the options is no argument of its own.
        if (argument == "--") continue;
        const std::string shown = visible_value(argument);
        const bool known = app.get_option_no_throw(argument.substr(0, argument.find('='))) != nullptr;
        // "-5" is a number, which CLI11 takes for a value too.
        const bool option_like = argument.size() > 1 && argument[0] == '-' && (argument[1] < '0' || argument[1] > '9');
        if (option_like && !known) return "オプション「" + shown + "」はありません。";
        return "引数「" + shown + "」はどのオプションの値でもありません。";
    }
    return "引数「--」はどのオプションの値でもありません。";
}

// CLI11 stops at an option that needs a value only when the line ends
// there: it takes whatever follows as the value. So the option is the last
// argument ("--png", or "--png=" with nothing after the sign).
std::string missing_value(const CLI::App& app, int argc, char** argv) {
    if (argc > 1) {
        const std::string last = argv[argc - 1];
        if (const CLI::Option* option = app.get_option_no_throw(last.substr(0, last.find('=')))) {
            return option_name(option) + " の値が指定されていません。";
        }
    }
    return std::string(unreadable_command_line);
}

// A flag given a value that is no yes or no ("--quiet=maybe"). CLI11 takes
// "--no-sync=no" and its like, and refuses what its reading of a flag's
// value cannot read: the same reading finds the value here.
std::string refused_flag_value(const CLI::App& app) {
    for (const CLI::Option* option : app.get_options()) {
        // --help reads no value: "--help=x" is help all the same.
        if (option->get_items_expected_max() != 0 || option == app.get_help_ptr()) continue;
        for (const std::string& value : option->results()) {
            try {
                CLI::detail::to_flag_value(value);
            } catch (const std::exception&) {
                return option_name(option) + " に値「" + visible_value(value) +
                       "」は指定できません。値なしで指定してください。";
            }
        }
    }
    return std::string(unreadable_command_line);
}

// Whether the command line gives --csv an empty name ("--csv ''" or
// "--csv="): CLI11 reads both as --csv without a name, which means the
// timestamped one.
bool csv_name_empty(int argc, char** argv) {
    for (int at = 1; at < argc; ++at) {
        const std::string_view argument = argv[at];
        if (argument == "--") return false;
        if (argument == "--csv=" || (argument == "--csv" && at + 1 < argc && argv[at + 1][0] == '\0')) return true;
    }
    return false;
}

// A file name given to an option, which may not be empty.
void require_name(const CLI::Option* option, const std::string& name) {
    if (option->count() > 0 && name.empty()) throw UsageError{option_name(option) + " のファイル名が空です。"};
}

// A picture's format is the one its name says; a name that says none would
// leave a file nobody can tell the format of.
ChartFormat chart_format_of(std::string_view option, const std::string& path) {
    const std::optional<PictureFormat> format = picture_format_of(path_from_utf8(path));
    if (format == PictureFormat::png || format == PictureFormat::pdf) return *format;
    if (format == PictureFormat::svg) {
        if (svg_built) return ChartFormat::svg;
        throw UsageError{"この wavegen は SVG の画像を描けません。" + std::string(option) +
                         " には .png か .pdf のファイル名を指定してください。"};
    }
    const std::string named = std::string(option) + " のファイル名「" + visible_value(path) + "」は ";
    if (svg_built) throw UsageError{named + ".png、.svg、.pdf のどれでも終わっていません。"};
    throw UsageError{named + ".png でも .pdf でも終わっていません。"};
}

// Each output its own target: no two reach one file or one stream (the one
// would silently replace or mix into the other), and a picture, whose
// format its name tells, never goes to standard output. A file named "-"
// is still reached as "./-".
void check_outputs_apart(const Options& options) {
    struct Named {
        const char* option;
        const std::string& path;
        bool streams;  // can go to standard output
    };
    std::vector<Named> outputs;
    if (options.csv) outputs.push_back({"--csv", options.csv_path, true});
    for (const Named& output :
         {Named{"--wav", options.wav_path, true}, Named{"--spectrum-csv", options.spectrum_csv_path, true},
          Named{"--save-preset", options.save_preset, true}, Named{"--png", options.png_path, false},
          Named{"--spectrum-png", options.spectrum_png_path, false}}) {
        if (!output.path.empty()) outputs.push_back(output);
    }
    const OutputTarget standard_output = OutputTarget::to_standard_output();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Named& output = outputs[i];
        if (output.path == "-" && !output.streams) {
            throw UsageError{
                std::string(output.option) +
                " の画像は標準出力に出力できません。ファイル名を指定してください (「-」という名前のファイル"
                "は ./- と指定します)。"};
        }
        const OutputTarget target = target_of(output.path);
        for (std::size_t j = 0; j < i; ++j) {
            const Named& earlier = outputs[j];
            const OutputTarget earlier_target = target_of(earlier.path);
            if (!reach_the_same(earlier_target, target)) continue;
            if (reach_the_same(target, standard_output)) {
                throw UsageError{std::string(earlier.option) + " " + visible_value(earlier.path) + " と " +
                                 output.option + " " + visible_value(output.path) +
                                 " の両方を標準出力に出力することはできません。"};
            }
            throw UsageError{std::string(earlier.option) + " と " + output.option + " が同じファイル「" +
                             visible_value(output.path) +
                             "」を指しています。出力ごとに別のファイルを指定してください。"};
        }
    }
}

// A whole number a choice holds, read once more where it is used.
std::uint64_t whole_choice(const std::string& text, std::string_view option) {
    return whole_number_in(
        text, 0, std::numeric_limits<std::uint64_t>::max(),
        std::string(option) + " の値「" + visible_value(text) + "」は0から2^64 - 1までの整数ではありません。");
}

// The options of the form's fields and rows.
struct FormOptions {
    const WaveParameters start{};
    std::string sampling_freq = start.sampling_freq;
    std::string duration = start.duration;
    std::string graph_start = start.graph_start;
    std::string graph_end = start.graph_end;
    CLI::Option* sampling_freq_option = nullptr;
    CLI::Option* duration_option = nullptr;
    CLI::Option* graph_start_option = nullptr;
    CLI::Option* graph_end_option = nullptr;
    FormGiven given;

    void add_to(CLI::App& app) {
        sampling_freq_option =
            app.add_option("--sampling-freq", sampling_freq, "Sampling frequency in Hz")->capture_default_str();
        duration_option = app.add_option("--duration", duration, "Length in seconds")->capture_default_str();
        graph_start_option =
            app.add_option("--graph-start", graph_start, "Start of the chart's display window, seconds")
                ->capture_default_str();
        graph_end_option = app.add_option("--graph-end", graph_end, "End of the chart's display window, seconds")
                               ->capture_default_str();
        app.add_option("--use", given.uses, "Rows to use: 1 to 10, a list such as 1,3,5, or all (repeatable)")
            ->delimiter(',')
            ->type_name("ROWS");
        app.add_option("--amplitude", given.amplitudes, "Amplitude of row N (default 1.0)")->type_name("N=TEXT");
        app.add_option("--frequency", given.frequencies, "Frequency of row N in Hz (default 100 x N)")
            ->type_name("N=TEXT");
        app.add_option("--phase", given.phases, "Phase of row N in degrees (default 0.0)")->type_name("N=TEXT");
        app.add_option("--offset", given.offsets, "Constant added to row N (default 0.0)")->type_name("N=TEXT");
    }

    FormGiven read() const {
        FormGiven form = given;
        auto text = [](const CLI::Option* option, const std::string& value) {
            return option->count() > 0 ? std::optional<std::string>(value) : std::nullopt;
        };
        form.sampling_freq = text(sampling_freq_option, sampling_freq);
        form.duration = text(duration_option, duration);
        form.graph_start = text(graph_start_option, graph_start);
        form.graph_end = text(graph_end_option, graph_end);
        return form;
    }
};

// The choices a preset keeps besides the form.
struct ChoiceOptions {
    OutputChoices given;

    static std::vector<std::string> words(const char* key) {
        for (const OutputChoiceKind& kind : output_choice_kinds()) {
            if (std::string_view(kind.key) == key) return kind.words;
        }
        return {};
    }

    void add_to(CLI::App& app) {
        app.add_option("--samples", given.samples,
                       "The sample count itself, instead of sampling frequency x duration (not with --duration)")
            ->type_name("N");
        app.add_option("--wav-format", given.wav_format,
                       "Sample format: float32 (the default), pcm16 or pcm24 (integers rounded to the nearest "
                       "step, clipped at +-1)")
            ->check(one_of("--wav-format", words("wav_format")));
        app.add_option("--wav-channels", given.wav_channels,
                       "sum: one channel (the default); components: one channel per used row")
            ->check(one_of("--wav-channels", words("wav_channels")));
        app.add_option("--time-axis", given.time_axis,
                       "span: N samples over the duration, both ends included (the window's axis, the default); "
                       "rate: t = k / sampling frequency (the default with --wav)")
            ->check(one_of("--time-axis", words("time_axis")));
        app.add_option("--dither", given.dither,
                       "none (the default) or tpdf: triangular dither of +-1 step before integer WAV samples are "
                       "rounded")
            ->check(one_of("--dither", words("dither")));
        app.add_option("--seed", given.seed,
                       "The dither's seed, a whole number (default 1: the same command gives the same file)")
            ->type_name("N");
    }

    // The choices as given; a number given must be a whole number.
    OutputChoices read(const CLI::App& app) const {
        for (const OutputChoiceKind& kind : output_choice_kinds()) {
            if (!kind.words.empty() || app.get_option(kind.option)->count() == 0) continue;
            whole_choice(given.*kind.text, kind.option);
        }
        return given;
    }
};

// The outputs and their files.
struct OutputOptions {
    OutputsGiven given;
    CLI::Option* csv = nullptr;
    CLI::Option* png = nullptr;
    CLI::Option* spectrum_csv = nullptr;
    CLI::Option* spectrum_png = nullptr;
    CLI::Option* wav = nullptr;
    CLI::Option* save_preset = nullptr;

    void add_save_preset_to(CLI::App& app) {
        save_preset = app.add_option("--save-preset", given.save_preset,
                                     "Save the form's values, as given, to FILE, or to standard output for -")
                          ->type_name("FILE");
    }

    void add_to(CLI::App& app) {
        csv = app.add_option("--csv", given.csv_path,
                             "Write the CSV to PATH, to standard output for -, or without PATH to "
                             "wave_data_YYYYMMDD_HHMMSS.csv here")
                  ->expected(0, 1)
                  ->type_name("[PATH]");
        png = app.add_option("--png", given.png_path,
                             "Draw the chart into a 1000 x 700 image: PATH ending in " + std::string(picture_suffixes))
                  ->type_name("PATH");
        // Still understood where it cannot be done, to say so.
        if (!charts_built) png->group("");
        spectrum_csv = app.add_option("--spectrum-csv", given.spectrum_csv_path,
                                      "Write the amplitude spectrum of the display window's samples to PATH as CSV, "
                                      "or to standard output for -")
                           ->type_name("PATH");
        spectrum_png = app.add_option("--spectrum-png", given.spectrum_png_path,
                                      "Draw the window's spectrum view into a 1000 x 700 image: PATH ending in " +
                                          std::string(picture_suffixes))
                           ->type_name("PATH");
        if (!spectra_built) spectrum_csv->group("");
        if (!spectra_built || !charts_built) spectrum_png->group("");
        wav = app.add_option("--wav", given.wav_path,
                             "Write a WAV file to PATH, or to standard output for -: the sum, or each used "
                             "row (see --wav-channels)")
                  ->type_name("PATH");
    }

    OutputsGiven read() const {
        require_name(save_preset, given.save_preset);
        require_name(png, given.png_path);
        require_name(wav, given.wav_path);
        require_name(spectrum_csv, given.spectrum_csv_path);
        require_name(spectrum_png, given.spectrum_png_path);
        for (const CLI::Option* spectrum : {spectrum_csv, spectrum_png}) {
            if (!spectra_built && spectrum->count() > 0) {
                throw UsageError{"この wavegen はスペクトルを計算できないため、" + option_name(spectrum) +
                                 " は使えません。"};
            }
        }
        OutputsGiven outputs = given;
        outputs.csv = csv->count() > 0;
        return outputs;
    }
};

// How the run goes: the preset it starts from, threads, flushing, progress.
struct RunOptions {
    std::string preset;
    std::string threads;
    bool no_sync = false;
    bool quiet = false;
    CLI::Option* preset_option = nullptr;
    CLI::Option* threads_option = nullptr;

    void add_preset_to(CLI::App& app) {
        preset_option =
            app.add_option("--preset", preset, "Start from the form's values saved in FILE (see --save-preset)")
                ->type_name("FILE");
    }

    void add_to(CLI::App& app) {
        threads_option = app.add_option("--threads", threads,
                                        "Threads for the work, 1 to " + std::to_string(max_threads) +
                                            " (default: as many as this machine runs at once); the output is the "
                                            "same whatever the count")
                             ->type_name("N");
        app.add_flag("--no-sync", no_sync,
                     "Replace files without flushing them to the disk first: faster on scratch disks, but a crash "
                     "may leave an empty or earlier file");
        app.add_flag("-q,--quiet", quiet, "No progress on standard error");
    }

    void read_into(CommandLine& line) const {
        if (threads_option->count() > 0) {
            line.threads = static_cast<std::size_t>(whole_number_in(threads, 1, max_threads,
                                                                    "--threads の値「" + visible_value(threads) +
                                                                        "」は1から" + std::to_string(max_threads) +
                                                                        "までの整数ではありません。"));
        }
        require_name(preset_option, preset);
        if (preset_option->count() > 0) line.preset = preset;
        line.no_sync = no_sync;
        line.quiet = quiet;
    }
};

// The form's texts given over those of `parameters`.
void apply_form(const FormGiven& form, WaveParameters& parameters) {
    const std::pair<const std::optional<std::string>*, std::string*> fields[] = {
        {&form.sampling_freq, &parameters.sampling_freq},
        {&form.duration, &parameters.duration},
        {&form.graph_start, &parameters.graph_start},
        {&form.graph_end, &parameters.graph_end},
    };
    for (const auto& [given, field] : fields) {
        if (*given) *field = **given;
    }
    set_used_rows(form.uses, parameters.sine_vars);
    set_row_texts(form.amplitudes, "--amplitude", parameters.amplitude_vars);
    set_row_texts(form.frequencies, "--frequency", parameters.frequency_vars);
    set_row_texts(form.phases, "--phase", parameters.phase_vars);
    set_row_texts(form.offsets, "--offset", parameters.offset_vars);
}

// The WAV file's form from the choices.
WavOptions wav_options_from(const OutputChoices& choices) {
    WavOptions wav = wav_options_of(choices);
    // A seed beyond what the file can be made with is the command line's fault.
    if (!choices.seed.empty()) wav.seed = whole_choice(choices.seed, "--seed");
    return wav;
}

// Dither is added to integer samples before they are rounded; a float
// sample is never rounded to a step, so a dither asked for with float32
// would be taken and do nothing. Judged only where a WAV file is written,
// as the choices are used only there: a preset may keep a dither for a
// format the command line gives later, and a CSV run ignores both.
void check_dither(const Options& options, const CommandLine& given) {
    if (options.wav_path.empty() || !options.wav.tpdf_dither || options.wav.format != WavFormat::float32) return;
    const std::string from =
        given.choices.dither.empty() && given.preset ? "プリセット「" + visible_value(*given.preset) + "」の " : "";
    throw UsageError{from + "--dither tpdf は整数形式のサンプル (--wav-format pcm16 または pcm24) にだけ使えます。"};
}

// How the form is read for the outputs asked for.
FormReading reading_for(const Options& options, const FormGiven& form) {
    FormReading reading;
    if (!options.choices.samples.empty()) reading.samples = whole_choice(options.choices.samples, "--samples");
    // An audio file's samples lie on its rate's grid; the window's axis
    // would play every frequency slightly off.
    reading.time_axis = options.choices.time_axis == "rate" ? TimeAxis::rate : TimeAxis::span;
    if (!options.wav_path.empty()) {
        if (options.choices.time_axis == "span") {
            throw UsageError{
                "--wav には --time-axis rate が必要です (WAV ファイルのサンプルはサンプリング周波数の刻みに"
                "並びます)。--time-axis を省くか rate を指定してください。"};
        }
        reading.time_axis = TimeAxis::rate;
    }
    // The display window matters only to a chart or a spectrum, which show
    // it, or where it was asked for.
    reading.judge_display_window = !options.png_path.empty() || !options.spectrum_csv_path.empty() ||
                                   !options.spectrum_png_path.empty() || form.graph_start.has_value() ||
                                   form.graph_end.has_value();
    return reading;
}

}  // namespace

CommandLine read_command_line(int argc, char** argv) {
    CLI::App app("wavegen: the sum of up to ten sine waves, sampled, as CSV, WAV, a chart or a summary.", "wavegen");
    app.set_version_flag("--version", std::string(project_version), "Print the program's version and exit");
    app.footer(help_footer());
    app.get_formatter()->column_width(34);

    // Added in the order --help lists them.
    RunOptions run;
    FormOptions form;
    OutputOptions outputs;
    ChoiceOptions choices;
    run.add_preset_to(app);
    form.add_to(app);
    outputs.add_save_preset_to(app);
    choices.add_to(app);
    outputs.add_to(app);
    run.add_to(app);
    for (CLI::Option* option : app.get_options()) {
        if (option->get_items_expected_max() == 1) option->check(given_once(option_name(option)));
    }

    // Options are GNU's alone, on Windows too, where CLI11 would take a
    // leading "/" for an option: "/tmp/x.csv" and "C:/x.csv" are files, as
    // users of Git Bash, MSYS2 and wine type them.
    app.allow_windows_style_options(false);

    // CLI11's refusals are told by their type, never by their words, which
    // are English and no interface: the option and the value come from the
    // parser's state and the command line.
    CommandLine line;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        line.reply = app.help();
        return line;
    } catch (const CLI::CallForVersion&) {
        line.reply = std::string(project_version) + "\n";
        return line;
    } catch (const CLI::ExtrasError&) {
        throw UsageError{unexpected_argument(app)};
    } catch (const CLI::ArgumentMismatch&) {
        // An option without its value, or the one repetition left to CLI11:
        // --csv twice without names (said as that even where the line also
        // ends without a value, the other fault of such a line).
        if (outputs.csv->count() > 1) throw UsageError{given_twice("--csv")};
        throw UsageError{missing_value(app, argc, argv)};
    } catch (const CLI::ConversionError&) {
        throw UsageError{refused_flag_value(app)};
    } catch (const CLI::ParseError&) {
        throw UsageError{std::string(unreadable_command_line)};
    }
    run.read_into(line);
    if (csv_name_empty(argc, argv)) throw UsageError{"--csv のファイル名が空です。"};
    line.outputs = outputs.read();
    line.form = form.read();
    line.choices = choices.read(app);
    return line;
}

Options resolve_options(const CommandLine& given, WaveParameters parameters, OutputChoices choices) {
    Options options;
    options.quiet = given.quiet;
    // The command line's choices replace the preset's.
    for (const OutputChoiceKind& kind : output_choice_kinds()) {
        if (!(given.choices.*kind.text).empty()) choices.*kind.text = given.choices.*kind.text;
    }
    // The length is a duration or a count of samples, never both.
    if (given.form.duration) {
        if (!given.choices.samples.empty()) throw UsageError{"--samples と --duration は同時に指定できません。"};
        choices.samples.clear();
    }
    apply_form(given.form, parameters);
    options.parameters = std::move(parameters);
    options.choices = std::move(choices);

    const OutputsGiven& outputs = given.outputs;
    options.csv = outputs.csv;
    // Named at the start of the run, so that no other output may take the
    // name too.
    options.csv_path = outputs.csv && outputs.csv_path.empty() ? csv_file_name(local_now()) : outputs.csv_path;
    options.png_path = outputs.png_path;
    options.spectrum_csv_path = outputs.spectrum_csv_path;
    options.spectrum_png_path = outputs.spectrum_png_path;
    options.wav_path = outputs.wav_path;
    options.save_preset = outputs.save_preset;
    // A preset keeps every text exactly, or is not saved.
    if (!options.save_preset.empty()) {
        if (const auto unsavable = find_unsavable_text(options.parameters)) {
            throw UsageError{option_of(unsavable->field) + " のテキストは" + unsavable->reason +
                             "ため、--save-preset では保存できません。"};
        }
    }
    check_outputs_apart(options);
    options.wav = wav_options_from(options.choices);
    check_dither(options, given);
    if (!options.png_path.empty()) options.chart_format = chart_format_of("--png", options.png_path);
    if (!options.spectrum_png_path.empty()) {
        options.spectrum_format = chart_format_of("--spectrum-png", options.spectrum_png_path);
    }
    options.reading = reading_for(options, given.form);
    return options;
}

}  // namespace wave
