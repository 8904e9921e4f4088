// SPDX-License-Identifier: GPL-3.0-or-later

// wavegen's WAV files measured against a float64 computation of the same
// tone made here from its formula: integer samples on the nearest step,
// dither that is white and unbiased, headers that readers take without a
// word, the length as asked for, standard output, and the output choices a
// preset keeps. Read back with libsndfile, as an audio tool reads them.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cli/wav_output.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

struct Samples {
    SF_INFO info{};
    std::vector<int> integers;  // as stored, for PCM files
    std::vector<float> floats;  // as stored, for float files
    std::string log;            // libsndfile's account of the header
};

Samples read_samples(const fs::path& file) {
    Samples samples;
    SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &samples.info);
    if (handle == nullptr) {
        ADD_FAILURE() << "libsndfile cannot open " << file << ": " << sf_strerror(nullptr);
        return samples;
    }
    char log[8192] = {};
    sf_command(handle, SFC_GET_LOG_INFO, log, sizeof log);
    samples.log = log;
    const auto count = static_cast<std::size_t>(samples.info.frames * samples.info.channels);
    if ((samples.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT) {
        samples.floats.resize(count);
        sf_read_float(handle, samples.floats.data(), static_cast<sf_count_t>(count));
    } else {
        // libsndfile hands integers over left-justified in 32 bits.
        const int shift = (samples.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? 16 : 8;
        samples.integers.resize(count);
        sf_read_int(handle, samples.integers.data(), static_cast<sf_count_t>(count));
        for (int& value : samples.integers) value >>= shift;
    }
    sf_close(handle);
    return samples;
}

class WavExactness : public ::testing::Test {
protected:
    test_support::ProcessResult run(const std::vector<std::string>& arguments) const {
        test_support::ProcessOptions options;
        options.folder = folder_.path();
        return test_support::run_program(WAVEGEN, arguments, options);
    }

    fs::path path(const std::string& name) const { return folder_.path() / name; }

    test_support::TempFolder folder_;
};

// A 1 kHz tone of amplitude 0.5 at 48 kHz for one second: the reference,
// x[k] = 0.5 sin(2π · 1000 · k / 48000), in float64.
constexpr int rate = 48'000;
double reference(std::size_t k) {
    return 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * (static_cast<double>(k) / rate));
}

// The power of `signal` at `hertz` (a whole number of cycles over the
// signal, so the bin is exact), by the direct sum.
double power_at(const std::vector<double>& signal, double hertz) {
    double re = 0.0;
    double im = 0.0;
    for (std::size_t k = 0; k < signal.size(); ++k) {
        const double angle = 2.0 * std::numbers::pi * hertz * static_cast<double>(k) / rate;
        re += signal[k] * std::cos(angle);
        im -= signal[k] * std::sin(angle);
    }
    return re * re + im * im;
}

struct Measure {
    double max_error = 0.0;       // largest |sample - reference| in steps (LSB)
    double mean_error = 0.0;      // in steps
    double off_nearest = 0.0;     // share of samples not on the step nearest the reference
    double harmonic_ratio = 0.0;  // strongest harmonic of the error over the error's noise floor
};

Measure measure_integers(const std::vector<int>& stored, double full_scale) {
    Measure m;
    std::vector<double> error(stored.size());
    std::size_t off = 0;
    for (std::size_t k = 0; k < stored.size(); ++k) {
        const double exact = reference(k) * full_scale;
        error[k] = stored[k] - exact;
        m.max_error = std::max(m.max_error, std::fabs(error[k]));
        m.mean_error += error[k] / static_cast<double>(stored.size());
        off += stored[k] != static_cast<int>(std::nearbyint(exact));
    }
    m.off_nearest = static_cast<double>(off) / static_cast<double>(stored.size());
    // Harmonics of 1 kHz against bins half-way between them.
    double harmonics = 0.0;
    double floor = 0.0;
    for (int n = 1; n <= 23; ++n) {
        harmonics = std::max(harmonics, power_at(error, 1000.0 * n));
        floor += power_at(error, 1000.0 * n + 500.0) / 23.0;
    }
    m.harmonic_ratio = floor > 0.0 ? harmonics / floor : INFINITY;
    return m;
}

TEST_F(WavExactness, SamplesAgainstAFloat64Reference) {
    struct Case {
        const char* name;
        const char* format;
        bool dither;
        double full_scale;  // 0 for float
    };
    const Case cases[] = {
        {"float32", "float32", false, 0.0},       {"pcm16", "pcm16", false, 32768.0},
        {"pcm24", "pcm24", false, 8388608.0},     {"pcm16 tpdf", "pcm16", true, 32768.0},
        {"pcm24 tpdf", "pcm24", true, 8388608.0},
    };
    std::printf(
        "\n| format | max error (LSB) | mean error (LSB) | not at the nearest step | strongest harmonic / floor |\n"
        "|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"--sampling-freq", std::to_string(rate),
                                           "--use",           "1",
                                           "--frequency",     "1=1000",
                                           "--amplitude",     "1=0.5",
                                           "--wav",           "tone.wav",
                                           "--wav-format",    c.format};
        if (c.dither) arguments.insert(arguments.end(), {"--dither", "tpdf"});
        const auto result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const Samples samples = read_samples(path("tone.wav"));
        ASSERT_EQ(samples.info.frames, rate);
        if (c.full_scale == 0.0) {
            // Float: each sample is the float nearest the reference.
            std::size_t off = 0;
            double max_error = 0.0;
            for (std::size_t k = 0; k < samples.floats.size(); ++k) {
                off += samples.floats[k] != static_cast<float>(reference(k));
                const double ulp =
                    std::nextafter(std::fabs(samples.floats[k]), INFINITY) - std::fabs(samples.floats[k]);
                max_error = std::max(max_error, std::fabs(samples.floats[k] - reference(k)) / ulp);
            }
            std::printf("| float32 | %.3f (of the float's own step) | - | %zu of %d | - |\n", max_error, off, rate);
            EXPECT_EQ(off, 0u);
            EXPECT_LE(max_error, 0.5);
            continue;
        }
        const Measure m = measure_integers(samples.integers, c.full_scale);
        std::printf("| %s | %.3f | %+.5f | %.1f %% | %.3g |\n", c.name, m.max_error, m.mean_error,
                    100.0 * m.off_nearest, m.harmonic_ratio);
        // The error of n samples of mean 0 and deviation 1/2 step (rounding
        // and triangular dither together) stays within four of its
        // standard errors.
        const double mean_bound = 4.0 * 0.5 / std::sqrt(static_cast<double>(rate));
        EXPECT_LT(std::fabs(m.mean_error), mean_bound);
        if (c.dither) {
            EXPECT_LE(m.max_error, 1.5);
            // White: no harmonic of the tone stands out of the error's floor
            // (a bin of white noise passes 15 times the mean power once in
            // 3 million).
            EXPECT_LT(m.harmonic_ratio, 15.0);
        } else {
            EXPECT_LE(m.max_error, 0.5 + 1e-9);
            EXPECT_EQ(m.off_nearest, 0.0);
            // Without dither the error repeats with the tone: all harmonics.
            EXPECT_GT(m.harmonic_ratio, 1e6) << "the whiteness check would not see a tonal error";
        }
    }
}

TEST_F(WavExactness, DitherIsTheSameForTheSameSeed) {
    auto tone = [&](const std::string& name, const std::vector<std::string>& more) {
        std::vector<std::string> arguments{"--sampling-freq", "8000",  "--use",    "1",   "--wav", name,
                                           "--wav-format",    "pcm16", "--dither", "tpdf"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        EXPECT_EQ(run(arguments).status, 0);
        return read_file(path(name));
    };
    const std::string first = tone("a.wav", {});
    EXPECT_EQ(tone("b.wav", {}), first) << "the default seed gives the same file each time";
    EXPECT_EQ(tone("c.wav", {"--seed", "1"}), first) << "the default seed is 1";
    const std::string seven = tone("d.wav", {"--seed", "7"});
    EXPECT_NE(seven, first);
    EXPECT_EQ(tone("e.wav", {"--seed", "7"}), seven);
    EXPECT_EQ(run({"--use", "1", "--wav", "f.wav", "--seed", "-1"}).status, 2);
}

// Little-endian fields of a header, read at a byte offset.
struct Fields {
    const std::string& bytes;
    std::uint32_t u16(std::size_t at) const {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at)) |
                                          static_cast<unsigned char>(bytes.at(at + 1)) << 8);
    }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    std::uint64_t u64(std::size_t at) const { return std::uint64_t{u32(at)} | std::uint64_t{u32(at + 4)} << 32; }
    std::string id(std::size_t at) const { return bytes.substr(at, 4); }
};

// The sub-format GUID of the extensible form after the format tag in its
// first two bytes: {0000xxxx-0000-0010-8000-00AA00389B71}.
const std::string guid_tail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);

// A header as a reader walks it, each size and offset worked out by hand:
// "RIFF", size, "WAVE" (12 bytes); "fmt " and its size (8); the fmt chunk
// from byte 20: tag, channels, rate, bytes per second, bytes per frame,
// bits (16 bytes), then the extension's size (2 more), then for the
// extensible form valid bits, channel mask and the sub-format (22 more);
// a fact chunk of 12 bytes where there is one; "data" and its size (8).
struct HeaderCase {
    const char* name;
    std::vector<std::string> arguments;
    unsigned channels;
    unsigned sample_bytes;
    std::uint32_t tag;
    std::uint32_t fmt_size;
    bool fact;
    std::uint32_t mask;  // extensible only
    std::size_t header;  // the bytes before the first sample
    int sndfile_format;
};

class WavHeaders : public WavExactness, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(WavHeaders, ArePlainWhereThePlainFormsHoldTheSamples) {
    const HeaderCase& c = GetParam();
    // 100 frames at 8000 Hz.
    std::vector<std::string> arguments{"--sampling-freq", "8000", "--samples", "100", "--wav", "h.wav"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string bytes = read_file(path("h.wav"));
    const std::uint32_t data_bytes = 100 * c.channels * c.sample_bytes;
    ASSERT_EQ(bytes.size(), c.header + data_bytes);
    const Fields h{bytes};
    EXPECT_EQ(h.id(0), "RIFF");
    EXPECT_EQ(h.u32(4), c.header + data_bytes - 8);
    EXPECT_EQ(h.id(8), "WAVE");
    EXPECT_EQ(h.id(12), "fmt ");
    EXPECT_EQ(h.u32(16), c.fmt_size);
    EXPECT_EQ(h.u16(20), c.tag);
    EXPECT_EQ(h.u16(22), c.channels);
    EXPECT_EQ(h.u32(24), 8000u);
    EXPECT_EQ(h.u32(28), 8000 * c.channels * c.sample_bytes);
    EXPECT_EQ(h.u16(32), c.channels * c.sample_bytes);
    EXPECT_EQ(h.u16(34), 8 * c.sample_bytes);
    if (c.fmt_size == 18) {
        EXPECT_EQ(h.u16(36), 0u) << "no extension";
    }
    if (c.fmt_size == 40) {
        EXPECT_EQ(h.u16(36), 22u);
        EXPECT_EQ(h.u16(38), 8 * c.sample_bytes) << "valid bits";
        EXPECT_EQ(h.u32(40), c.mask);
        EXPECT_EQ(h.u16(44), c.sample_bytes == 4 ? 3u : 1u) << "float or PCM";
        EXPECT_EQ(bytes.substr(46, 14), guid_tail);
    }
    const std::size_t data = c.header - 8;
    if (c.fact) {
        EXPECT_EQ(h.id(data - 12), "fact");
        EXPECT_EQ(h.u32(data - 8), 4u);
        EXPECT_EQ(h.u32(data - 4), 100u) << "the frame count";
    }
    EXPECT_EQ(bytes.find("fact") != std::string::npos, c.fact);
    EXPECT_EQ(h.id(data), "data");
    EXPECT_EQ(h.u32(data + 4), data_bytes);

    const Samples samples = read_samples(path("h.wav"));
    EXPECT_EQ(samples.info.format, c.sndfile_format);
    EXPECT_EQ(samples.info.channels, static_cast<int>(c.channels));
    EXPECT_EQ(samples.info.frames, 100);
    // libsndfile marks what it finds wrong with asterisks or "should". A
    // mask of 0, channels at no loudspeaker position, is the one remark it
    // may make, and reads past.
    std::string log = samples.log;
    const std::string no_position = "Channel Mask  : 0x0 (should not be zero)";
    if (const std::size_t at = log.find(no_position); c.mask == 0 && at != std::string::npos) {
        log.erase(at, no_position.size());
    }
    EXPECT_EQ(log.find("**"), std::string::npos) << samples.log;
    EXPECT_EQ(log.find("should"), std::string::npos) << samples.log;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WavHeaders,
    ::testing::Values(
        // 12 + 8 + 18 + 12 + 8 = 58.
        HeaderCase{"float32_mono", {"--use", "1"}, 1, 4, 3, 18, true, 0, 58, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        HeaderCase{"float32_stereo",
                   {"--use", "1,2", "--wav-channels", "components"},
                   2,
                   4,
                   3,
                   18,
                   true,
                   0,
                   58,
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        // 12 + 8 + 16 + 8 = 44.
        HeaderCase{"pcm16_mono",
                   {"--use", "1", "--wav-format", "pcm16"},
                   1,
                   2,
                   1,
                   16,
                   false,
                   0,
                   44,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        HeaderCase{"pcm16_stereo",
                   {"--use", "1,2", "--wav-format", "pcm16", "--wav-channels", "components"},
                   2,
                   2,
                   1,
                   16,
                   false,
                   0,
                   44,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        // 12 + 8 + 40 + 12 + 8 = 80; the sum is the front centre (0x4).
        HeaderCase{"pcm24_mono",
                   {"--use", "1", "--wav-format", "pcm24"},
                   1,
                   3,
                   0xFFFE,
                   40,
                   true,
                   0x4,
                   80,
                   SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
        // A row is no loudspeaker, even alone.
        HeaderCase{"pcm24_one_row",
                   {"--use", "3", "--wav-format", "pcm24", "--wav-channels", "components"},
                   1,
                   3,
                   0xFFFE,
                   40,
                   true,
                   0,
                   80,
                   SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
        HeaderCase{"float32_six_rows",
                   {"--use", "1,2,3,4,5,6", "--wav-channels", "components"},
                   6,
                   4,
                   0xFFFE,
                   40,
                   true,
                   0,
                   80,
                   SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
        HeaderCase{"pcm16_three_rows",
                   {"--use", "1,2,3", "--wav-format", "pcm16", "--wav-channels", "components"},
                   3,
                   2,
                   0xFFFE,
                   40,
                   true,
                   0,
                   80,
                   SF_FORMAT_WAVEX | SF_FORMAT_PCM_16}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST_F(WavExactness, OddSampleBytesAreFollowedByAPadByte) {
    // Samples of an odd number of bytes (24 bits, one channel, an odd count)
    // are followed by a pad byte the size leaves out, as RIFF has it; every
    // frame reads back.
    ASSERT_EQ(run({"--sampling-freq", "8001", "--use", "1", "--wav-format", "pcm24", "--wav", "odd.wav"}).status, 0);
    const std::string bytes = read_file(path("odd.wav"));
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(bytes.size(), data + 8 + 8001 * 3 + 1);
    EXPECT_EQ(bytes.back(), '\0');
    EXPECT_EQ(read_samples(path("odd.wav")).info.frames, 8001);
}

// An RF64 header, worked out by hand: "RF64", 0xFFFFFFFF, "WAVE" (12
// bytes); the ds64 chunk (8 + 28: the RIFF size, the data size and the
// frame count in 64 bits, an empty table) from byte 12; the fmt chunk from
// byte 48; a fact chunk where the format has one; "data" and 0xFFFFFFFF.
struct Rf64Case {
    const char* name;
    std::uint64_t frames;
    unsigned channels;
    WavFormat format;
    WavChannels layout;
    std::uint32_t fmt_size;
    std::uint32_t tag;
    std::optional<std::uint32_t> fact;  // the fact chunk's count, where there is one
    std::uint32_t mask;                 // extensible only
    std::size_t header;
    std::uint64_t data_bytes;
    std::uint64_t riff_bytes;  // the whole file but its first 8 bytes, a pad byte included
};

class Rf64Headers : public ::testing::TestWithParam<Rf64Case> {};

TEST_P(Rf64Headers, KeepTheRealSizesInTheirDs64Chunk) {
    const Rf64Case& c = GetParam();
    ASSERT_TRUE(needs_rf64(c.frames, c.channels, c.format));
    const std::string header = wav_header(c.frames, c.channels, 48'000, c.format, c.layout);
    ASSERT_EQ(header.size(), c.header);
    const Fields h{header};
    EXPECT_EQ(h.id(0), "RF64");
    EXPECT_EQ(h.u32(4), 0xFFFFFFFFu);
    EXPECT_EQ(h.id(8), "WAVE");
    EXPECT_EQ(h.id(12), "ds64");
    EXPECT_EQ(h.u32(16), 28u);
    EXPECT_EQ(h.u64(20), c.riff_bytes);
    EXPECT_EQ(h.u64(28), c.data_bytes);
    EXPECT_EQ(h.u64(36), c.frames);
    EXPECT_EQ(h.u32(44), 0u);
    EXPECT_EQ(h.id(48), "fmt ");
    EXPECT_EQ(h.u32(52), c.fmt_size);
    EXPECT_EQ(h.u16(56), c.tag);
    EXPECT_EQ(h.u16(58), c.channels);
    if (c.fmt_size == 40) {
        EXPECT_EQ(h.u32(76), c.mask);
    }
    const std::size_t data = c.header - 8;
    if (c.fact) {
        EXPECT_EQ(h.id(data - 12), "fact");
        EXPECT_EQ(h.u32(data - 4), *c.fact);
    }
    EXPECT_EQ(header.find("fact") != std::string::npos, c.fact.has_value());
    EXPECT_EQ(h.id(data), "data");
    EXPECT_EQ(h.u32(data + 4), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Rf64Headers,
    ::testing::Values(
        // 2^30 frames of one float channel: 4 GiB of samples, past what 32
        // bits hold, in 12 + 36 + 26 + 12 + 8 = 94 bytes of header. The
        // count itself fits in the fact chunk.
        Rf64Case{"float32_mono", std::uint64_t{1} << 30, 1, WavFormat::float32, WavChannels::sum, 18, 3, 1u << 30, 0,
                 94, 4'294'967'296, 94 - 8 + 4'294'967'296},
        // 2^32 + 1 frames: the count passes 32 bits, the fact chunk says "see ds64".
        Rf64Case{"float32_stereo_long", 4'294'967'297, 2, WavFormat::float32, WavChannels::components, 18, 3,
                 0xFFFFFFFFu, 0, 94, 34'359'738'376, 94 - 8 + 34'359'738'376},
        // Plain PCM has no fact chunk: 12 + 36 + 24 + 8 = 80.
        Rf64Case{"pcm16_stereo", std::uint64_t{1} << 30, 2, WavFormat::pcm16, WavChannels::components, 16, 1,
                 std::nullopt, 0, 80, 4'294'967'296, 80 - 8 + 4'294'967'296},
        // 3 (2^31 + 1) bytes of samples, an odd count followed by a pad
        // byte: 12 + 36 + 48 + 12 + 8 = 116.
        Rf64Case{"pcm24_mono_odd", 2'147'483'649, 1, WavFormat::pcm24, WavChannels::sum, 40, 0xFFFE, 2'147'483'649u,
                 0x4, 116, 6'442'450'947, 116 - 8 + 6'442'450'947 + 1}),
    [](const ::testing::TestParamInfo<Rf64Case>& info) { return std::string(info.param.name); });

TEST_F(WavExactness, LengthIsTheCountAskedFor) {
    // 96000 x 2.01 is 192959.99999999997 in doubles: the window's count is
    // 192959, --samples gives 192960.
    auto frames_of = [&](const std::vector<std::string>& length) {
        std::vector<std::string> arguments{"--sampling-freq", "96000", "--use", "1", "--wav", "n.wav"};
        arguments.insert(arguments.end(), length.begin(), length.end());
        const auto result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        return std::pair{read_samples(path("n.wav")).info.frames, result.err};
    };
    const auto [truncated, note] = frames_of({"--duration", "2.01"});
    EXPECT_EQ(truncated, 192'959);
    EXPECT_EQ(note,
              "注意: サンプル数はサンプリング周波数 × 出力秒数 (192959.99999999997) を切り捨てた 192959 です。"
              "192960 個にするには --samples 192960 を使ってください。\n");
    const auto [counted, quiet] = frames_of({"--samples", "192960"});
    EXPECT_EQ(counted, 192'960);
    EXPECT_EQ(quiet, "");
    EXPECT_EQ(frames_of({"--duration", "2"}).second, "") << "a whole product needs no note";

    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--samples", "10", "--duration", "1"}, {"--samples", "-1"}, {"--samples", "1e3"}}) {
        SCOPED_TRACE(wrong.front() + " " + wrong[1]);
        std::vector<std::string> arguments{"--use", "1", "--wav", "w.wav"};
        arguments.insert(arguments.end(), wrong.begin(), wrong.end());
        EXPECT_EQ(run(arguments).status, 2);
    }
}

TEST_F(WavExactness, DisplayWindowIsJudgedOnlyWhereItIsUsed) {
    // Half a second: the start values' display window (to 1 s) lies beyond it.
    EXPECT_EQ(run({"--duration", "0.5", "--use", "1", "--wav", "half.wav"}).status, 0);
    EXPECT_EQ(run({"--duration", "0.5", "--use", "1"}).status, 0) << "the summary needs no window";
    const std::string window_error =
        "エラー: グラフ表示範囲が無効です。開始時間は0以上、終了時間は出力秒数以下、かつ開始時間は終了時間より小さく"
        "してください。\n";
    const auto asked = run({"--duration", "0.5", "--use", "1", "--wav", "w.wav", "--graph-end", "0.8"});
    EXPECT_EQ(asked.status, 1);
    EXPECT_EQ(asked.err, window_error);
#if defined(WAVE_HAVE_PNG)
    const auto charted = run({"--duration", "0.5", "--use", "1", "--png", "c.png"});
    EXPECT_EQ(charted.status, 1);
    EXPECT_EQ(charted.err, window_error);
#endif
}

TEST_F(WavExactness, StandardOutputGetsTheSameFile) {
    const std::vector<std::string> tone{"--sampling-freq", "8000", "--use", "1,2", "--wav-format", "pcm24", "--wav"};
    std::vector<std::string> to_file = tone;
    to_file.push_back("file.wav");
    ASSERT_EQ(run(to_file).status, 0);
    std::vector<std::string> to_output = tone;
    to_output.push_back("-");
    const auto piped = run(to_output);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, read_file(path("file.wav")));
    EXPECT_EQ(test_support::folder_entries(folder_.path()), std::vector<std::string>{"file.wav"}) << "no file named -";
    EXPECT_EQ(run({"--use", "1", "--wav", "-", "--csv", "-"}).status, 2);
}

TEST_F(WavExactness, PresetsKeepTheOutputChoices) {
    const std::vector<std::string> choices{"--wav-format", "pcm24", "--wav-channels", "components", "--dither", "tpdf",
                                           "--seed",       "7",     "--samples",      "1000"};
    std::vector<std::string> save{"--use", "1,2", "--save-preset", "p.ini"};
    save.insert(save.end(), choices.begin(), choices.end());
    ASSERT_EQ(run(save).status, 0);
    const std::string preset = read_file(path("p.ini"));
    EXPECT_NE(preset.find("\n[Output]\nwav_format = pcm24\nwav_channels = components\ndither = tpdf\nseed = 7\n"
                          "samples = 1000\n"),
              std::string::npos)
        << preset;

    std::vector<std::string> direct{"--use", "1,2", "--wav", "direct.wav"};
    direct.insert(direct.end(), choices.begin(), choices.end());
    ASSERT_EQ(run(direct).status, 0);
    ASSERT_EQ(run({"--preset", "p.ini", "--wav", "loaded.wav"}).status, 0);
    EXPECT_EQ(read_file(path("loaded.wav")), read_file(path("direct.wav")));

    // The command line's choice wins over the preset's; a duration replaces
    // the preset's count. (Float samples take no dither.)
    ASSERT_EQ(run({"--preset", "p.ini", "--wav", "float.wav", "--wav-format", "float32", "--dither", "none",
                   "--duration", "0.5"})
                  .status,
              0);
    const Samples floats = read_samples(path("float.wav"));
    EXPECT_EQ(floats.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    EXPECT_EQ(floats.info.frames, 22'050);

    folder_.write("bad.ini", "[Output]\nwav_format = pcm8\n");
    const auto bad = run({"--preset", "bad.ini", "--wav", "x.wav"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(
        bad.err.rfind(
            "wavegen: プリセット「bad.ini」の [Output] wav_format の値「pcm8」は --wav-format の値ではありません。", 0),
        0u)
        << bad.err;
}

}  // namespace
}  // namespace wave
