// SPDX-License-Identifier: GPL-3.0-or-later

// WAV files written here rather than through an audio library: the length is
// known before the first sample, so the header is written once, first, with
// its exact sizes. Every target then gets a complete file in one pass
// through the one writer (files.h): a file, a device, a FIFO or a pipe,
// which cannot be gone back to for a header written last. The samples are
// converted here too, so that each integer is the nearest one.
#include "cli/wav_output.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/csv_export.h"
#include "engine/worker_pool.h"

namespace wave {
namespace {

constexpr double max_wav_rate = 2147483647.0;
// Frames computed and written together: few enough that a block's arrays
// stay in the caches, enough that each block's work dwarfs handing it on.
constexpr std::size_t wav_block_frames = 16'384;
// Samples one thread encodes at a time.
constexpr std::size_t samples_per_part = 8'192;

// The format tags of the fmt chunk.
constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_ieee_float = 3;
constexpr std::uint16_t format_extensible = 0xFFFE;
// The rest of the sub-format GUID of the extensible form, after the format
// tag in its first four bytes: {xxxxxxxx-0000-0010-8000-00AA00389B71}.
constexpr unsigned char guid_tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The channel mask of the extensible form. The sum is one channel, given the
// mono layout's position, the front centre, so that it plays as any mono
// file does. The used rows' channels are signals side by side, not
// loudspeaker feeds: no position, mask 0, so that no player takes them for
// surround sound and mixes them down.
std::uint32_t channel_mask(WavChannels layout, unsigned channels) {
    constexpr std::uint32_t front_center = 0x4;
    return layout == WavChannels::sum && channels == 1 ? front_center : 0;
}

unsigned bytes_per_sample(WavFormat format) {
    switch (format) {
        case WavFormat::pcm16:
            return 2;
        case WavFormat::pcm24:
            return 3;
        case WavFormat::float32:
            break;
    }
    return 4;
}

// Little-endian fields, as RIFF wants them whatever the machine.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void put_id(std::string& out, const char (&id)[5]) {
    out.append(id, 4);
}

// The nearest whole number to `x`, ties to even, for |x| < 2^51: adding
// and taking away 1.5 * 2^52 leaves no bits below the units, and the
// addition rounds as IEEE arithmetic does, to the nearest, ties to even.
// Plain arithmetic, unlike nearbyint, which saves and restores the
// floating-point state at every call.
inline double nearest_whole(double x) {
    constexpr double shift = 0x1.8p52;
    return (x + shift) - shift;
}

// Turns doubles into the file's sample bytes and keeps the report.
class SampleEncoder {
public:
    SampleEncoder(const WavOptions& options, WavReport& report)
        : format_(options.format), dither_(options.tpdf_dither), seed_(options.seed), report_(report) {}

    // Encodes `count` samples, each `value(i)`, the first being sample
    // `index` of the file (frame times channels plus channel).
    template <class Value>
    char* encode(std::size_t count, std::uint64_t index, const Value& value, char* out) {
        switch (format_) {
            case WavFormat::float32:
                for (std::size_t i = 0; i < count; ++i) out = encode_float(value(i), out);
                return out;
            case WavFormat::pcm16:
                for (std::size_t i = 0; i < count; ++i) out = encode_integer<2>(value(i), index + i, out);
                return out;
            case WavFormat::pcm24:
                break;
        }
        for (std::size_t i = 0; i < count; ++i) out = encode_integer<3>(value(i), index + i, out);
        return out;
    }

private:
    // A NaN would make a file that players and tools misread (some take it
    // for text): it is written as 0 and counted, as in the integer formats.
    char* encode_float(double value, char* out) {
        if (std::isnan(value)) {
            ++report_.not_a_number;
            value = 0.0;
        }
        report_.peak = std::max(report_.peak, std::fabs(value));
        return store<4>(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
    }

    template <unsigned bytes>
    char* encode_integer(double value, std::uint64_t index, char* out) {
        // Full scale is 2^15 (2^23), as readers divide by it: -1.0 is the
        // smallest sample, and 1.0 lies one step past the largest. Ties go
        // to the even neighbour, so no value is pushed in one direction on
        // average.
        constexpr double full_scale = bytes == 2 ? 32768.0 : 8388608.0;
        const bool not_a_number = std::isnan(value);
        bool clipped = false;
        if (not_a_number) {
            ++report_.not_a_number;
            value = 0.0;
        } else {
            const double magnitude = std::fabs(value);
            report_.peak = std::max(report_.peak, magnitude);
            if (magnitude > 1.0) {
                clipped = true;
                value = std::clamp(value, -1.0, 1.0);
            }
        }
        double scaled = value * full_scale;
        if (dither_ && !not_a_number) scaled += tpdf_noise(seed_, index);
        // Every sample whose nearest integer the format cannot hold is
        // clipped: 1.0 itself, a value within half a step of it, one the
        // dither pushed past either end.
        const double nearest = nearest_whole(scaled);
        const double whole = std::clamp(nearest, -full_scale, full_scale - 1.0);
        if (clipped || whole != nearest) ++report_.clipped;
        return store<bytes>(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)));
    }

    template <unsigned bytes>
    static char* store(char* out, std::uint32_t bits) {
        for (unsigned i = 0; i < bytes; ++i) *out++ = static_cast<char>((bits >> (8 * i)) & 0xFF);
        return out;
    }

    WavFormat format_;
    bool dither_;
    std::uint64_t seed_;
    WavReport& report_;
};

}  // namespace

double tpdf_noise(std::uint64_t seed, std::uint64_t index) {
    std::uint64_t z = seed + (index + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const double a = static_cast<double>(z >> 32) * 0x1p-32;
    const double b = static_cast<double>(z & 0xFFFFFFFFu) * 0x1p-32;
    return a - b;
}

std::optional<UserMessage> check_wav_rate(double sampling_freq) {
    if (sampling_freq >= 1.0 && sampling_freq <= max_wav_rate && std::trunc(sampling_freq) == sampling_freq) {
        return std::nullopt;
    }
    return UserMessage{MessageKind::error, error_title,
                       "WAVファイルのサンプリング周波数は1から2147483647までの整数である必要があります。"};
}

bool needs_rf64(std::uint64_t frames, unsigned channels, WavFormat format) {
    // The header and its chunks take well under a kilobyte; the rest of the
    // 32-bit RIFF size is left for them.
    constexpr std::uint64_t riff_limit = 0xFFFFFFFFull - 1024;
    const std::uint64_t frame_bytes = std::uint64_t{channels} * bytes_per_sample(format);
    return frames > riff_limit / frame_bytes;
}

std::string wav_header(std::uint64_t frames, unsigned channels, std::uint32_t rate, WavFormat format,
                       WavChannels layout) {
    const bool rf64 = needs_rf64(frames, channels, format);
    const bool is_float = format == WavFormat::float32;
    const unsigned sample_bytes = bytes_per_sample(format);
    const std::uint64_t data_bytes = frames * channels * sample_bytes;
    // A chunk of odd length is followed by a pad byte.
    const std::uint64_t padded_data = data_bytes + (data_bytes & 1);

    // The plain forms, which every reader knows, describe one or two
    // channels of 16-bit PCM or of float samples; anything else needs the
    // extensible form.
    const bool extensible = sample_bytes == 3 || channels > 2;
    const std::uint16_t tag = is_float ? format_ieee_float : format_pcm;
    std::string fmt;
    put(fmt, extensible ? format_extensible : tag, 2);
    put(fmt, channels, 2);
    put(fmt, rate, 4);
    put(fmt, std::uint64_t{rate} * channels * sample_bytes, 4);  // bytes per second
    put(fmt, channels * sample_bytes, 2);                        // bytes per frame
    put(fmt, 8 * sample_bytes, 2);                               // bits per sample
    if (extensible) {
        put(fmt, 22, 2);                // the extension's size
        put(fmt, 8 * sample_bytes, 2);  // valid bits: all of them
        put(fmt, channel_mask(layout, channels), 4);
        put(fmt, tag, 4);
        fmt.append(reinterpret_cast<const char*>(guid_tail), sizeof guid_tail);
    } else if (is_float) {
        put(fmt, 0, 2);  // every format but plain PCM has the extension's size, here none
    }
    // Formats other than plain PCM carry the frame count in a fact chunk,
    // whose 32 bits say "see ds64" where the count passes them.
    std::string fact;
    if (extensible || is_float) {
        put_id(fact, "fact");
        put(fact, 4, 4);
        put(fact, std::min<std::uint64_t>(frames, 0xFFFFFFFFu), 4);
    }

    constexpr std::uint64_t ds64_bytes = 8 + 28;
    const std::uint64_t riff_bytes =
        4 + (rf64 ? ds64_bytes : 0) + 8 + fmt.size() + fact.size() + 8 + padded_data;  // after "RIFF" and its size

    std::string header;
    if (rf64) {
        // RF64 keeps the real sizes in its ds64 chunk; the 32-bit fields say
        // "look there".
        put_id(header, "RF64");
        put(header, 0xFFFFFFFFu, 4);
        put_id(header, "WAVE");
        put_id(header, "ds64");
        put(header, 28, 4);
        put(header, riff_bytes, 8);
        put(header, data_bytes, 8);
        put(header, frames, 8);
        put(header, 0, 4);  // no table of other chunks' sizes
    } else {
        put_id(header, "RIFF");
        put(header, riff_bytes, 4);
        put_id(header, "WAVE");
    }
    put_id(header, "fmt ");
    put(header, fmt.size(), 4);
    header += fmt;
    header += fact;
    put_id(header, "data");
    put(header, rf64 ? 0xFFFFFFFFu : data_bytes, 4);
    return header;
}

WavWriter::WavWriter(const WavOptions& options, std::uint64_t frames, unsigned channels, std::uint32_t rate,
                     std::function<void(std::string_view)> sink)
    : options_(options), frames_(frames), channels_(channels), sink_(std::move(sink)) {
    sink_(wav_header(frames, channels, rate, options.format, options.channels));
}

void WavWriter::write_frames(std::size_t rows, std::span<const double* const> columns) {
    const unsigned sample_bytes = bytes_per_sample(options_.format);
    const std::size_t samples = rows * channels_;
    bytes_.resize(samples * sample_bytes);
    const std::uint64_t index = written_ * channels_;
    // Parts of the block encoded by several threads, each into its own
    // stretch of the bytes and with its own report; the reports are joined
    // in order, so the file and the report are the same whatever the count.
    const std::size_t parts = (samples + samples_per_part - 1) / samples_per_part;
    std::vector<WavReport> reports(parts);
    parallel_for(parts, samples < samples_per_part ? 1 : 0, [&](std::size_t part) -> std::uint64_t {
        const std::size_t first = part * samples_per_part;
        const std::size_t count = std::min(samples_per_part, samples - first);
        SampleEncoder encoder(options_, reports[part]);
        char* const out = bytes_.data() + first * sample_bytes;
        if (options_.channels == WavChannels::sum) {
            const double* sum = columns[1] + first;
            encoder.encode(
                count, index + first, [sum](std::size_t i) { return sum[i]; }, out);
        } else {
            // Frames interleave the channels: sample j is row j % channels of frame j / channels.
            encoder.encode(
                count, index + first,
                [&](std::size_t i) {
                    const std::size_t j = first + i;
                    return columns[2 + j % channels_][j / channels_];
                },
                out);
        }
        return 0;
    });
    for (const WavReport& part : reports) {
        report_.clipped += part.clipped;
        report_.not_a_number += part.not_a_number;
        report_.peak = std::max(report_.peak, part.peak);
    }
    sink_({bytes_.data(), bytes_.size()});
    written_ += rows;
    // A chunk of odd length is followed by a pad byte.
    if (written_ == frames_ && frames_ * channels_ * sample_bytes % 2 != 0) sink_(std::string_view("\0", 1));
}

unsigned wav_channel_count(const WavOptions& options, std::size_t components) {
    return static_cast<unsigned>(options.channels == WavChannels::sum ? 1 : components);
}

WriteOutcome write_wav(const OutputTarget& target, const WavePlan& plan, const WavOptions& options, WavReport& report,
                       Progress* progress) {
    return write_output(
        target,
        [&](OutputFile& file) {
            WavWriter writer(options, plan.samples, wav_channel_count(options, plan.components.size()),
                             static_cast<std::uint32_t>(plan.sampling_freq),
                             [&](std::string_view bytes) { file.write(bytes); });
            stream_waves(
                plan, wav_block_frames,
                [&](std::size_t, std::size_t rows, std::span<const double* const> columns) {
                    writer.write_frames(rows, columns);
                },
                progress);
            report = writer.report();
        },
        progress);
}

std::optional<std::string> wav_note(const WavReport& report, WavFormat format, std::string_view advice) {
    const std::string peak = format_number(report.peak);
    if (report.not_a_number > 0 && format == WavFormat::float32) {
        return std::to_string(report.not_a_number) + " 個のサンプルは数値でないため 0 にしました (数値の最大の絶対値 " +
               peak + ")。";
    }
    if (report.not_a_number > 0) {
        std::string text = std::to_string(report.clipped + report.not_a_number) + " 個のサンプルを切り詰めました: ";
        if (report.clipped > 0) text += std::to_string(report.clipped) + " 個は整数形式で表せる範囲を超え、";
        text += std::to_string(report.not_a_number) + " 個は数値でないため 0 にしました (数値の最大の絶対値 " + peak +
                ")。";
        text += advice;
        return text;
    }
    if (report.clipped > 0) {
        std::string text = std::to_string(report.clipped) +
                           " 個のサンプルが整数形式で表せる範囲を超えたため切り詰めました (最大の絶対値 " + peak +
                           ")。";
        text += advice;
        return text;
    }
    if (report.peak > 1.0) {
        return "最大の絶対値 " + peak +
               " がフルスケール (1.0) を超えています。再生や変換で切り詰められることがあります。";
    }
    return std::nullopt;
}

}  // namespace wave
