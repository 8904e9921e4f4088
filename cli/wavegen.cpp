// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/wavegen.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/platform_folder.h"
#include "cli/console.h"
#include "cli/preset.h"
#include "cli/wav_output.h"
#include "engine/csv_export.h"
#include "engine/platform.h"
#include "wave_version.h"

namespace wave {
namespace {

constexpr std::string_view usage_line =
    "Usage: wavegen [--sampling-freq HZ] [--duration S] [--use ROWS] [--frequency N=HZ ...] "
    "[--csv [PATH]] [--png PATH] (wavegen --help tells more)";

// Samples computed and written together when streaming: few enough that a
// block's arrays stay in the caches and cost few fresh pages, enough that
// each block's work dwarfs handing it on.
constexpr std::size_t stream_block_rows = 16'384;

// The run was stopped by Ctrl+C. Not a std::exception, so that it passes
// through the writers' failure handling and only cleans up on its way.
struct Interrupted {};

// The command line is wrong; the text says how.
struct UsageError {
    std::string text;
};

struct Options {
    WaveParameters parameters;
    bool csv = false;
    std::string csv_path;  // empty: the window's timestamped name; "-": standard output
    std::string png_path;
    std::string wav_path;
    WavChannels wav_channels = WavChannels::sum;
    WavFormat wav_format = WavFormat::float32;
    TimeAxis time_axis = TimeAxis::span;
    std::string save_preset;
    bool quiet = false;
};

void print_error(const std::string& text) {
    write_standard_error(text + "\n");
}

void print_message(const UserMessage& message) {
    print_error(message.title + ": " + message.text);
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

std::string help_footer() {
    return R"(
Every value is the text the window's form would hold, read the same way;
rows not named by --use are not read. Messages are the window's, on standard
error as "<title>: <text>". Exit status: 0 done, 1 refused (a message of kind
error or warning, a failed output), 2 wrong command line, 130 interrupted.

With --csv alone the samples are computed and written block by block, so any
length runs in little memory; --png builds the whole result in memory as the
window does. Without --csv or --png, a one-line summary is printed.

Examples:
  # The window's start values with row 1, written as the window's CSV:
  wavegen --use 1 --csv wave.csv

  # A 1 kHz and a 3 kHz tone at a third of the amplitude, one second at
  # 48 kHz, to standard output:
  wavegen --sampling-freq 48000 --use 1,2 --frequency 1=1000 --frequency 2=3000 \
          --amplitude 2=0.333 --csv - > tones.csv

  # All ten rows, the chart of the first 10 ms as a picture:
  wavegen --use all --graph-end 0.01 --png chart.png
)";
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
    app.add_option("--save-preset", options.save_preset, "Save the form's values, as given, to FILE")
        ->type_name("FILE");

    std::string time_axis;
    app.add_option("--time-axis", time_axis,
                   "span: N samples over the duration, both ends included (the window's axis, the default); "
                   "rate: t = k / sampling frequency (the default with --wav)")
        ->check(CLI::IsMember({"span", "rate"}))
        ->type_name("span|rate");
    CLI::Option* csv = app.add_option("--csv", options.csv_path,
                                      "Write the CSV to PATH, to standard output for -, or without PATH to "
                                      "wave_data_YYYYMMDD_HHMMSS.csv here")
                           ->expected(0, 1)
                           ->type_name("[PATH]");
    app.add_option("--png", options.png_path, "Draw the chart into a 1000 x 700 PNG image")->type_name("PATH");
    app.add_option("--wav", options.wav_path, "Write a WAV file: the sum, or each used row (see --wav-channels)")
        ->type_name("PATH");
    std::string wav_channels = "sum";
    app.add_option("--wav-channels", wav_channels, "sum: one channel; components: one channel per used row")
        ->check(CLI::IsMember({"sum", "components"}))
        ->capture_default_str();
    std::string wav_format = "float32";
    app.add_option("--wav-format", wav_format, "Sample format: float32, pcm16 or pcm24 (integers clip at +-1)")
        ->check(CLI::IsMember({"float32", "pcm16", "pcm24"}))
        ->capture_default_str();
    app.add_flag("-q,--quiet", options.quiet, "No progress on standard error");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return exit_success;
    } catch (const CLI::CallForVersion&) {
        std::printf("%s\n", std::string(project_version).c_str());
        return exit_success;
    } catch (const CLI::ParseError& error) {
        throw UsageError{error.what()};
    }

    WaveParameters& p = options.parameters;
    if (!preset.empty()) {
        if (const auto fault = load_preset(std::filesystem::path(std::u8string(preset.begin(), preset.end())), p)) {
            throw UsageError{*fault};
        }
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

    options.csv = csv->count() > 0;
    options.wav_channels = wav_channels == "components" ? WavChannels::components : WavChannels::sum;
    options.wav_format = wav_format == "pcm16"   ? WavFormat::pcm16
                         : wav_format == "pcm24" ? WavFormat::pcm24
                                                 : WavFormat::float32;
    // An audio file's samples lie on its rate's grid; the window's axis
    // would play every frequency slightly off.
    options.time_axis = time_axis == "rate" ? TimeAxis::rate : TimeAxis::span;
    if (!options.wav_path.empty()) {
        if (time_axis == "span") {
            throw UsageError{
                "--wav needs --time-axis rate (a WAV file's samples lie on its rate's grid); "
                "leave --time-axis out or give rate"};
        }
        if (!wav_output_available()) throw UsageError{"--wav: this build of wavegen writes no WAV files"};
        options.time_axis = TimeAxis::rate;
    }
    return std::nullopt;
}

// A bar with rate and time left on standard error, for runs long enough to
// want one, and only where a person watches it.
class Progress {
public:
    Progress(std::size_t total, bool wanted) : total_(total), wanted_(wanted && standard_error_is_terminal()) {}
    ~Progress() { clear(); }

    void update(std::size_t done) {
        if (!wanted_) return;
        const auto now = Clock::now();
        if (now - started_ < std::chrono::seconds(1) || now - last_drawn_ < std::chrono::milliseconds(200)) return;
        last_drawn_ = now;
        const double seconds = std::chrono::duration<double>(now - started_).count();
        const double rate = static_cast<double>(done) / seconds;
        const double fraction = total_ == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
        const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0.0;
        constexpr int width = 30;
        const int filled = static_cast<int>(fraction * width);
        std::fprintf(stderr, "\r[%s%s] %5.1f%%  %.3g samples/s  %02d:%02d left ", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), 100.0 * fraction, rate, static_cast<int>(left) / 60,
                     static_cast<int>(left) % 60);
        std::fflush(stderr);
        shown_ = true;
    }

    void clear() {
        if (!shown_) return;
        std::fprintf(stderr, "\r%*s\r", 80, "");
        std::fflush(stderr);
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::size_t total_;
    bool wanted_;
    bool shown_ = false;
    Clock::time_point started_ = Clock::now();
    Clock::time_point last_drawn_{};
};

// Streams the plan's rows to `writer`, block by block.
void stream_rows(const WavePlan& plan, CsvWriter& writer, Progress& progress) {
    stream_waves(plan, stream_block_rows,
                 [&](std::size_t begin, std::size_t rows, std::span<const double* const> columns) {
                     if (interrupted()) throw Interrupted{};
                     writer.write_rows(rows, columns);
                     progress.update(begin + rows);
                 });
}

// Writes the CSV to standard output; a failure is reported as the window
// reports a failed export.
std::optional<UserMessage> write_csv_to_standard_output(std::size_t components,
                                                        const std::function<void(CsvWriter&)>& produce) {
    try {
        CsvWriter writer(components, [](std::string_view text) { write_standard_output(text); });
        produce(writer);
        return std::nullopt;
    } catch (const std::system_error& failure) {
        return csv_export_failure("標準出力に書き込めません (" + describe_error(failure.code()) + ")。");
    }
}

// A device or a pipe named as the target (/dev/null, NUL, a named pipe) cannot be
// replaced by a file, and must not be: it is written as it is.
std::optional<UserMessage> write_csv_to_device(const std::filesystem::path& target, std::size_t components,
                                               const std::function<void(CsvWriter&)>& produce) {
    const std::u8string utf8_name = target.filename().u8string();
    const std::string name(utf8_name.begin(), utf8_name.end());
    std::ofstream device(target, std::ios::binary);
    auto failed = [&] {
        return csv_export_failure("ファイル「" + name + "」に書き込めません (" +
                                  std::generic_category().message(errno) + ")。");
    };
    if (!device) return failed();
    CsvWriter writer(components, [&](std::string_view text) {
        if (!device.write(text.data(), static_cast<std::streamsize>(text.size()))) {
            throw std::system_error(errno, std::generic_category());
        }
    });
    try {
        produce(writer);
        device.flush();
        if (!device) return failed();
    } catch (const std::system_error&) {
        return failed();
    }
    return std::nullopt;
}

std::optional<UserMessage> write_csv(const Options& options, std::size_t components,
                                     const std::function<void(CsvWriter&)>& produce) {
    if (options.csv_path == "-") return write_csv_to_standard_output(components, produce);
    const std::filesystem::path target =
        options.csv_path.empty()
            ? std::filesystem::path(csv_file_name(local_now()))
            : std::filesystem::path(std::u8string(options.csv_path.begin(), options.csv_path.end()));
    if (names_a_device(target)) return write_csv_to_device(target, components, produce);
    UserMessage message = write_csv_file(target, components, produce);
    if (message.kind == MessageKind::information) return std::nullopt;
    return message;
}

int refuse(const UserMessage& message) {
    print_message(message);
    return exit_refused;
}

void print_note(const std::string& text) {
    print_error("注意: " + text);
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

// The whole result in memory, as the window builds it: for the chart.
int run_in_memory(const Options& options, const PngRenderer& render_png) {
    GenerationOutcome outcome = generate_waves(options.parameters, {2, options.time_axis});
    if (const auto* rejection = std::get_if<Rejection>(&outcome)) return refuse(rejection->message);
    const Generation& generation = std::get<Generation>(outcome);
    const std::filesystem::path png(std::u8string(options.png_path.begin(), options.png_path.end()));
    if (const std::optional<UserMessage> failure = render_png(generation, png)) return refuse(*failure);
    if (options.csv) {
        const WaveResult& result = generation.result;
        std::vector<const double*> columns{result.time.data(), result.combined_wave.data()};
        for (const auto& wave : result.sine_waves) columns.push_back(wave.data());
        const auto failure = write_csv(options, result.sine_waves.size(),
                                       [&](CsvWriter& writer) { writer.write_rows(result.time.size(), columns); });
        if (failure) return refuse(*failure);
    }
    return exit_success;
}

int run_wav(const Options& options, const WavePlan& plan) {
    if (const auto refused = check_wav_rate(plan.sampling_freq)) return refuse(*refused);
    Progress progress(plan.samples, !options.quiet);
    const std::filesystem::path target(std::u8string(options.wav_path.begin(), options.wav_path.end()));
    const auto written = write_wav(plan, target, options.wav_channels, options.wav_format, [&](std::size_t done) {
        if (interrupted()) throw Interrupted{};
        progress.update(done);
    });
    progress.clear();
    if (const auto* failure = std::get_if<UserMessage>(&written)) return refuse(*failure);
    const WavReport& report = std::get<WavReport>(written);
    if (report.clipped > 0) {
        print_note(std::to_string(report.clipped) + " 個のサンプルが -1～1 を超えたため切り詰めました (最大の絶対値 " +
                   format_number(report.peak) + ")。振幅を下げるか、--wav-format float32 を使ってください。");
    } else if (report.peak > 1.0) {
        print_note("最大の絶対値 " + format_number(report.peak) +
                   " がフルスケール (1.0) を超えています。再生や変換で切り詰められることがあります。");
    }
    return exit_success;
}

// The one-line summary of what a run would give.
int run_summary(const Options& options, const WavePlan& plan) {
    Progress progress(plan.samples, !options.quiet);
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    stream_waves(plan, stream_block_rows,
                 [&](std::size_t begin, std::size_t rows, std::span<const double* const> columns) {
                     if (interrupted()) throw Interrupted{};
                     const auto [min, max] = std::minmax_element(columns[1], columns[1] + rows);
                     if (rows != 0) {
                         low = std::min(low, *min);
                         high = std::max(high, *max);
                     }
                     progress.update(begin + rows);
                 });
    progress.clear();
    std::string rows;
    for (const SineComponent& component : plan.components) {
        rows += (rows.empty() ? "" : ",") + std::to_string(component.row + 1);
    }
    const bool empty = plan.samples == 0;
    std::printf("samples=%zu rows=%s min=%s max=%s\n", plan.samples, rows.c_str(),
                empty ? "" : format_number(low).c_str(), empty ? "" : format_number(high).c_str());
    return exit_success;
}

int run_outputs(const Options& options, const PngRenderer& render_png) {
    if (!options.save_preset.empty()) {
        const std::filesystem::path file(std::u8string(options.save_preset.begin(), options.save_preset.end()));
        if (const auto failure = save_preset(options.parameters, file)) {
            print_error("wavegen: " + *failure);
            return exit_refused;
        }
    }
    const bool any_output = options.csv || !options.png_path.empty() || !options.wav_path.empty();
    if (!any_output && !options.save_preset.empty()) return exit_success;

    // Judged once, as the window judges the form, before any output.
    PlanOutcome planned = plan_waves(options.parameters, options.time_axis);
    if (const auto* rejection = std::get_if<Rejection>(&planned)) return refuse(rejection->message);
    const WavePlan& plan = std::get<WavePlan>(planned);
    note_aliasing(plan);

    if (!options.png_path.empty()) {
        if (const int status = run_in_memory(options, render_png); status != exit_success) return status;
    } else if (options.csv) {
        Progress progress(plan.samples, !options.quiet);
        const auto failure =
            write_csv(options, plan.components.size(), [&](CsvWriter& writer) { stream_rows(plan, writer, progress); });
        progress.clear();
        if (failure) return refuse(*failure);
    }
    if (!options.wav_path.empty()) return run_wav(options, plan);
    if (!any_output) return run_summary(options, plan);
    return exit_success;
}

}  // namespace

PngRenderer load_png_renderer() {
    const char* module_name = WAVEGEN_PNG_MODULE;
    using Entry = bool (*)(const Generation*, const char*, UserMessage*);
    // Beside the program where it was built, in its library folder where
    // it was installed.
    const std::optional<std::filesystem::path> program = program_folder();
    if (!program) return {};
    Entry entry = nullptr;
    for (const std::filesystem::path& folder : {*program, (*program / module_folder_from_program).lexically_normal()}) {
        entry = reinterpret_cast<Entry>(load_symbol(folder / module_name, "wavegen_render_png"));
        if (entry != nullptr) break;
    }
    if (entry == nullptr) return {};
    return [entry](const Generation& generation, const std::filesystem::path& file) -> std::optional<UserMessage> {
        const std::u8string path = file.u8string();
        UserMessage failure;
        if (entry(&generation, reinterpret_cast<const char*>(path.c_str()), &failure)) return failure;
        return std::nullopt;
    };
}

int run_wavegen(int argc, char** argv, const std::function<PngRenderer()>& png_renderer) {
    Options options;
    PngRenderer render_png;
    try {
        if (const std::optional<int> done = parse_options(argc, argv, options)) return *done;
        if (!options.png_path.empty()) {
            if (png_renderer) render_png = png_renderer();
            if (!render_png) throw UsageError{"--png: this build of wavegen draws no charts"};
        }
    } catch (const UsageError& error) {
        print_error("wavegen: " + error.text);
        print_error(std::string(usage_line));
        return exit_usage;
    }

    prepare_standard_output();
    catch_interrupts();
    try {
        return run_outputs(options, render_png);
    } catch (const Interrupted&) {
        // A file being written is removed on the way here; the earlier file
        // of that name, if any, stays as it was.
        print_error("wavegen: 中断しました。");
        return exit_interrupted;
    } catch (const std::bad_alloc&) {
        return refuse(generation_failure("メモリが不足しています。"));
    } catch (const std::exception& failure) {
        return refuse(generation_failure(failure.what()));
    }
}

}  // namespace wave
