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
#include "cli/preset.h"
#include "cli/terminal_progress.h"
#include "cli/wav_output.h"
#include "engine/csv_export.h"
#include "engine/files.h"
#include "engine/form_fields.h"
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
            say_note(row_name(component.row) + "の周波数 " + format_number(component.frequency) +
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
void note_the_wav(const WavReport& report, WavFormat format) {
    if (const auto note = wav_note(report, format, "振幅を下げるか、--wav-format float32 を使ってください。")) {
        say_note(*note);
    }
}

// A view of the window's chart of `generation` drawn into the picture at
// `path`, as an output of the run. The status of a chart that cannot be
// drawn; nothing where the picture is among the outputs.
std::optional<int> draw_chart(const ChartRenderer& render_chart, const Generation& generation, ChartKind kind,
                              ChartFormat format, const std::string& path, RunOutputs& outputs,
                              TerminalProgress& progress) {
    ChartImage image = render_chart(generation, kind, format, &progress);
    if (std::holds_alternative<Cancelled>(image)) throw Cancelled{};
    if (const auto* failure = std::get_if<UserMessage>(&image)) return refuse(*failure);
    const std::string& bytes = std::get<std::string>(image);
    outputs.add(OutputTarget::file(path_from_utf8(path)), "画像保存", [&](OutputFile& file) { file.write(bytes); });
    return std::nullopt;
}

// The display window's amplitude spectrum, as CSV and as the window's
// spectrum view.
std::optional<int> run_spectrum(const Options& options, const Generation& generation, const ChartRenderer& render_chart,
                                RunOutputs& outputs, TerminalProgress& progress) {
#if defined(WAVEGEN_SPECTRUM)
    if (!options.spectrum_csv_path.empty() || !options.spectrum_png_path.empty()) {
        const WaveResult& result = generation.result;
        const WindowSamples window =
            display_window_samples(result.time, generation.window.start, generation.window.end);
        // What the spectrum cannot tell, as the spectrum view says it.
        for (const std::string& note :
             spectrum_notes(window.samples.size(), window.sampling_freq, generation.components)) {
            say_note(note);
        }
        if (!options.spectrum_csv_path.empty()) {
            const Spectrum spectrum =
                display_window_spectrum(result.time, result.combined_wave, window.samples, &progress);
            outputs.add(target_of(options.spectrum_csv_path), "CSV出力",
                        [&](OutputFile& file) { write_spectrum_rows(file, spectrum, &progress); });
        }
    }
    if (!options.spectrum_png_path.empty() && !outputs.failed()) {
        return draw_chart(render_chart, generation, ChartKind::spectrum, options.spectrum_format,
                          options.spectrum_png_path, outputs, progress);
    }
#else
    // The options are refused on the command line in such a build.
    (void)options, (void)generation, (void)render_chart, (void)outputs, (void)progress;
#endif
    return std::nullopt;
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
// handed to both, until one fails. The WAV file's report, where one is made.
std::optional<WavReport> write_sample_outputs(const Options& options, const SampleSource& source, RunOutputs& outputs) {
    std::optional<CsvWriter> csv;
    std::optional<WavWriter> wav;
    std::size_t csv_index = 0;
    std::size_t wav_index = 0;
    if (options.csv) {
        csv_index = outputs.add(target_of(options.csv_path), "CSV出力");
        outputs.run(csv_index, [&] {
            csv.emplace(source.components, [&](std::string_view text) { outputs.write(csv_index, text); });
        });
    }
    if (!options.wav_path.empty()) {
        wav_index = outputs.add(target_of(options.wav_path), "WAV出力");
        outputs.run(wav_index, [&] {
            wav.emplace(options.wav, source.rows, wav_channel_count(options.wav, source.components),
                        static_cast<std::uint32_t>(source.sampling_freq),
                        [&](std::string_view bytes) { outputs.write(wav_index, bytes); });
        });
    }
    // Once an output has failed, nothing will be replaced: no more to make.
    struct NothingLeft {};
    try {
        source.blocks([&](std::size_t, std::size_t rows, std::span<const double* const> columns) {
            if (outputs.failed()) throw NothingLeft{};
            if (csv) outputs.run(csv_index, [&] { csv->write_rows(rows, columns); });
            if (wav) outputs.run(wav_index, [&] { wav->write_frames(rows, columns); });
        });
    } catch (const NothingLeft&) {
    }
    if (wav && outputs.live(wav_index)) return wav->report();
    return std::nullopt;
}

// The outputs made; notes on what the WAV file holds once it is written.
int finish_outputs(const Options& options, RunOutputs& outputs, const std::optional<WavReport>& wav) {
    const int status = outputs.finish();
    if (status == exit_success && wav) note_the_wav(*wav, options.wav.format);
    return status;
}

// The preset the form is saved to, now that the form has been judged.
void add_preset(const Options& options, RunOutputs& outputs) {
    if (options.save_preset.empty()) return;
    outputs.add(target_of(options.save_preset), "プリセット保存",
                [&](OutputFile& file) { file.write(preset_text(options.parameters, options.choices)); });
}

// Every output the run will make, in the order they are made: a failure
// before one is begun still names it among those left as they were.
void expect_outputs(const Options& options, RunOutputs& outputs) {
    if (!options.save_preset.empty()) outputs.expect(target_of(options.save_preset), "プリセット保存");
    if (!options.png_path.empty()) outputs.expect(OutputTarget::file(path_from_utf8(options.png_path)), "画像保存");
    if (!options.spectrum_csv_path.empty()) outputs.expect(target_of(options.spectrum_csv_path), "CSV出力");
    if (!options.spectrum_png_path.empty()) {
        outputs.expect(OutputTarget::file(path_from_utf8(options.spectrum_png_path)), "画像保存");
    }
    if (options.csv) outputs.expect(target_of(options.csv_path), "CSV出力");
    if (!options.wav_path.empty()) outputs.expect(target_of(options.wav_path), "WAV出力");
}

// A WAV file at a rate its header cannot hold is refused before any work.
std::optional<int> refuse_wav_rate(const Options& options, double sampling_freq) {
    if (options.wav_path.empty()) return std::nullopt;
    if (const std::optional<UserMessage> refused = check_wav_rate(sampling_freq)) return refuse(*refused);
    return std::nullopt;
}

// The whole result in memory, as the window builds it: for the chart and the
// spectrum, and every other output asked for from the same samples.
int run_in_memory(const Options& options, const ChartRenderer& render_chart, TerminalProgress& progress) {
    GenerateOptions generate;
    generate.reading = options.reading;
    generate.progress = &progress;
    GenerationAttempt outcome = generate_waves(options.parameters, generate);
    if (std::holds_alternative<Cancelled>(outcome)) throw Cancelled{};
    if (const auto* rejection = std::get_if<Rejection>(&outcome)) return refuse(rejection->message);
    const Generation& generation = std::get<Generation>(outcome);
    const WaveResult& result = generation.result;
    note_the_form({generation.sampling_freq, generation.duration, result.time.size(), &generation.components},
                  options.reading.samples.has_value());
    if (auto status = refuse_wav_rate(options, generation.sampling_freq)) return *status;

    RunOutputs outputs(&progress);
    expect_outputs(options, outputs);
    add_preset(options, outputs);
    if (!options.png_path.empty() && !outputs.failed()) {
        if (auto status = draw_chart(render_chart, generation, ChartKind::time, options.chart_format, options.png_path,
                                     outputs, progress)) {
            return *status;
        }
    }
    if (!outputs.failed()) {
        if (auto status = run_spectrum(options, generation, render_chart, outputs, progress)) return *status;
    }
    std::optional<WavReport> wav;
    if ((options.csv || !options.wav_path.empty()) && !outputs.failed()) {
        const SampleSource stored{
            [&](const BlockConsumer& consume) { stream_result(result, block_rows, consume, &progress); },
            result.time.size(), result.sine_waves.size(), generation.sampling_freq};
        wav = write_sample_outputs(options, stored, outputs);
    }
    return finish_outputs(options, outputs, wav);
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
        const WriteFailure& failure = std::get<WriteFailure>(printed);
        if (failure.reader_gone) return exit_reader_gone;
        return refuse({MessageKind::error, error_title, failure.description});
    }
    return exit_success;
}

}  // namespace

int run_outputs(const Options& options, const ChartRenderer& render_chart) {
    TerminalProgress progress(!options.quiet);
    const bool in_memory =
        !options.png_path.empty() || !options.spectrum_csv_path.empty() || !options.spectrum_png_path.empty();
    if (in_memory) return run_in_memory(options, render_chart, progress);

    // The form is judged before anything is written, a preset included.
    PlanOutcome planned = plan_waves(options.parameters, options.reading);
    if (const auto* rejection = std::get_if<Rejection>(&planned)) return refuse(rejection->message);
    const WavePlan& plan = std::get<WavePlan>(planned);
    const bool streamed = options.csv || !options.wav_path.empty();
    RunOutputs outputs(&progress);
    if (!streamed && !options.save_preset.empty()) {
        add_preset(options, outputs);
        return outputs.finish();
    }
    note_the_form({plan.sampling_freq, plan.duration, plan.samples, &plan.components},
                  options.reading.samples.has_value());
    if (!streamed) return run_summary(plan, progress);
    if (auto status = refuse_wav_rate(options, plan.sampling_freq)) return *status;
    expect_outputs(options, outputs);
    add_preset(options, outputs);
    const SampleSource streamed_plan{
        [&](const BlockConsumer& consume) { stream_waves(plan, block_rows, consume, &progress); }, plan.samples,
        plan.components.size(), plan.sampling_freq};
    const std::optional<WavReport> wav = write_sample_outputs(options, streamed_plan, outputs);
    return finish_outputs(options, outputs, wav);
}

}  // namespace wave
