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

#include "engine/files.h"
#include "engine/memory.h"
#include "engine/number_parse.h"
#include "engine/sine.h"
#include "engine/text_encoding.h"
#include "engine/worker_pool.h"

namespace wave {
namespace {

// Below this many sine evaluations more threads cost about what they save
// (measured: 40,960 evaluations run as fast on one thread as on two, 81,920
// take 30 % less time on two).
constexpr std::size_t min_work_for_threads = 65'536;
// Samples handled together, so the components of a block are still in the
// cache when they are summed.
constexpr std::size_t block_size = 2'048;
// Samples between two progress reports and stop checks of a generation in
// memory: about 3 ms of work with ten rows, so a stop is seen at once and
// the checks cost nothing measurable.
constexpr std::size_t progress_block = 16 * block_size;
// Samples of a generation in memory whose arrays are zeroed, then computed,
// before the next: 8 MiB an array, a few milliseconds' work.
constexpr std::size_t allocation_slice = std::size_t{1} << 20;
// Samples of a streamed block each thread takes at a time.
constexpr std::size_t stream_part = 2 * block_size;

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
// boundary, so the message box stays readable, and what cannot be shown as
// it is (a control character, a line break, a mark that reorders the line,
// a NUL, bytes that are not UTF-8) is escaped: a field's text stays inside
// its 「」 and cannot add a line to the message.
std::string excerpt(const std::string& text) {
    constexpr std::size_t max_bytes = 60;
    if (text.size() <= max_bytes) return visible_value(text);
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return visible_value(std::string_view(text).substr(0, cut)) + "…";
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

// The largest count a stream takes: every sample index up to it is exact
// as a double, so each sample has a time of its own. (2^53 samples already
// take years at any rate a machine reaches.)
constexpr double largest_streamed_count = 0x1p53;

// Refuses counts that no machine could hold and, with `arrays` (the arrays
// a generation in memory builds; 0 for none), those that do not fit into
// memory now with `kept` bytes still available after them; without, counts
// beyond largest_streamed_count, naming it.
[[noreturn]] void refuse_streamed_count(const std::string& count) {
    throw GenerationFailure("サンプル数 " + count + " は大きすぎます。最大は " +
                            std::to_string(static_cast<std::uint64_t>(largest_streamed_count)) + " です。");
}

void guard_count(double count, std::size_t arrays, std::uint64_t kept) {
    if (arrays == 0) {
        if (count > largest_streamed_count) refuse_streamed_count(count_text(count));
        return;
    }
    const double limit = static_cast<double>(std::vector<double>().max_size()) / static_cast<double>(arrays);
    if (count > limit) {
        throw GenerationFailure("サンプル数 " + count_text(count) + " は大きすぎます。");
    }
    const double bytes = count * static_cast<double>(arrays) * sizeof(double);
    const auto available = available_memory_bytes();
    if (!available) return;
    // What the caller keeps for itself is not the samples' to use.
    const double usable = *available > kept ? static_cast<double>(*available - kept) : 0.0;
    if (bytes > usable) {
        throw GenerationFailure(memory_shortfall_message("サンプル数 " + count_text(count) + " ", bytes, usable));
    }
}

// Sample count from the double product, truncated toward zero, guarded as
// guard_count says.
std::size_t sample_count(double sampling_freq, double duration, std::size_t arrays, std::uint64_t kept) {
    const double product = sampling_freq * duration;
    if (!std::isfinite(product)) {
        throw GenerationFailure("サンプル数 (サンプリング周波数 × 出力秒数) が有限の値になりません。");
    }
    const double count = std::trunc(product);
    guard_count(count, arrays, kept);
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
            // amplitude * sin(omega * t + phi) + offset, the sine taken for
            // the whole block at once, in place.
            for (std::size_t i = 0; i < length; ++i) wave[i] = row.omega * block_time[i] + row.phi;
            sines(std::span<const double>(wave, length), std::span<double>(wave, length));
            for (std::size_t i = 0; i < length; ++i) wave[i] = row.amplitude * wave[i] + row.offset;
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

// The threads to use for `work` sine evaluations: one where the work is
// too small to gain from more.
std::size_t threads_for(std::size_t work, std::size_t threads) {
    return work < min_work_for_threads ? 1 : resolve_threads(threads);
}

// The result's arrays, built a slice of samples at a time: each slice's
// memory is first zeroed, several arrays at once on several threads (for
// large results the operating system's work on first touch is what takes
// longest), then computed. Every step of every slice reports and may stop,
// so the progress shows at once and a stop is seen at once, however large
// the result. Every value is computed by the same expression whichever
// thread takes its block, so the result is the same bit for bit for any
// number of threads.
WaveResult build_result(const WavePlan& plan, std::size_t threads, WorkTracker& tracker) {
    const std::size_t n = plan.samples;
    WaveResult result;
    result.sine_waves.resize(plan.components.size());
    std::vector<std::vector<double>*> arrays{&result.time, &result.combined_wave};
    for (auto& wave : result.sine_waves) arrays.push_back(&wave);
    for (std::vector<double>* array : arrays) {
        // Address space only: nothing is touched yet.
        array->reserve(n);
        prefer_large_pages(array->data(), n * sizeof(double));
    }
    for (std::size_t first = 0; first < n; first += allocation_slice) {
        const std::size_t last = std::min(n, first + allocation_slice);
        parallel_for(
            arrays.size(), threads_for((last - first) * arrays.size(), threads),
            [&](std::size_t i) -> std::uint64_t {
                arrays[i]->resize(last);
                return 0;
            },
            &tracker);
        const std::size_t blocks = (last - first + progress_block - 1) / progress_block;
        parallel_for(
            blocks, threads_for((last - first) * plan.components.size(), threads),
            [&](std::size_t b) -> std::uint64_t {
                const std::size_t begin = first + b * progress_block;
                const std::size_t end = std::min(last, begin + progress_block);
                std::vector<double*> waves(result.sine_waves.size());
                for (std::size_t r = 0; r < waves.size(); ++r) waves[r] = result.sine_waves[r].data() + begin;
                synthesise_range(plan, begin, end, result.time.data() + begin, waves,
                                 result.combined_wave.data() + begin);
                return end - begin;
            },
            &tracker);
    }
    return result;
}

Rejection rejected(MessageKind kind, const char* text) {
    return {{kind, kind == MessageKind::warning ? warning_title : error_title, text}, std::nullopt};
}

// Reads and judges the form in the order that decides which message the
// user sees; `guard_memory` weighs the count against the memory the arrays
// of a generation in memory would take, with `kept` bytes left after them.
PlanOutcome make_plan(const WaveParameters& parameters, bool guard_memory, const FormReading& reading,
                      std::uint64_t kept = 0) {
    // All four are read before any is judged: a text that is not a number
    // fails the generation even when another value is out of range.
    WavePlan plan;
    plan.time_axis = reading.time_axis;
    plan.sampling_freq = parse_field({FormField::sampling_freq}, parameters.sampling_freq);
    plan.duration = reading.samples ? 0.0 : parse_field({FormField::duration}, parameters.duration);
    plan.window.start = parse_field({FormField::graph_start}, parameters.graph_start);
    plan.window.end = parse_field({FormField::graph_end}, parameters.graph_end);

    if (plan.sampling_freq <= 0 || (!reading.samples && plan.duration <= 0)) {
        return rejected(MessageKind::error, "サンプリング周波数と出力秒数は正の値である必要があります。");
    }
    // A count given directly makes the duration: the span of the count at
    // the sampling frequency.
    if (reading.samples) plan.duration = static_cast<double>(*reading.samples) / plan.sampling_freq;
    if (!reading.judge_display_window) {
        plan.window = {0.0, plan.duration};
    } else if (plan.window.start < 0 || plan.window.end > plan.duration || plan.window.start >= plan.window.end) {
        return rejected(MessageKind::error,
                        "グラフ表示範囲が無効です。開始時間は0以上、終了時間は出力秒数以下、"
                        "かつ開始時間は終了時間より小さくしてください。");
    }

    const auto used =
        static_cast<std::size_t>(std::count(parameters.sine_vars.begin(), parameters.sine_vars.end(), true));
    // Without a used row only the time axis would ever be built. The count
    // is judged before the rows are read.
    const std::size_t arrays = !guard_memory ? 0 : used == 0 ? 1 : used + 2;
    if (reading.samples) {
        // Judged as the whole number it is: past 2^53 a double would round it.
        if (arrays == 0 && *reading.samples > static_cast<std::uint64_t>(largest_streamed_count)) {
            refuse_streamed_count(std::to_string(*reading.samples));
        }
        guard_count(static_cast<double>(*reading.samples), arrays, kept);
        plan.samples = static_cast<std::size_t>(*reading.samples);
    } else {
        plan.samples = sample_count(plan.sampling_freq, plan.duration, arrays, kept);
    }

    for (std::size_t row = 0; row < row_count; ++row) {
        if (parameters.sine_vars[row]) plan.components.push_back(parse_row(parameters, row));
    }
    if (plan.components.empty()) {
        return rejected(MessageKind::warning, "少なくとも1つの正弦波を選択してください。");
    }
    return plan;
}

GenerationAttempt generate(const WaveParameters& parameters, const GenerateOptions& options) {
    PlanOutcome planned = make_plan(parameters, true, options.reading, options.keep_available_bytes);
    if (auto* rejection = std::get_if<Rejection>(&planned)) return std::move(*rejection);
    const WavePlan& plan = std::get<WavePlan>(planned);
    WorkTracker tracker(options.progress, plan.samples);
    return Generation{build_result(plan, options.threads, tracker), plan.window, plan.components, plan.sampling_freq,
                      plan.duration};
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
    return action_failure("波形生成", description);
}

GenerationAttempt generate_waves(const WaveParameters& parameters, const GenerateOptions& options) {
    try {
        return catching_failures<GenerationAttempt>([&] { return generate(parameters, options); });
    } catch (const Cancelled&) {
        // Whatever was built is gone with the unwinding.
        return Cancelled{};
    }
}

PlanOutcome plan_waves(const WaveParameters& parameters, TimeAxis time_axis) {
    FormReading reading;
    reading.time_axis = time_axis;
    return plan_waves(parameters, reading);
}

PlanOutcome plan_waves(const WaveParameters& parameters, const FormReading& reading) {
    return catching_failures<PlanOutcome>([&] { return make_plan(parameters, false, reading); });
}

void stream_waves(const WavePlan& plan, std::size_t block_rows, const BlockConsumer& consume, Progress* progress,
                  std::size_t threads) {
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
        // The block in parts shared by the threads, each value computed by
        // the same expression whichever thread takes its part.
        const std::size_t parts = (rows + stream_part - 1) / stream_part;
        parallel_for(parts, threads_for(rows * components, threads), [&](std::size_t part) -> std::uint64_t {
            const std::size_t first = part * stream_part;
            const std::size_t last = std::min(rows, first + stream_part);
            std::vector<double*> part_waves(components);
            for (std::size_t c = 0; c < components; ++c) part_waves[c] = waves[c] + first;
            synthesise_range(plan, begin + first, begin + last, time + first, part_waves, sum + first);
            return 0;
        });
        consume(begin, rows, columns);
        tracker.advance(rows);
    }
}

void stream_result(const WaveResult& result, std::size_t block_rows, const BlockConsumer& consume, Progress* progress) {
    const std::size_t rows = result.time.size();
    std::vector<const std::vector<double>*> stored{&result.time, &result.combined_wave};
    for (const auto& wave : result.sine_waves) stored.push_back(&wave);
    for (const auto* column : stored) {
        if (column->size() != rows) {
            throw OutputContentError("列の長さがそろっていません (時間 " + std::to_string(rows) + " 行に対して " +
                                     std::to_string(column->size()) + " 行の列があります)。");
        }
    }
    block_rows = std::max<std::size_t>(block_rows, 1);
    WorkTracker tracker(progress, rows);
    std::vector<const double*> block(stored.size());
    for (std::size_t begin = 0; begin < rows; begin += block_rows) {
        const std::size_t count = std::min(block_rows, rows - begin);
        for (std::size_t c = 0; c < stored.size(); ++c) block[c] = stored[c]->data() + begin;
        consume(begin, count, block);
        tracker.advance(count);
    }
}

GenerateOutcome compute_waves(const WaveParameters& parameters) {
    // Without a Progress nothing can stop it: a result or a rejection.
    GenerationAttempt outcome = generate_waves(parameters);
    if (auto* generation = std::get_if<Generation>(&outcome)) return std::move(generation->result);
    return std::get<Rejection>(std::move(outcome)).message;
}

std::vector<FieldRef> form_fields() {
    std::vector<FieldRef> fields{
        {FormField::sampling_freq}, {FormField::duration}, {FormField::graph_start}, {FormField::graph_end}};
    for (std::size_t row = 0; row < row_count; ++row) {
        for (FormField field : {FormField::amplitude, FormField::frequency, FormField::phase, FormField::offset}) {
            fields.push_back({field, row});
        }
    }
    return fields;
}

std::string& form_text(WaveParameters& parameters, FieldRef field) {
    switch (field.field) {
        case FormField::sampling_freq:
            return parameters.sampling_freq;
        case FormField::duration:
            return parameters.duration;
        case FormField::graph_start:
            return parameters.graph_start;
        case FormField::graph_end:
            return parameters.graph_end;
        case FormField::amplitude:
            return parameters.amplitude_vars.at(field.row);
        case FormField::frequency:
            return parameters.frequency_vars.at(field.row);
        case FormField::phase:
            return parameters.phase_vars.at(field.row);
        case FormField::offset:
            break;
    }
    return parameters.offset_vars.at(field.row);
}

const std::string& form_text(const WaveParameters& parameters, FieldRef field) {
    return form_text(const_cast<WaveParameters&>(parameters), field);
}

std::string memory_shortfall_message(std::string_view purpose, double needed_bytes, double usable_bytes) {
    constexpr double mebibyte = 1024.0 * 1024.0;
    std::string text = "メモリが不足しています。";
    text += purpose;
    text += "には " + count_text(std::ceil(needed_bytes / mebibyte)) + " MB が必要ですが、使用できるのは " +
            count_text(std::floor(usable_bytes / mebibyte)) + " MB です。";
    return text;
}

}  // namespace wave
