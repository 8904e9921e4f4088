// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/wav_output.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/platform.h"

#if defined(WAVE_HAVE_SNDFILE)
#include <sndfile.h>
#endif

namespace wave {
namespace {

constexpr double max_wav_rate = 2147483647.0;
constexpr std::size_t block_rows = 16'384;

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

UserMessage wav_failure(const std::string& description) {
    return {MessageKind::error, error_title, "WAV出力中にエラーが発生しました: " + description};
}

}  // namespace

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

#if defined(WAVE_HAVE_SNDFILE)

bool wav_output_available() {
    return true;
}

std::variant<WavReport, UserMessage> write_wav(const WavePlan& plan, const std::filesystem::path& target,
                                               WavChannels channels, WavFormat format,
                                               const std::function<void(std::size_t done)>& after_block) {
    const std::u8string utf8_name = target.filename().u8string();
    const std::string name(utf8_name.begin(), utf8_name.end());
    const auto channel_count = static_cast<unsigned>(channels == WavChannels::sum ? 1 : plan.components.size());
    const int subtype = format == WavFormat::pcm16   ? SF_FORMAT_PCM_16
                        : format == WavFormat::pcm24 ? SF_FORMAT_PCM_24
                                                     : SF_FORMAT_FLOAT;
    const int container = needs_rf64(plan.samples, channel_count, format) ? SF_FORMAT_RF64 : SF_FORMAT_WAV;

    WavReport report;
    const char* step = "を作成できません";
    try {
        ExclusiveFile file(target);
        step = "に書き込めません";
        SF_INFO info{};
        info.samplerate = static_cast<int>(plan.sampling_freq);
        info.channels = static_cast<int>(channel_count);
        info.format = container | subtype;
        SNDFILE* sound = sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_FALSE);
        if (sound == nullptr) {
            return wav_failure("ファイル「" + name + "」" + step + " (" + sf_strerror(nullptr) + ")。");
        }
        struct Closer {
            SNDFILE*& sound;
            ~Closer() {
                if (sound != nullptr) sf_close(sound);
            }
        } closer{sound};
        // Integer samples beyond full scale are clipped, never wrapped round.
        sf_command(sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);

        const bool integer = format != WavFormat::float32;
        std::vector<double> frames;
        stream_waves(plan, block_rows,
                     [&](std::size_t begin, std::size_t rows, std::span<const double* const> columns) {
                         frames.resize(rows * channel_count);
                         for (std::size_t k = 0; k < rows; ++k) {
                             for (unsigned c = 0; c < channel_count; ++c) {
                                 const double value = channels == WavChannels::sum ? columns[1][k] : columns[2 + c][k];
                                 const double magnitude = std::fabs(value);
                                 report.peak = std::max(report.peak, magnitude);
                                 if (integer && magnitude > 1.0) ++report.clipped;
                                 frames[k * channel_count + c] = value;
                             }
                         }
                         const auto wanted = static_cast<sf_count_t>(rows);
                         if (sf_writef_double(sound, frames.data(), wanted) != wanted) {
                             throw std::runtime_error(sf_strerror(sound));
                         }
                         after_block(begin + rows);
                     });
        const int closed = sf_close(sound);
        sound = nullptr;
        if (closed != 0) throw std::runtime_error(sf_error_number(closed));
        file.close();
        step = "を置き換えられません";
        file.replace_target();
        return report;
    } catch (const std::system_error& failure) {
        return wav_failure("ファイル「" + name + "」" + step + " (" + describe_error(failure.code()) + ")。");
    } catch (const std::runtime_error& failure) {
        // libsndfile's own description of what went wrong.
        return wav_failure("ファイル「" + name + "」" + step + " (" + failure.what() + ")。");
    }
}

#else

bool wav_output_available() {
    return false;
}

std::variant<WavReport, UserMessage> write_wav(const WavePlan&, const std::filesystem::path&, WavChannels, WavFormat,
                                               const std::function<void(std::size_t)>&) {
    return wav_failure("この wavegen は WAV ファイルを書けません。");
}

#endif

}  // namespace wave
