// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/run_modes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/outputs.h"
#include "cli/terminal_progress.h"
#include "cli/wav_output.h"
#include "engine/csv_export.h"
#include "engine/files.h"
#include "engine/text_encoding.h"
#if defined(WAVEGEN_SPECTRUM)
#include "spectrum/amplitude_spectrum.h"
#include "spectrum/spectrum_csv.h"
#include "spectrum/spectrum_peaks.h"
#endif

namespace wave {
namespace {

// Samples computed and written together: few enough that a block's arrays
// stay in the caches and cost few fresh pages, enough that each block's
// work dwarfs handing it on.
constexpr std::size_t block_rows = 16'384;

// The facts of a form read, for the notes: the plan of a streamed run, or
// the generation of one in memory.
struct SamplingFacts {
    double sampling_freq = 0.0;
    double duration = 0.0;
    std::size_t samples = 0;
    const std::vector<SineComponent>* components = nullptr;
};

// Notes that change no output. Rows at or above half the sampling
// frequency cannot be told apart from lower frequencies once sampled; a
// product of sampling frequency and duration just short of a whole number
// through rounding (96000 x 2.01 is 192959.99999999997) gives its
// truncation as the count, as in the window, and --samples gives the other.
void note_the_form(const SamplingFacts& form, bool count_given) {
    for (const SineComponent& component : *form.components) {
        if (std::fabs(component.frequency) >= form.sampling_freq / 2) {
            say_note("正弦波" + std::to_string(component.row + 1) + "の周波数 " + format_number(component.frequency) +
                     " Hz はサンプリング周波数の半分 (" + format_number(form.sampling_freq / 2) + " Hz) 以上です。");
        }
    }
    if (count_given) return;
    const double product = form.sampling_freq * form.duration;
    const double next = std::floor(product) + 1.0;
    if (product == std::floor(product) || next - product > 1e-9 * next) return;
    const std::string next_count = std::to_string(form.samples + 1);
    say_note("サンプル数はサンプリング周波数 × 出力秒数 (" + format_number(product) + ") を切り捨てた " +
             std::to_string(form.samples) + " です。" + next_count + " 個にするには --samples " + next_count +
             " を使ってください。");
}

// What a WAV file's samples held, where it matters for playing it.
void note_the_wav(const WavReport& report) {
    const std::string peak = format_number(report.peak);
    const std::string advice = "振幅を下げるか、--wav-format float32 を使ってください。";
    if (report.not_a_number > 0) {
        std::string text = std::to_string(report.clipped + report.not_a_number) + " 個のサンプルを切り詰めました: ";
        if (report.clipped > 0) text += std::to_string(report.clipped) + " 個は整数形式で表せる範囲を超え、";
        text += std::to_string(report.not_a_number) + " 個は数値でないため 0 にしました (数値の最大の絶対値 " + peak +
                ")。" + advice;
        say_note(text);
    } else if (report.clipped > 0) {
        say_note(std::to_string(report.clipped) +
                 " 個のサンプルが整数形式で表せる範囲を超えたため切り詰めました (最大の絶対値 " + peak + ")。" +
                 advice);
    } else if (report.peak > 1.0) {
        say_note("最大の絶対値 " + peak +
                 " がフルスケール (1.0) を超えています。再生や変換で切り詰められることがあります。");
    }
}

// A view of the window's chart of `generation` drawn into the picture at `path`.
int draw_chart(const ChartRenderer& render_chart, const Generation& generation, ChartKind kind, ChartFormat format,
               const std::string& path, TerminalProgress& progress) {
    ChartImage image = render_chart(generation, kind, format, &progress);
    if (std::holds_alternative<Cancelled>(image)) throw Cancelled{};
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
    if (!options.spectrum_csv_path.empty() || !options.spectrum_png_path.empty()) {
        // What the spectrum cannot tell, as the spectrum view says it.
        const WindowSamples window =
            display_window_samples(generation.result.time, generation.window.start, generation.window.end);
        for (const std::string& note : spectrum_notes(window.count, window.sampling_freq, generation.components)) {
            say_note(note);
        }
    }
    if (!options.spectrum_csv_path.empty()) {
        const WaveResult& result = generation.result;
        const Spectrum spectrum = display_window_spectrum(result.time, result.combined_wave, generation.window.start,
                                                          generation.window.end, &progress);
        if (auto status = refused_output(write_spectrum_csv(target_of(options.spectrum_csv_path), spectrum, &progress),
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

// Where the CSV's and the WAV file's samples come from: a plan streamed
// block by block, or a result in memory walked the same way.
struct SampleSource {
    std::function<void(const BlockConsumer&)> blocks;
    std::uint64_t rows = 0;
    std::size_t components = 0;
    double sampling_freq = 0.0;
};

// The CSV and the WAV file from one pass over the samples: each block is
// handed to both. An output that fails is dropped, the others go on.
int write_sample_outputs(const Options& options, const SampleSource& source, TerminalProgress& progress) {
    std::optional<UserMessage> wav_refused;
    const bool want_wav = !options.wav_path.empty();
    if (want_wav) wav_refused = check_wav_rate(source.sampling_freq);

    OutputFanOut outputs(&progress);
    std::optional<CsvWriter> csv;
    std::optional<WavWriter> wav;
    std::size_t csv_index = 0;
    std::size_t wav_index = 0;
    if (options.csv) {
        csv_index = outputs.add(csv_target(options), "CSV出力");
        outputs.run(csv_index, [&] {
            csv.emplace(source.components, [&](std::string_view text) { outputs.write(csv_index, text); });
        });
    }
    if (want_wav && !wav_refused) {
        wav_index = outputs.add(target_of(options.wav_path), "WAV出力");
        outputs.run(wav_index, [&] {
            wav.emplace(options.wav, source.rows, wav_channel_count(options.wav, source.components),
                        static_cast<std::uint32_t>(source.sampling_freq),
                        [&](std::string_view bytes) { outputs.write(wav_index, bytes); });
        });
    }
    // Where every output has failed there is nothing left to make.
    struct NothingLeft {};
    try {
        source.blocks([&](std::size_t, std::size_t rows, std::span<const double* const> columns) {
            if (!outputs.any_live()) throw NothingLeft{};
            if (csv) outputs.run(csv_index, [&] { csv->write_rows(rows, columns); });
            if (wav) outputs.run(wav_index, [&] { wav->write_frames(rows, columns); });
        });
    } catch (const NothingLeft&) {
    }
    int status = outputs.finish();
    if (wav && outputs.live(wav_index)) note_the_wav(wav->report());
    if (wav_refused) status = refuse(*wav_refused);
    return status;
}

// The whole result in memory, as the window builds it: for the chart and the
// spectrum, and every other output asked for from the same samples.
int run_in_memory(const Options& options, const ChartRenderer& render_chart, TerminalProgress& progress) {
    GenerateOptions generate;
    generate.time_axis = options.reading.time_axis;
    generate.samples = options.reading.samples;
    generate.judge_display_window = options.reading.judge_display_window;
    generate.progress = &progress;
    GenerationAttempt outcome = generate_waves(options.parameters, generate);
    if (std::holds_alternative<Cancelled>(outcome)) throw Cancelled{};
    if (const auto* rejection = std::get_if<Rejection>(&outcome)) return refuse(rejection->message);
    const Generation& generation = std::get<Generation>(outcome);
    const WaveResult& result = generation.result;
    note_the_form({generation.sampling_freq, generation.duration, result.time.size(), &generation.components},
                  options.reading.samples.has_value());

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
    if (!options.csv && options.wav_path.empty()) return exit_success;
    const SampleSource stored{
        [&](const BlockConsumer& consume) { stream_result(result, block_rows, consume, &progress); },
        result.time.size(), result.sine_waves.size(), generation.sampling_freq};
    return write_sample_outputs(options, stored, progress);
}

// The one-line summary of what a run would give: the range of the samples
// that are numbers, and how many are not (or are infinite), when any are.
int run_summary(const WavePlan& plan, TerminalProgress& progress) {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    std::uint64_t not_a_number = 0;
    std::uint64_t infinite = 0;
    stream_waves(
        plan, block_rows,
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
    std::string rows;
    for (const SineComponent& component : plan.components) {
        // Appended piece by piece: "..." + std::string trips a wrong GCC 12 warning.
        if (!rows.empty()) rows += ',';
        rows += std::to_string(component.row + 1);
    }
    const bool any_finite = low <= high;
    std::string line = "samples=" + std::to_string(plan.samples) + " rows=" + rows +
                       " min=" + (any_finite ? format_number(low) : "") +
                       " max=" + (any_finite ? format_number(high) : "");
    if (not_a_number > 0) line += " nan=" + std::to_string(not_a_number);
    if (infinite > 0) line += " inf=" + std::to_string(infinite);
    line += '\n';
    if (const WriteOutcome printed = print_text(line, &progress); !std::holds_alternative<Written>(printed)) {
        if (std::holds_alternative<Cancelled>(printed)) throw Cancelled{};
        return refuse({MessageKind::error, error_title, std::get<WriteFailure>(printed).description});
    }
    return exit_success;
}

}  // namespace

int run_outputs(const Options& options, const ChartRenderer& render_chart) {
    TerminalProgress progress(!options.quiet);
    if (!options.save_preset.empty()) {
        if (auto status = refused_output(
                save_preset(options.parameters, options.choices, target_of(options.save_preset), &progress),
                "プリセット保存")) {
            return *status;
        }
    }
    const bool in_memory =
        !options.png_path.empty() || !options.spectrum_csv_path.empty() || !options.spectrum_png_path.empty();
    const bool streamed = options.csv || !options.wav_path.empty();
    if (!in_memory && !streamed && !options.save_preset.empty()) return exit_success;
    if (in_memory) return run_in_memory(options, render_chart, progress);

    PlanOutcome planned = plan_waves(options.parameters, options.reading);
    if (const auto* rejection = std::get_if<Rejection>(&planned)) return refuse(rejection->message);
    const WavePlan& plan = std::get<WavePlan>(planned);
    note_the_form({plan.sampling_freq, plan.duration, plan.samples, &plan.components},
                  options.reading.samples.has_value());
    if (!streamed) return run_summary(plan, progress);
    const SampleSource streamed_plan{
        [&](const BlockConsumer& consume) { stream_waves(plan, block_rows, consume, &progress); }, plan.samples,
        plan.components.size(), plan.sampling_freq};
    return write_sample_outputs(options, streamed_plan, progress);
}

}  // namespace wave
