// SPDX-License-Identifier: GPL-3.0-or-later

// wavegen's audio output and presets: the WAV read back against the same
// run's CSV, its header, the choice of RF64, and presets saved and loaded.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/preset.h"
#include "cli/wav_output.h"
#include "cli/wavegen.h"
#include "tests/support/printers.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

using test_support::quoted;

struct Sound {
    SF_INFO info{};
    std::vector<double> samples;  // interleaved, as doubles
    std::vector<float> floats;    // the same, as stored for float files
};

Sound read_sound(const fs::path& file) {
    Sound sound;
    SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &sound.info);
    if (handle == nullptr) {
        ADD_FAILURE() << "cannot open " << file << ": " << sf_strerror(nullptr);
        return sound;
    }
    const auto count = static_cast<std::size_t>(sound.info.frames) * static_cast<std::size_t>(sound.info.channels);
    sound.samples.resize(count);
    sf_readf_double(handle, sound.samples.data(), sound.info.frames);
    sf_seek(handle, 0, SEEK_SET);
    sound.floats.resize(count);
    sf_readf_float(handle, sound.floats.data(), sound.info.frames);
    sf_close(handle);
    return sound;
}

// The columns of a CSV as doubles: [column][row].
std::vector<std::vector<double>> csv_columns(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the heading
    std::vector<std::vector<double>> columns;
    while (std::getline(lines, line)) {
        std::size_t column = 0;
        for (std::size_t start = 0;; ++column) {
            const std::size_t end = std::min(line.find(',', start), line.size());
            if (columns.size() <= column) columns.emplace_back();
            double value = 0.0;
            std::from_chars(line.data() + start, line.data() + end, value);
            columns[column].push_back(value);
            if (end == line.size()) break;
            start = end + 1;
        }
    }
    return columns;
}

class WavegenAudioTest : public ::testing::Test {
protected:
    int run(const std::string& arguments) {
        const std::string command = "cd " + quoted(folder_.path().string()) + " && " + quoted(WAVEGEN) + " " +
                                    arguments + " 2>" + quoted((folder_.path() / "err.txt").string());
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string err() const { return read_file(folder_.path() / "err.txt"); }

    test_support::TempFolder folder_;
};

TEST_F(WavegenAudioTest, Float32IsTheFloatRoundingOfTheSameRunsCsv) {
    ASSERT_EQ(
        run("--sampling-freq 48000 --duration 0.5 --graph-end 0.5 --use 1,4 --frequency 1=1000 --amplitude 4=0.25 "
            "--wav sum.wav --csv sum.csv"),
        0)
        << err();
    const auto columns = csv_columns(read_file(folder_.path() / "sum.csv"));
    ASSERT_EQ(columns.size(), 4u);
    // The CSV has the rate's grid too: the same run, the same axis.
    EXPECT_EQ(columns[0][1], 1.0 / 48000.0);
    const Sound sound = read_sound(folder_.path() / "sum.wav");
    EXPECT_EQ(sound.info.samplerate, 48000);
    EXPECT_EQ(sound.info.channels, 1);
    EXPECT_EQ(sound.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(sound.floats.size(), 24'000u);
    for (std::size_t k = 0; k < sound.floats.size(); ++k) {
        ASSERT_EQ(sound.floats[k], static_cast<float>(columns[1][k])) << "sample " << k;
    }
}

TEST_F(WavegenAudioTest, IntegerFormatsClipAndCountWhatTheyClip) {
    struct Case {
        const char* format;
        int subtype;
    };
    for (const Case& c : {Case{"pcm16", SF_FORMAT_PCM_16}, Case{"pcm24", SF_FORMAT_PCM_24}}) {
        SCOPED_TRACE(c.format);
        // Rows 1 and 2 at full amplitude: their sum runs past full scale.
        ASSERT_EQ(run(std::string("--sampling-freq 8000 --use 1,2,3 --wav-channels components --wav parts.wav ") +
                      "--wav-format " + c.format + " --csv parts.csv"),
                  0);
        const auto columns = csv_columns(read_file(folder_.path() / "parts.csv"));
        const Sound parts = read_sound(folder_.path() / "parts.wav");
        EXPECT_EQ(parts.info.channels, 3);
        EXPECT_EQ(parts.info.format, SF_FORMAT_WAVEX | c.subtype);
        // Each channel is its row, as libsndfile converts the same doubles.
        for (std::size_t k = 0; k < 8000; k += 97) {
            for (std::size_t channel = 0; channel < 3; ++channel) {
                ASSERT_NEAR(parts.samples[k * 3 + channel], columns[2 + channel][k], 1.0 / 32767.0);
            }
        }

        ASSERT_EQ(run(std::string("--sampling-freq 8000 --use 1,2 --wav sum.wav --wav-format ") + c.format +
                      " --csv sum.csv"),
                  0);
        const auto sums = csv_columns(read_file(folder_.path() / "sum.csv"))[1];
        // Below -1, or nearer to full scale (2^15, 2^23 steps) than to the
        // largest sample, one step below it: 1 itself and the half step
        // under it.
        const double steps = std::string(c.format) == "pcm16" ? 32768.0 : 8388608.0;
        std::size_t beyond = 0;
        for (double value : sums) beyond += value * steps >= steps - 0.5 || value < -1.0;
        ASSERT_GT(beyond, 0u);
        EXPECT_EQ(
            err().rfind(
                "注意: " + std::to_string(beyond) + " 個のサンプルが整数形式で表せる範囲を超えたため切り詰めました", 0),
            0u)
            << err();
        const Sound sum = read_sound(folder_.path() / "sum.wav");
        for (std::size_t k = 0; k < sums.size(); ++k) {
            // Clipped to full scale, never wrapped round to the other sign.
            if (sums[k] > 1.0) {
                ASSERT_GT(sum.samples[k], 0.99) << k;
            } else if (sums[k] < -1.0) {
                ASSERT_LT(sum.samples[k], -0.99) << k;
            }
        }
    }
}

// One row of `amplitude` (with `offset`) at a quarter of the sampling
// frequency, 8000 Hz, with a phase of 90 degrees: 400 samples of
// amplitude x (1, 0, -1, 0, ...) + offset, each peak exactly the amplitude
// (the sine of an angle within a few ulps of pi/2 is 1 in doubles), so
// 100 samples at each peak.
struct ClipCase {
    const char* name;
    const char* format;
    const char* amplitude;
    const char* offset;
    std::uint64_t clipped;  // worked out from the peaks above
    const char* peak;       // as the note prints it
    int top;                // the sample stored for the first peak
    int bottom;             // the sample stored for the second peak
};

class WavClipCount : public WavegenAudioTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(WavClipCount, CountsEverySampleTheFormatCannotHold) {
    const ClipCase& c = GetParam();
    ASSERT_EQ(
        run(std::string("--sampling-freq 8000 --samples 400 --use 1 --frequency 1=2000 --phase 1=90 ") +
            "--amplitude 1=" + c.amplitude + " --offset 1=" + c.offset + " --wav-format " + c.format + " --wav c.wav"),
        0)
        << err();
    if (c.clipped == 0) {
        EXPECT_EQ(err(), "");
    } else {
        EXPECT_EQ(err(), "注意: " + std::to_string(c.clipped) +
                             " 個のサンプルが整数形式で表せる範囲を超えたため切り詰めました (最大の絶対値 " + c.peak +
                             ")。振幅を下げるか、--wav-format float32 を使ってください。\n");
    }
    // The stored integers, as libsndfile reads them, left-justified in 32 bits.
    SF_INFO info{};
    SNDFILE* handle = sf_open((folder_.path() / "c.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(handle, nullptr) << sf_strerror(nullptr);
    std::vector<int> stored(400);
    EXPECT_EQ(sf_read_int(handle, stored.data(), 400), 400);
    sf_close(handle);
    const int shift = std::string(c.format) == "pcm16" ? 16 : 8;
    EXPECT_EQ(stored[0] >> shift, c.top);
    EXPECT_EQ(stored[2] >> shift, c.bottom);
    EXPECT_EQ(stored[396] >> shift, c.top);
    EXPECT_EQ(stored[398] >> shift, c.bottom);
}

INSTANTIATE_TEST_SUITE_P(Peaks, WavClipCount,
                         ::testing::Values(
                             // +1 is one step past the largest sample (32767, 8388607); -1 is the
                             // smallest sample itself.
                             ClipCase{"pcm16_at_one", "pcm16", "1", "0", 100, "1.0", 32767, -32768},
                             ClipCase{"pcm24_at_one", "pcm24", "1", "0", 100, "1.0", 8388607, -8388608},
                             // Peaks at 0 and -1: nothing past the samples.
                             ClipCase{"pcm16_at_minus_one", "pcm16", "0.5", "-0.5", 0, "", 0, -32768},
                             ClipCase{"pcm24_at_minus_one", "pcm24", "0.5", "-0.5", 0, "", 0, -8388608},
                             // 0.9999 x 32768 = 32764.7232, x 8388608 = 8387769.1392.
                             ClipCase{"pcm16_below_one", "pcm16", "0.9999", "0", 0, "", 32765, -32765},
                             ClipCase{"pcm24_below_one", "pcm24", "0.9999", "0", 0, "", 8387769, -8387769},
                             // Within half a step of 1, rounded to full scale, which no sample holds:
                             // 0.99999 x 32768 = 32767.67232; x 8388608 it is 8388524.11392, no clip.
                             ClipCase{"pcm16_half_a_step_below_one", "pcm16", "0.99999", "0", 100, "0.99999", 32767,
                                      -32768},
                             ClipCase{"pcm24_half_a_step_below_one", "pcm24", "0.99999", "0", 0, "", 8388524, -8388524},
                             // Both peaks beyond.
                             ClipCase{"pcm16_beyond_one", "pcm16", "1.5", "0", 200, "1.5", 32767, -32768},
                             ClipCase{"pcm24_beyond_one", "pcm24", "1.5", "0", 200, "1.5", 8388607, -8388608}),
                         [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST_F(WavegenAudioTest, RefusalsAndUsageErrors) {
    EXPECT_EQ(run("--use 1 --sampling-freq 44100.5 --wav x.wav"), 1);
    EXPECT_EQ(err(), "エラー: WAVファイルのサンプリング周波数は1から2147483647までの整数である必要があります。\n");
    EXPECT_EQ(run("--use 1 --sampling-freq 3e9 --duration 1e-9 --graph-end 1e-9 --wav x.wav"), 1);
    EXPECT_FALSE(fs::exists(folder_.path() / "x.wav"));

    for (const char* arguments : {"--use 1 --wav x.wav --time-axis span", "--use 1 --wav x.wav --wav-format pcm8",
                                  "--use 1 --time-axis grid", "--use 1 --wav x.wav --wav-channels left"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(run(arguments), 2);
        EXPECT_NE(err().find("使い方: wavegen"), std::string::npos) << err();
    }
    EXPECT_NE(err().find("--wav-channels"), std::string::npos);
    EXPECT_EQ(run("--use 1 --wav x.wav --time-axis span"), 2);
    EXPECT_NE(err().find("--wav には --time-axis rate が必要です"), std::string::npos) << err();

    // Notes go to standard error and change no output.
    EXPECT_EQ(run("--use 2 --sampling-freq 300 --wav x.wav"), 0);
    EXPECT_EQ(err().rfind("注意: 正弦波2の周波数 200.0 Hz はサンプリング周波数の半分 (150.0 Hz) 以上です。\n", 0), 0u)
        << err();
    // Exactly at half the sampling frequency already, just below not.
    EXPECT_EQ(run("--use 2 --sampling-freq 400 --wav x.wav"), 0);
    EXPECT_EQ(err(), "注意: 正弦波2の周波数 200.0 Hz はサンプリング周波数の半分 (200.0 Hz) 以上です。\n");
    EXPECT_EQ(run("--use 2 --sampling-freq 402 --wav x.wav"), 0);
    EXPECT_EQ(err(), "");
}

TEST(WavContainer, Rf64BeyondWhatA32BitHeaderHolds) {
    // 4 GiB less a header's room: a mono float file of 2^30 - 512 frames
    // still fits; a few more frames, or more channels, do not.
    EXPECT_FALSE(needs_rf64(44'100, 1, WavFormat::float32));
    EXPECT_FALSE(needs_rf64((std::uint64_t{1} << 30) - 512, 1, WavFormat::float32));
    EXPECT_TRUE(needs_rf64(std::uint64_t{1} << 30, 1, WavFormat::float32));
    EXPECT_TRUE(needs_rf64(1'000'000'000, 10, WavFormat::pcm16));
    EXPECT_FALSE(needs_rf64(1'000'000'000, 2, WavFormat::pcm16));
    EXPECT_TRUE(needs_rf64(1'000'000'000, 2, WavFormat::pcm24));
}

TEST(Preset, RoundTripsEveryTextAndTick) {
    WaveParameters saved;
    saved.sampling_freq = "48000";
    saved.graph_end = "０．５";
    saved.sine_vars[2] = saved.sine_vars[9] = true;
    saved.amplitude_vars[2] = "50%";
    saved.frequency_vars[9] = "a=b;c #d";
    saved.phase_vars[0] = "%(x)s";
    const test_support::TempFolder folder;
    ASSERT_EQ(save_preset(saved, {}, folder.path() / "p.ini"), WriteOutcome{Written{}});

    WaveParameters loaded;
    loaded.sine_vars[0] = true;  // what the preset says wins
    OutputChoices choices;
    ASSERT_FALSE(load_preset(folder.path() / "p.ini", loaded, choices).has_value());
    EXPECT_EQ(choices, OutputChoices{}) << "a preset of the form alone makes no output choice";
    EXPECT_EQ(loaded, saved);
}

TEST(Preset, LoadsEveryKeyOfAHandWrittenFile) {
    // Every key with a value no default has, so that a key the loader
    // passes over shows.
    std::string text = "[Form]\nsampling_freq = 1.5\nduration = 2.5\ngraph_start = 0.25\ngraph_end = 0.75\n";
    for (int row = 1; row <= 10; ++row) {
        const std::string n = std::to_string(row);
        text += "\n[Row" + n + "]\nused = " + (row % 2 == 0 ? "yes" : "no") + "\namplitude = a" + n +
                "\nfrequency = f" + n + "\nphase = p" + n + "\noffset = o" + n + "\n";
    }
    WaveParameters loaded;
    loaded.sine_vars.fill(true);
    OutputChoices choices;
    ASSERT_FALSE(read_preset(text, "p.ini", loaded, choices).has_value());
    WaveParameters expected;
    expected.sampling_freq = "1.5";
    expected.duration = "2.5";
    expected.graph_start = "0.25";
    expected.graph_end = "0.75";
    for (std::size_t row = 0; row < 10; ++row) {
        const std::string n = std::to_string(row + 1);
        expected.sine_vars[row] = row % 2 == 1;
        expected.amplitude_vars[row] = "a" + n;
        expected.frequency_vars[row] = "f" + n;
        expected.phase_vars[row] = "p" + n;
        expected.offset_vars[row] = "o" + n;
    }
    EXPECT_EQ(loaded, expected);
}

TEST(WavRate, IsAWholeNumberFromOneTo2147483647) {
    for (const double rate : {1.0, 44100.0, 2147483647.0}) EXPECT_FALSE(check_wav_rate(rate).has_value()) << rate;
    for (const double rate : {0.0, 0.5, -44100.0, 44100.5, 2147483648.0, 1e300}) {
        EXPECT_TRUE(check_wav_rate(rate).has_value()) << rate;
    }
}

TEST(Preset, FaultsNameTheFileAndTheLine) {
    const test_support::TempFolder folder;
    struct Case {
        std::string text;
        std::string fault;
    };
    const Case cases[] = {
        {"[Form]\nsampling_freq = 1\nduration\n", "p.ini」の3行目は [セクション] でも「キー = 値」でもありません。"},
        {"sampling_freq = 1\n", "p.ini」の1行目の項目は、どの [セクション] よりも前にあります。"},
        {"[Form]\nduration = 1\nduration = 2\n", "p.ini」の3行目のキーはすでに指定されています。"},
        {"[Row2]\nused = maybe\n", "p.ini」の [Row2] used の値「maybe」は yes でも no でもありません。"},
        {"[Form]\nduration = %(nothing)s\n", "p.ini」の [Form] duration の値にある %(name)s の参照を展開できません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WaveParameters parameters;
        OutputChoices choices;
        const auto fault = load_preset(folder.write("p.ini", c.text), parameters, choices);
        ASSERT_TRUE(fault.has_value());
        EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
    }
    WaveParameters parameters;
    OutputChoices choices;
    EXPECT_NE(load_preset(folder.path() / "missing.ini", parameters, choices).value_or("").find("」が見つかりません。"),
              std::string::npos);
}

TEST(Preset, SavesOnlyTextsThatReadBackAsTheyAre) {
    struct Case {
        const char* name;
        void (*edit)(WaveParameters&);
        FieldRef field;
        const char* reason;
    };
    const Case cases[] = {
        {"line feed", [](WaveParameters& p) { p.duration = "1\n2"; }, {FormField::duration, 0}, "改行を含む"},
        {"lone carriage return",
         [](WaveParameters& p) { p.amplitude_vars[0] = "1\r2"; },
         {FormField::amplitude, 0},
         "改行を含む"},
        {"bytes that are not UTF-8",
         [](WaveParameters& p) { p.phase_vars[4] = "\xff"; },
         {FormField::phase, 4},
         "UTF-8 ではない"},
        {"blank at the start",
         [](WaveParameters& p) { p.offset_vars[9] = " 1"; },
         {FormField::offset, 9},
         "先頭か末尾に空白文字がある"},
        {"tab at the end",
         [](WaveParameters& p) { p.graph_end = "1\t"; },
         {FormField::graph_end, 0},
         "先頭か末尾に空白文字がある"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveParameters parameters;
        c.edit(parameters);
        const auto found = find_unsavable_text(parameters);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->field, c.field);
        EXPECT_EQ(found->reason, c.reason);
    }
    EXPECT_FALSE(find_unsavable_text(WaveParameters{}).has_value());
}

TEST(Preset, LoadRefusesAValueOverSeveralLines) {
    // Continuation lines make one value of several lines: no field's text.
    WaveParameters parameters;
    OutputChoices choices;
    const auto fault = read_preset("[Form]\nduration = 1\n  2\n", "p.ini", parameters, choices);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(*fault,
              "プリセット「p.ini」の [Form] duration の値は複数行にわたるため、フィールドのテキストになりません。");
}

// 0.9 MB of references to a key of 9,000 characters, 99 to a level and 990
// levels to each field's value, given in DEFAULT for every section: within
// every bound of depth, size and count, it once took 26 seconds to load.
std::string reference_bomb_preset() {
    const std::string name(9'000, 'L');
    std::string text = "[DEFAULT]\n" + name + " =\nx =";
    for (int i = 0; i < 99; ++i) text += " %(" + name + ")s";
    for (const char* key : {"sampling_freq", "duration", "amplitude", "frequency"}) {
        text += "\n" + std::string(key) + " =";
        for (int i = 0; i < 990; ++i) text += " %(x)s";
    }
    return text + "\n[Form]\n[Row1]\n";
}

TEST(Preset, ReferencesThatTakeTooMuchWorkAreAFault) {
    WaveParameters parameters;
    OutputChoices choices;
    const auto fault = read_preset(reference_bomb_preset(), "p.ini", parameters, choices);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(*fault, "プリセット「p.ini」の [Form] sampling_freq の値にある %(name)s の参照を展開できません。");
}

// Asked for a stop at its `checks`-th look.
class StopAtCheck final : public Progress {
public:
    explicit StopAtCheck(int checks) : checks_(checks) {}
    void report(std::uint64_t, std::uint64_t) override {}
    bool stop_requested() override { return ++looked_ >= checks_; }
    int looked() const { return looked_; }

private:
    int checks_;
    int looked_ = 0;
};

TEST(Preset, LoadingStopsWhenAsked) {
    const test_support::TempFolder folder;
    const auto file = folder.write("p.ini", reference_bomb_preset());
    WaveParameters parameters;
    OutputChoices choices;
    // Past the checks before the first value's expansion: the stop is seen
    // inside it.
    StopAtCheck stop(4);
    EXPECT_THROW(load_preset(file, parameters, choices, &stop), Cancelled);
    EXPECT_EQ(stop.looked(), 4);
    // An ordinary preset, with no stop asked for, loads.
    StopAtCheck never(1'000'000);
    EXPECT_FALSE(load_preset(folder.write("q.ini", "[Form]\nduration = 2\n"), parameters, choices, &never));
    EXPECT_EQ(parameters.duration, "2");
}

// wavegen on `preset`, given Ctrl+C once it catches it and before the load's
// first look at it: the load ends there, not a second later.
[[noreturn]] void run_wavegen_interrupted(std::string preset) {
    catch_interrupts();
    std::raise(SIGINT);
    std::string program = "wavegen", option = "--preset", use = "--use", row = "1";
    char* argv[] = {program.data(), option.data(), preset.data(), use.data(), row.data(), nullptr};
    std::exit(run_wavegen(5, argv, {}));
}

TEST(Preset, CtrlCWhileWavegenLoadsOneEndsTheRunAsInterrupted) {
    // In a process of its own: the interrupt stays noted for the process's life.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test_support::TempFolder folder;
    const std::string path = test_support::utf8_of(folder.write("bomb.ini", reference_bomb_preset()));
    EXPECT_EXIT(run_wavegen_interrupted(path), ::testing::ExitedWithCode(exit_interrupted),
                "^wavegen: 中断しました。\n$");
}

TEST(Preset, NamesAndValuesInFaultsStayOnTheirLine) {
    WaveParameters parameters;
    OutputChoices choices;
    EXPECT_EQ(read_preset("[Row1]\nused = \u2028x\u202e\n", "a\nエラー: b.ini", parameters, choices).value_or(""),
              "プリセット「a\\x0aエラー: b.ini」の [Row1] used の値「\\u2028x\\u202e」は yes でも no でもありません。");
}

TEST_F(WavegenAudioTest, RefusesToSaveWhatWouldNotReadBack) {
    EXPECT_EQ(run("--use 1 --amplitude \"$(printf '1=1\\r2')\" --save-preset p.ini"), 2);
    EXPECT_EQ(err().rfind("wavegen: --amplitude 1 のテキストは改行を含むため、--save-preset では保存できません。\n", 0),
              0u)
        << err();
    EXPECT_EQ(run("--use 1 --sampling-freq ' 8000' --save-preset p.ini"), 2);
    EXPECT_EQ(err().rfind("wavegen: --sampling-freq のテキストは先頭か末尾に空白文字があるため", 0), 0u) << err();
    EXPECT_FALSE(fs::exists(folder_.path() / "p.ini"));
}

TEST_F(WavegenAudioTest, EveryFormatWritesANotANumberAsZeroAndCountsIt) {
    // At t = 1/4 s the 1 Hz rows are 1e308 * 1 + 1e308 = +inf and its
    // mirror image -inf, whose sum is not a number; elsewhere they cancel.
    const std::string form =
        "--sampling-freq 4 --use 1,2 --frequency 1=1 --frequency 2=1 --amplitude 1=1e308 --offset 1=1e308 "
        "--amplitude 2=-1e308 --offset 2=-1e308 --wav nan.wav --wav-format ";
    struct Case {
        const char* format;
        std::size_t bytes;  // a sample's
        const char* note;
    };
    const Case cases[] = {
        {"pcm16", 2,
         "注意: 1 個のサンプルを切り詰めました: 1 個は数値でないため 0 にしました (数値の最大の絶対値 0.0)。"
         "振幅を下げるか、--wav-format float32 を使ってください。\n"},
        {"pcm24", 3,
         "注意: 1 個のサンプルを切り詰めました: 1 個は数値でないため 0 にしました (数値の最大の絶対値 0.0)。"
         "振幅を下げるか、--wav-format float32 を使ってください。\n"},
        {"float32", 4, "注意: 1 個のサンプルは数値でないため 0 にしました (数値の最大の絶対値 0.0)。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_EQ(run(form + c.format), 0) << err();
        EXPECT_EQ(err(), c.note);
        const Sound sound = read_sound(folder_.path() / "nan.wav");
        EXPECT_EQ(sound.samples, (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
        const std::string bytes = read_file(folder_.path() / "nan.wav");
        // Every sample's bytes are zeros: no NaN's bit pattern in the file.
        EXPECT_EQ(bytes.substr(bytes.size() - c.bytes * sound.samples.size()).find_first_not_of('\0'),
                  std::string::npos);
    }
}

TEST_F(WavegenAudioTest, PresetsSaveLoadAndYieldToLaterOptions) {
    ASSERT_EQ(run("--use 2,3 --frequency 3=750 --sampling-freq 8000 --save-preset p.ini"), 0) << err();
    ASSERT_EQ(run("--use 2,3 --frequency 3=750 --sampling-freq 8000 --csv direct.csv"), 0);
    ASSERT_EQ(run("--preset p.ini --csv loaded.csv"), 0) << err();
    EXPECT_EQ(read_file(folder_.path() / "loaded.csv"), read_file(folder_.path() / "direct.csv"));

    // A field given on the command line replaces the preset's.
    ASSERT_EQ(run("--preset p.ini --sampling-freq 4000"), 0);
    ASSERT_EQ(run("--preset p.ini --sampling-freq 4000 --csv - > summary.csv"), 0);
    EXPECT_EQ(csv_columns(read_file(folder_.path() / "summary.csv"))[0].size(), 4000u);

    folder_.write("bad.ini", "[Form]\nnot an entry\n");
    EXPECT_EQ(run("--preset bad.ini"), 2);
    EXPECT_EQ(err().rfind("wavegen: プリセット「bad.ini」の2行目", 0), 0u) << err();
}

}  // namespace
}  // namespace wave
