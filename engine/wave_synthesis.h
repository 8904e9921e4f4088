// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/form_fields.h"
#include "engine/progress.h"
#include "engine/user_message.h"

namespace wave {

inline constexpr std::size_t row_count = 10;

// The form's content exactly as typed. Numbers stay text until a generation
// reads them, because which fields are read, and in which order, decides the
// outcome. A default-constructed value holds the form's start values.
struct WaveParameters {
    std::string sampling_freq = "44100.0";
    std::string duration = "1.0";
    std::string graph_start = "0.0";
    std::string graph_end = "1.0";
    std::array<bool, row_count> sine_vars{};
    std::array<std::string, row_count> amplitude_vars = filled("1.0");
    std::array<std::string, row_count> frequency_vars = {"100.0", "200.0", "300.0", "400.0", "500.0",
                                                         "600.0", "700.0", "800.0", "900.0", "1000.0"};
    std::array<std::string, row_count> phase_vars = filled("0.0");
    std::array<std::string, row_count> offset_vars = filled("0.0");

    // Every field, so that one added later is compared without a word more.
    friend bool operator==(const WaveParameters&, const WaveParameters&) = default;

private:
    static std::array<std::string, row_count> filled(const char* text) {
        std::array<std::string, row_count> texts;
        texts.fill(text);
        return texts;
    }
};

// Every text field of the form, in the order the window shows them: the
// four top-level values, then each row's amplitude, frequency, phase and
// offset.
std::vector<FieldRef> form_fields();
// The text of `field` in `parameters`.
const std::string& form_text(const WaveParameters& parameters, FieldRef field);
std::string& form_text(WaveParameters& parameters, FieldRef field);

// One generation: the time axis, one wave per used row (topmost first) and
// their sum, all of the same length.
struct WaveResult {
    std::vector<double> time;
    std::vector<std::vector<double>> sine_waves;
    std::vector<double> combined_wave;
};

using GenerateOutcome = std::variant<WaveResult, UserMessage>;

// Builds the waveform described by the form, or the message that explains
// why the form's values are not accepted. Pure: touches nothing but its result.
GenerateOutcome compute_waves(const WaveParameters& parameters);

// The part of the time axis the chart shows, in seconds, as validated by a
// generation: 0 <= start < end <= duration.
struct DisplayWindow {
    double start = 0.0;
    double end = 1.0;

    friend bool operator==(const DisplayWindow&, const DisplayWindow&) = default;
};

// One used row, read from its texts:
// wave[k] = amplitude * sin(omega * time[k] + phi) + offset.
struct SineComponent {
    std::size_t row = 0;  // its place in the form, from 0
    double amplitude = 0.0;
    double frequency = 0.0;  // Hz, as typed
    double omega = 0.0;      // radians per second: (2 * pi) * frequency
    double phi = 0.0;        // radians
    double offset = 0.0;
};

// A successful generation with the display window the form asked for, read
// once, so that whoever draws it never reads the form's texts again.
struct Generation {
    WaveResult result;
    DisplayWindow window;
    std::vector<SineComponent> components;  // the used rows as read, topmost first
    double sampling_freq = 0.0;             // Hz, as read
    double duration = 0.0;                  // seconds, as read (or made from a count given directly)
};

// A form that was not accepted: the message for the user and, when a field's
// text could not be read as a number (or was empty), that field.
struct Rejection {
    UserMessage message;
    std::optional<FieldRef> field;
};

// How an attempt to generate ends: the generation, the form's rejection,
// or Cancelled when it was stopped through its Progress (see
// GenerateOptions), having changed nothing.
using GenerationAttempt = std::variant<Generation, Rejection, Cancelled>;

// How the time axis places its N samples.
enum class TimeAxis {
    // The window's axis: N samples spread over the duration, both ends
    // included, spacing duration / (N - 1).
    span,
    // An exact sample-rate grid, as audio files need: t[k] = k / sampling
    // frequency, each value the correctly rounded quotient.
    rate,
};

// How a run reads the form beyond what the window does. The window's own
// reading is the default.
struct FormReading {
    TimeAxis time_axis = TimeAxis::span;
    // The sample count given directly, in place of the truncated product of
    // sampling frequency and duration; the duration is then the count over
    // the sampling frequency, and the duration's text is not judged.
    std::optional<std::uint64_t> samples = std::nullopt;
    // Whether the display window is judged. A run that draws no chart has
    // no use for it.
    bool judge_display_window = true;
};

struct GenerateOptions {
    // Threads that share the synthesis of a large result: 0 for the default
    // count (engine/worker_pool.h), 1 keeps all work on the calling thread.
    // The values are the same bit for bit whatever the count.
    std::size_t threads = 0;
    // How the form is read: the window's way unless told otherwise.
    FormReading reading{};
    // Told how many samples are done between blocks, and asked whether to
    // stop; none for work that runs to its end.
    Progress* progress = nullptr;
    // Memory that must still be available once the result's arrays are
    // built, for what the caller does with them (the window draws them): a
    // count whose arrays would leave less is refused as one that does not
    // fit into memory, and the message counts it out of what is usable.
    std::uint64_t keep_available_bytes = 0;
};

// compute_waves with everything it found out on the way: the same result or
// message, the display window and the field at fault.
GenerationAttempt generate_waves(const WaveParameters& parameters, const GenerateOptions& options = {});

// A form read and judged as a generation reads it, before any array is built.
struct WavePlan {
    double sampling_freq = 0.0;
    double duration = 0.0;
    std::size_t samples = 0;
    TimeAxis time_axis = TimeAxis::span;
    DisplayWindow window;
    std::vector<SineComponent> components;  // the used rows, topmost first
};

using PlanOutcome = std::variant<WavePlan, Rejection>;

// Reads and judges the form exactly as generate_waves does, with the same
// messages in the same order, but builds nothing and does not weigh the
// sample count against the memory: for callers that produce the samples
// block by block.
PlanOutcome plan_waves(const WaveParameters& parameters, TimeAxis time_axis = TimeAxis::span);
// The same, read as `reading` says.
PlanOutcome plan_waves(const WaveParameters& parameters, const FormReading& reading);

// Produces the samples of `plan` in order, `block_rows` at a time, and hands
// each block to `consume` with its first sample's index, its length and its
// columns: time, sum, then each component, each addressing `rows` values
// that stay valid during the call. Holds one block in memory, whatever the
// plan's length. Bit for bit the values generate_waves gives. With a
// `progress`, the samples consumed are reported after each block, and a stop
// request throws Cancelled (engine/progress.h) before the next one, for the
// function that owns the work to clean up and return.
using BlockConsumer = std::function<void(std::size_t begin, std::size_t rows, std::span<const double* const> columns)>;
// Each block is made by up to `threads` threads (0: the default count),
// the same bit for bit whatever the count.
void stream_waves(const WavePlan& plan, std::size_t block_rows, const BlockConsumer& consume,
                  Progress* progress = nullptr, std::size_t threads = 0);

// Hands the rows of a stored result to `consume` as stream_waves hands a
// plan's: `block_rows` at a time, from the first, each block's columns the
// time, the sum, then each component. The rows are reported to `progress`
// after each block, and a stop request throws Cancelled before the next.
// Every output of a result in memory (both programs' CSV, wavegen's WAV)
// walks it through here. A result whose columns differ in length is no
// content for an output: that throws OutputContentError (engine/files.h).
void stream_result(const WaveResult& result, std::size_t block_rows, const BlockConsumer& consume,
                   Progress* progress = nullptr);

// The message for a generation that failed for any reason other than the
// validation of the form; `description` names the cause.
UserMessage generation_failure(std::string_view description);

}  // namespace wave
