// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files.h"
#include "engine/progress.h"
#include "engine/user_message.h"
#include "engine/wave_synthesis.h"

namespace wave {

enum class WavFormat { float32, pcm16, pcm24 };
enum class WavChannels { sum, components };  // one channel of the sum, or one per used row

// The seed of the dither when none is given: the same command gives the
// same file.
inline constexpr std::uint64_t default_dither_seed = 1;

struct WavOptions {
    WavChannels channels = WavChannels::sum;
    WavFormat format = WavFormat::float32;
    // Triangular dither of ±1 step added before integer samples are
    // rounded; float samples are never dithered.
    bool tpdf_dither = false;
    std::uint64_t seed = default_dither_seed;

    friend bool operator==(const WavOptions&, const WavOptions&) = default;
};

// The dither added to sample `index` (frame times channels plus channel)
// for `seed`: a - b for two uniform values in [0, 1) drawn from a SplitMix64
// mix of the seed and the index, so triangular on (-1, 1) steps, with mean
// 0, and the same whatever the blocks or threads the samples come in.
double tpdf_noise(std::uint64_t seed, std::uint64_t index);

// What writing found about the samples.
struct WavReport {
    // Samples an integer format cannot hold (integer formats): beyond [-1, 1],
    // or exactly 1, whose step lies one past the largest sample; each is
    // written as the nearest full-scale sample.
    std::uint64_t clipped = 0;
    std::uint64_t not_a_number = 0;  // NaN samples, written as 0
    double peak = 0.0;               // the largest magnitude among the written samples that are numbers
};

// A WAV file's rate is a whole number of samples per second, 1 to 2^31 - 1:
// the message when `sampling_freq` is not one.
std::optional<UserMessage> check_wav_rate(double sampling_freq);

// True when the samples make a file beyond what a WAV header's 32-bit sizes
// can hold (4 GiB), which is then written as RF64, WAV's 64-bit form.
bool needs_rf64(std::uint64_t frames, unsigned channels, WavFormat format);

// The bytes of a WAV file's header, up to the start of its samples, for
// `frames` frames of `channels` channels at `rate`: RIFF, or RF64 where
// needs_rf64 says so. The sizes are exact, so the file is complete without
// going back to its start: a pipe or a device gets a valid file too.
//
// The format chunk takes the oldest form that describes the samples, the one
// every reader knows:
// - 16-bit PCM of one or two channels: plain PCM (format tag 1, a fmt chunk
//   of 16 bytes), no fact chunk;
// - float of one or two channels: plain IEEE float (format tag 3, a fmt
//   chunk of 18 bytes whose extension size is 0), with a fact chunk;
// - 24-bit PCM, or more than two channels: the extensible form (tag
//   0xFFFE, a fmt chunk of 40 bytes with the valid bits, a channel mask and
//   the sub-format), with a fact chunk.
// The channel mask of the extensible form: the one channel of the sum is the
// front centre, as any mono file; the channels of the used rows are no
// loudspeakers, mask 0. The fact chunk holds the frame count, or 0xFFFFFFFF
// in an RF64 file whose count passes 32 bits (its ds64 chunk holds it).
std::string wav_header(std::uint64_t frames, unsigned channels, std::uint32_t rate, WavFormat format,
                       WavChannels layout);

// The channels of a WAV file of `components` used rows.
unsigned wav_channel_count(const WavOptions& options, std::size_t components);

// A WAV file's bytes, handed to `sink` as they are made: the header at once
// (the sizes are known from `frames`), then the samples of each block of
// frames, encoded by several threads the same bytes whatever their count.
// Blocks come as stream_waves and stream_result give them: time, sum, then
// each component; the time axis must be the rate's grid. Integer samples are
// the value, clipped to [-1, 1], times full scale (2^15, 2^23), plus the
// dither if asked for, rounded to the nearest integer, ties to even, and
// kept below full scale (a value of 1.0 or more is the largest sample, one
// step below 1, and counted as clipped). Float samples are the value
// rounded to the nearest float. A NaN becomes 0 in every format.
class WavWriter {
public:
    WavWriter(const WavOptions& options, std::uint64_t frames, unsigned channels, std::uint32_t rate,
              std::function<void(std::string_view)> sink);

    void write_frames(std::size_t rows, std::span<const double* const> columns);
    // What the samples written so far held.
    const WavReport& report() const { return report_; }

private:
    WavOptions options_;
    std::uint64_t frames_;
    unsigned channels_;
    std::function<void(std::string_view)> sink_;
    std::uint64_t written_ = 0;
    std::vector<char> bytes_;
    WavReport report_;
};

// The WAV file of `plan` (its time axis the rate's grid) written into
// `target` by the one writer's rules (engine/files.h), its samples computed
// block by block as they are written, reporting to `progress` and stopping
// when it asks. What the samples held goes to `report` once all are
// written. The same bytes as wavegen's --wav for the same form and options.
WriteOutcome write_wav(const OutputTarget& target, const WavePlan& plan, const WavOptions& options, WavReport& report,
                       Progress* progress = nullptr);

// What a written WAV file's samples held, where it matters for playing it:
// samples clipped or made 0, or a peak beyond full scale; nothing when every
// sample played as it was. `advice` ends the notes on clipped samples: the
// way to a format that keeps them, in the words of the caller's interface.
std::optional<std::string> wav_note(const WavReport& report, WavFormat format, std::string_view advice);

}  // namespace wave
