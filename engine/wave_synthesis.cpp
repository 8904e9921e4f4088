// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/wave_synthesis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/number_parse.h"
#include "engine/platform.h"
#include "engine/run_both.h"

namespace wave {
namespace {

// Below this many sine evaluations a second thread costs about what it
// saves (measured: 40,960 evaluations run as fast on one thread as on two,
// 81,920 take 30 % less time on two).
constexpr std::size_t min_work_for_second_thread = 65'536;
// Samples handled together, so the components of a block are still in the
// cache when they are summed.
constexpr std::size_t block_size = 2'048;
// Samples between two progress reports and stop checks of a generation in
// memory: about 3 ms of work with ten rows, so a stop is seen at once and
// the checks cost nothing measurable.
constexpr std::size_t progress_block = 16 * block_size;

// A failure whose description is shown to the user after the generic prefix,
// with the field whose text caused it, if one did.
class GenerationFailure : public std::runtime_error {
public:
    explicit GenerationFailure(const std::string& description, std::optional<FieldRef> field = std::nullopt)
        : std::runtime_error(description), field_(field) {}

    std::optional<FieldRef> field() const { return field_; }

private:
    std::optional<FieldRef> field_;
};

// A count or size for messages: whole numbers as written by hand, and those
// too long to read at a glance in the shortest scientific form ("1e+300").
std::string count_text(double value) {
    char buffer[64];
    const auto format = value < 1e15 ? std::chars_format::fixed : std::chars_format::scientific;
    const auto result = value < 1e15 ? std::to_chars(buffer, buffer + sizeof buffer, value, format, 0)
                                     : std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return std::string(buffer, result.ptr);
}

// The text as the message quotes it: long pastes are cut, at a character
// boundary, so the message box stays readable.
std::string excerpt(const std::string& text) {
    constexpr std::size_t max_bytes = 60;
    if (text.size() <= max_bytes) return text;
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return text.substr(0, cut) + "…";
}

double parse_field(FieldRef field, const std::string& text) {
    const NumberReading reading = read_number(text);
    const std::string label = field_name(field);
    switch (reading.status) {
        case NumberStatus::ok:
            return reading.value;
        case NumberStatus::out_of_range:
            throw GenerationFailure("「" + label + "」の値「" + excerpt(text) + "」は大きすぎます。", field);
        case NumberStatus::not_a_number:
            break;
    }
    if (text.find_first_not_of(" \t") == std::string::npos) {
        throw GenerationFailure("「" + label + "」が入力されていません。", field);
    }
    throw GenerationFailure("「" + label + "」の値「" + excerpt(text) + "」は数値ではありません。", field);
}

SineComponent parse_row(const WaveParameters& parameters, std::size_t row) {
    const double amplitude = parse_field({FormField::amplitude, row}, parameters.amplitude_vars[row]);
    const double frequency = parse_field({FormField::frequency, row}, parameters.frequency_vars[row]);
    const double phase = parse_field({FormField::phase, row}, parameters.phase_vars[row]);
    const double offset = parse_field({FormField::offset, row}, parameters.offset_vars[row]);
    // The conversion factor and 2π are each one constant, so every sample
    // sees the same rounding as the formula written out by hand.
    constexpr double degrees_to_radians = std::numbers::pi / 180.0;
    constexpr double two_pi = 2.0 * std::numbers::pi;
    return {row, amplitude, frequency, two_pi * frequency, phase * degrees_to_radians, offset};
}

// Sample count from the double product, truncated toward zero. With `arrays`
// (the arrays a generation in memory builds) it also refuses counts that no
// machine could hold and those that do not fit into memory now; without,
// only counts beyond any index.
std::size_t sample_count(double sampling_freq, double duration, std::optional<std::size_t> arrays) {
    const double product = sampling_freq * duration;
    if (!std::isfinite(product)) {
        throw GenerationFailure("サンプル数 (サンプリング周波数 × 出力秒数) が有限の値になりません。");
    }
    const double count = std::trunc(product);
    const double limit =
        arrays ? static_cast<double>(std::vector<double>().max_size()) / static_cast<double>(*arrays) : 0x1p63;
    if (count > limit) {
        throw GenerationFailure("サンプル数 " + count_text(count) + " は大きすぎます。");
    }
    if (!arrays) return static_cast<std::size_t>(count);
    const double bytes = count * static_cast<double>(*arrays) * sizeof(double);
    if (const auto available = available_memory_bytes(); available && bytes > static_cast<double>(*available)) {
        constexpr double mebibyte = 1024.0 * 1024.0;
        throw GenerationFailure("メモリが不足しています。サンプル数 " + count_text(count) + " には " +
                                count_text(std::ceil(bytes / mebibyte)) + " MB が必要ですが、使用できるのは " +
                                count_text(std::floor(static_cast<double>(*available) / mebibyte)) + " MB です。");
    }
    return static_cast<std::size_t>(count);
}

// Samples [begin, end) in blocks, so that the components of a block are
// still in the cache when they are summed. The pointers address sample `begin`.
void synthesise_range(const WavePlan& plan, std::size_t begin, std::size_t end, double* time,
                      std::span<double* const> waves, double* sum) {
    const std::size_t n = plan.samples;
    const double step = n >= 2 ? plan.duration / static_cast<double>(n - 1) : 0.0;
    for (std::size_t block = begin; block < end; block += block_size) {
        const std::size_t block_end = std::min(end, block + block_size);
        double* const block_time = time + (block - begin);
        if (plan.time_axis == TimeAxis::rate) {
            // Divided, not accumulated: each value is the rounded quotient
            // itself (k is exact in a double far beyond any sample count).
            for (std::size_t k = block; k < block_end; ++k) {
                block_time[k - block] = static_cast<double>(k) / plan.sampling_freq;
            }
        } else {
            for (std::size_t k = block; k < block_end; ++k) block_time[k - block] = static_cast<double>(k) * step;
            // The axis ends on the duration exactly, whatever the step's rounding.
            if (block_end == n && n >= 2) block_time[n - 1 - block] = plan.duration;
        }

        const std::size_t length = block_end - block;
        double* const block_sum = sum + (block - begin);
        for (std::size_t r = 0; r < plan.components.size(); ++r) {
            const SineComponent row = plan.components[r];
            double* const wave = waves[r] + (block - begin);
            for (std::size_t i = 0; i < length; ++i) {
                wave[i] = row.amplitude * std::sin(row.omega * block_time[i] + row.phi) + row.offset;
            }
            // Summed in row order, starting from the first component itself
            // (not from 0.0, which would turn a -0.0 into 0.0).
            if (r == 0) {
                std::copy(wave, wave + length, block_sum);
            } else {
                for (std::size_t i = 0; i < length; ++i) block_sum[i] += wave[i];
            }
        }
    }
}

// Zeroed arrays for the result, allocated by two threads at once: for large
// results the operating system's work on first touch is what takes longest.
WaveResult allocate_result(std::size_t samples, std::size_t components, std::size_t threads, WorkTracker& tracker) {
    WaveResult result;
    result.sine_waves.resize(components);
    std::vector<std::vector<double>*> arrays{&result.time, &result.combined_wave};
    for (auto& wave : result.sine_waves) arrays.push_back(&wave);

    auto allocate_every_other = [&](std::size_t first, bool here) {
        for (std::size_t i = first; i < arrays.size(); i += 2) {
            here ? tracker.advance() : tracker.advance_elsewhere();
            arrays[i]->reserve(samples);
            prefer_large_pages(arrays[i]->data(), samples * sizeof(double));
            arrays[i]->resize(samples);
        }
    };
    if (threads < 2 || samples * arrays.size() < min_work_for_second_thread) {
        allocate_every_other(0, true);
        allocate_every_other(1, true);
    } else {
        run_both(
            [&] {
                try {
                    allocate_every_other(0, true);
                } catch (...) {
                    tracker.stop();
                    throw;
                }
            },
            [&] { allocate_every_other(1, false); });
    }
    return result;
}

// Every value is computed by the same expression whichever thread takes it,
// so the result is the same bit for bit.
// Only the starting thread reports progress; the other adds what it has
// done and stops at its next block once a stop has been seen.
void synthesise(WaveResult& result, const WavePlan& plan, std::size_t threads, WorkTracker& tracker) {
    const std::size_t n = result.time.size();
    auto fill = [&](std::size_t begin, std::size_t end, bool here) {
        std::vector<double*> waves(result.sine_waves.size());
        for (std::size_t block = begin; block < end; block += progress_block) {
            const std::size_t block_end = std::min(end, block + progress_block);
            for (std::size_t r = 0; r < waves.size(); ++r) waves[r] = result.sine_waves[r].data() + block;
            synthesise_range(plan, block, block_end, result.time.data() + block, waves,
                             result.combined_wave.data() + block);
            here ? tracker.advance(block_end - block) : tracker.advance_elsewhere(block_end - block);
        }
    };
    if (threads < 2 || n * plan.components.size() < min_work_for_second_thread) {
        fill(0, n, true);
        return;
    }
    const std::size_t middle = n / 2;
    // Whichever half stops first for a stop request makes the other stop too.
    run_both(
        [&] {
            try {
                fill(0, middle, true);
            } catch (...) {
                tracker.stop();
                throw;
            }
        },
        [&] { fill(middle, n, false); });
}

Rejection rejected(MessageKind kind, const char* text) {
    return {{kind, kind == MessageKind::warning ? warning_title : error_title, text}, std::nullopt};
}

// Reads and judges the form in the order that decides which message the
// user sees; `guard_memory` weighs the count against the memory the arrays
// of a generation in memory would take.
PlanOutcome make_plan(const WaveParameters& parameters, bool guard_memory, TimeAxis time_axis) {
    // All four are read before any is judged: a text that is not a number
    // fails the generation even when another value is out of range.
    WavePlan plan;
    plan.time_axis = time_axis;
    plan.sampling_freq = parse_field({FormField::sampling_freq}, parameters.sampling_freq);
    plan.duration = parse_field({FormField::duration}, parameters.duration);
    plan.window.start = parse_field({FormField::graph_start}, parameters.graph_start);
    plan.window.end = parse_field({FormField::graph_end}, parameters.graph_end);

    if (plan.sampling_freq <= 0 || plan.duration <= 0) {
        return rejected(MessageKind::error, "サンプリング周波数と出力秒数は正の値である必要があります。");
    }
    if (plan.window.start < 0 || plan.window.end > plan.duration || plan.window.start >= plan.window.end) {
        return rejected(MessageKind::error,
                        "グラフ表示範囲が無効です。開始時間は0以上、終了時間は出力秒数以下、"
                        "かつ開始時間は終了時間より小さくしてください。");
    }

    const auto used =
        static_cast<std::size_t>(std::count(parameters.sine_vars.begin(), parameters.sine_vars.end(), true));
    // Without a used row only the time axis would ever be built. The count
    // is judged before the rows are read.
    const std::optional<std::size_t> arrays =
        guard_memory ? std::optional<std::size_t>(used == 0 ? 1 : used + 2) : std::nullopt;
    plan.samples = sample_count(plan.sampling_freq, plan.duration, arrays);

    for (std::size_t row = 0; row < row_count; ++row) {
        if (parameters.sine_vars[row]) plan.components.push_back(parse_row(parameters, row));
    }
    if (plan.components.empty()) {
        return rejected(MessageKind::warning, "少なくとも1つの正弦波を選択してください。");
    }
    return plan;
}

GenerationOutcome generate(const WaveParameters& parameters, const GenerateOptions& options) {
    PlanOutcome planned = make_plan(parameters, true, options.time_axis);
    if (auto* rejection = std::get_if<Rejection>(&planned)) return std::move(*rejection);
    const WavePlan& plan = std::get<WavePlan>(planned);
    WorkTracker tracker(options.progress, plan.samples);
    Generation generation{allocate_result(plan.samples, plan.components.size(), options.threads, tracker), plan.window,
                          plan.components};
    synthesise(generation.result, plan, options.threads, tracker);
    return generation;
}

// Turns the failures of reading the form into the user's message.
template <class Outcome, class Work>
Outcome catching_failures(Work&& work) {
    try {
        return work();
    } catch (const GenerationFailure& failure) {
        return Rejection{generation_failure(failure.what()), failure.field()};
    } catch (const std::bad_alloc&) {
        // Also what an array beyond the allocator's limits comes to: the
        // sample count is checked against those before anything is allocated.
        return Rejection{generation_failure("メモリが不足しています。"), std::nullopt};
    } catch (const std::exception& error) {
        return Rejection{generation_failure(error.what()), std::nullopt};
    }
}

}  // namespace

UserMessage generation_failure(std::string_view description) {
    return {MessageKind::error, error_title, "波形生成中にエラーが発生しました: " + std::string(description)};
}

GenerationOutcome generate_waves(const WaveParameters& parameters, const GenerateOptions& options) {
    try {
        return catching_failures<GenerationOutcome>([&] { return generate(parameters, options); });
    } catch (const Cancelled&) {
        // Whatever was built is gone with the unwinding.
        return Cancelled{};
    }
}

PlanOutcome plan_waves(const WaveParameters& parameters, TimeAxis time_axis) {
    return catching_failures<PlanOutcome>([&] { return make_plan(parameters, false, time_axis); });
}

void stream_waves(const WavePlan& plan, std::size_t block_rows, const BlockConsumer& consume, Progress* progress) {
    WorkTracker tracker(progress, plan.samples);
    block_rows = std::max<std::size_t>(block_rows, 1);
    const std::size_t width = std::min(block_rows, plan.samples);
    const std::size_t components = plan.components.size();
    // One buffer for the block: time, sum, then each component.
    std::vector<double> buffer((components + 2) * width);
    std::vector<const double*> columns;
    std::vector<double*> waves;
    for (std::size_t c = 0; c < components + 2; ++c) columns.push_back(buffer.data() + c * width);
    for (std::size_t c = 0; c < components; ++c) waves.push_back(buffer.data() + (c + 2) * width);
    double* const time = buffer.data();
    double* const sum = buffer.data() + width;

    for (std::size_t begin = 0; begin < plan.samples; begin += width) {
        const std::size_t rows = std::min(width, plan.samples - begin);
        // The two halves of a large block on two threads, each value computed
        // by the same expression either way.
        if (rows * components < min_work_for_second_thread) {
            synthesise_range(plan, begin, begin + rows, time, waves, sum);
        } else {
            const std::size_t half = rows / 2;
            std::vector<double*> later_waves;
            for (double* wave : waves) later_waves.push_back(wave + half);
            run_both([&] { synthesise_range(plan, begin, begin + half, time, waves, sum); },
                     [&] { synthesise_range(plan, begin + half, begin + rows, time + half, later_waves, sum + half); });
        }
        consume(begin, rows, columns);
        tracker.advance(rows);
    }
}

void synthesise_samples(const WavePlan& plan, std::size_t begin, std::size_t end, double* time,
                        std::span<double* const> components, double* sum) {
    synthesise_range(plan, begin, end, time, components, sum);
}

GenerateOutcome compute_waves(const WaveParameters& parameters) {
    // Without a Progress nothing can stop it: a result or a rejection.
    GenerationOutcome outcome = generate_waves(parameters);
    if (auto* generation = std::get_if<Generation>(&outcome)) return std::move(generation->result);
    return std::get<Rejection>(std::move(outcome)).message;
}

}  // namespace wave
