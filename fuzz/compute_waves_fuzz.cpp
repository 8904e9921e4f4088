// SPDX-License-Identifier: GPL-3.0-or-later

// compute_waves on arbitrary form contents. The first two bytes tick the
// rows (bit r of byte 0 + 256 * byte 1 ticks row r + 1); the rest, split at
// line breaks (the form's fields are single-line), gives the fields in form
// order: sampling frequency, duration, graph start, graph end, then each
// row's amplitude, frequency, phase and offset. Missing fields keep their
// start values.
//
// Either the outcome is a result whose arrays all have the length the two
// fields ask for, with one wave per ticked row, a time axis starting at 0 and
// a sum equal to the components added in row order; or it is an error or
// warning message with its proper title and a non-empty text, valid UTF-8
// whenever the fields were.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/csv_export.h"
#include "engine/number_parse.h"
#include "engine/wave_synthesis.h"
#include "fuzz/fuzz_support.h"

namespace {

// More samples only repeat the same arithmetic, and cost the fuzzer time and
// memory it should spend on other inputs.
constexpr double max_samples = 20'000.0;

wave::WaveParameters parameters_from(std::string_view input) {
    wave::WaveParameters parameters;
    unsigned ticks = 0;
    for (std::size_t i = 0; i < 2 && i < input.size(); ++i) ticks |= static_cast<unsigned char>(input[i]) << (8 * i);
    for (std::size_t row = 0; row < wave::row_count; ++row) parameters.sine_vars[row] = (ticks >> row & 1) != 0;

    std::string* fields[4 + 4 * wave::row_count] = {&parameters.sampling_freq, &parameters.duration,
                                                    &parameters.graph_start, &parameters.graph_end};
    for (std::size_t row = 0; row < wave::row_count; ++row) {
        fields[4 + 4 * row] = &parameters.amplitude_vars[row];
        fields[5 + 4 * row] = &parameters.frequency_vars[row];
        fields[6 + 4 * row] = &parameters.phase_vars[row];
        fields[7 + 4 * row] = &parameters.offset_vars[row];
    }
    if (input.size() <= 2) return parameters;
    const std::string_view texts = input.substr(2);
    std::size_t start = 0;
    for (std::string* field : fields) {
        const std::size_t end = texts.find('\n', start);
        *field = texts.substr(start, end - start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parameters;
}

// A sampling frequency that keeps the sample count small, where the count is
// large but still one the engine would try to allocate. Counts of 1e19 and
// more, infinite products and texts that are not numbers reach the engine as
// typed: it refuses them before allocating anything.
void limit_sample_count(wave::WaveParameters& parameters) {
    const std::optional<double> sampling_freq = wave::parse_number(parameters.sampling_freq);
    const std::optional<double> duration = wave::parse_number(parameters.duration);
    if (!sampling_freq || !duration) return;
    const double product = *sampling_freq * *duration;
    if (std::isfinite(product) && product > max_samples && product < 1e19) {
        parameters.sampling_freq = wave::format_number(max_samples / *duration);
    }
}

bool all_texts_utf8(const wave::WaveParameters& p) {
    bool valid = wave::decodes_as_utf8(p.sampling_freq) && wave::decodes_as_utf8(p.duration) &&
                 wave::decodes_as_utf8(p.graph_start) && wave::decodes_as_utf8(p.graph_end);
    for (std::size_t row = 0; row < wave::row_count; ++row) {
        valid = valid && wave::decodes_as_utf8(p.amplitude_vars[row]) && wave::decodes_as_utf8(p.frequency_vars[row]) &&
                wave::decodes_as_utf8(p.phase_vars[row]) && wave::decodes_as_utf8(p.offset_vars[row]);
    }
    return valid;
}

// Bit for bit, except that any NaN matches any NaN: the payload of a NaN sum
// depends on the order in which the compiler feeds the two operands to the
// adder, which no C++ code can fix.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

void check_result(const wave::WaveResult& result, const wave::WaveParameters& parameters, std::size_t ticked,
                  std::string_view input) {
    const std::size_t n = result.time.size();
    const double product = *wave::parse_number(parameters.sampling_freq) * *wave::parse_number(parameters.duration);
    wave::require(static_cast<double>(n) == std::trunc(product), "the sample count is the truncated product", input);
    wave::require(result.combined_wave.size() == n, "the sum is as long as the time axis", input);
    wave::require(result.sine_waves.size() == ticked, "one wave per ticked row", input);
    for (const auto& wave_values : result.sine_waves) {
        wave::require(wave_values.size() == n, "every wave is as long as the time axis", input);
    }
    wave::require(n == 0 || result.time[0] == 0.0, "the time axis starts at 0", input);
    for (std::size_t k = 0; k < n; ++k) {
        double sum = result.sine_waves[0][k];
        for (std::size_t r = 1; r < ticked; ++r) sum += result.sine_waves[r][k];
        wave::require(same_bits(result.combined_wave[k], sum), "the sum adds the components in row order", input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    wave::WaveParameters parameters = parameters_from(input);
    limit_sample_count(parameters);
    std::size_t ticked = 0;
    for (bool tick : parameters.sine_vars) ticked += tick ? 1 : 0;

    const wave::GenerateOutcome outcome = wave::compute_waves(parameters);
    if (const auto* result = std::get_if<wave::WaveResult>(&outcome)) {
        wave::require(ticked > 0, "no result without a ticked row", input);
        check_result(*result, parameters, ticked, input);
        return 0;
    }
    const auto& message = std::get<wave::UserMessage>(outcome);
    wave::require((message.kind == wave::MessageKind::error && message.title == "エラー") ||
                      (message.kind == wave::MessageKind::warning && message.title == "警告"),
                  "an error titled エラー or a warning titled 警告", message.title);
    wave::require(message.kind != wave::MessageKind::warning || ticked == 0, "a warning only without a ticked row",
                  input);
    wave::require(!message.text.empty(), "the message has a text", input);
    wave::require(!all_texts_utf8(parameters) || wave::decodes_as_utf8(message.text),
                  "the message is valid UTF-8 when the fields are", message.text);
    return 0;
}
