// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <variant>

#include "engine/user_message.h"
#include "engine/wave_synthesis.h"

namespace wave {

enum class WavFormat { float32, pcm16, pcm24 };
enum class WavChannels { sum, components };  // one channel of the sum, or one per used row

// What writing found about the samples.
struct WavReport {
    std::uint64_t clipped = 0;  // samples beyond [-1, 1] written as full scale (integer formats)
    double peak = 0.0;          // the largest magnitude among the written samples
};

// Whether this build writes WAV files at all.
bool wav_output_available();

// A WAV file's rate is a whole number of samples per second, 1 to 2^31 - 1:
// the message when `sampling_freq` is not one.
std::optional<UserMessage> check_wav_rate(double sampling_freq);

// True when the samples make a file beyond what a WAV header's 32-bit sizes
// can hold (4 GiB), which is then written as RF64, WAV's 64-bit form.
bool needs_rf64(std::uint64_t frames, unsigned channels, WavFormat format);

// Writes the plan's samples (whose time axis must be the rate grid) block by
// block into a WAV file at `target`, as a file of its own moved over the
// target once complete. `after_block` is called after each block with the
// samples written so far. The report, or the message of a failure.
std::variant<WavReport, UserMessage> write_wav(const WavePlan& plan, const std::filesystem::path& target,
                                               WavChannels channels, WavFormat format,
                                               const std::function<void(std::size_t done)>& after_block);

}  // namespace wave
