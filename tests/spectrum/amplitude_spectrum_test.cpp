// SPDX-License-Identifier: GPL-3.0-or-later

// The spectrum of waves the engine synthesises, against the answers known
// from how they were made: each row's amplitude where its frequency shows.
// The table of what was read is printed at the end.
#include "spectrum/amplitude_spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/wave_synthesis.h"
#include "spectrum/spectrum_peaks.h"

namespace wave {
namespace {

// What was read for each row of each case, printed as a table at the end.
class KnownAnswerTable : public ::testing::Environment {
public:
    static void record(const std::string& line) {
        const std::lock_guard lock(mutex());
        lines().push_back(line);
    }

    void TearDown() override {
        if (lines().empty()) return;
        std::printf(
            "\n| case | row | shows at Hz (expected) | peak read at Hz | amplitude expected | amplitude read | error "
            "|\n|---|---|---|---|---|---|---|\n");
        for (const std::string& line : lines()) std::printf("%s\n", line.c_str());
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> table;
        return table;
    }
    static std::mutex& mutex() {
        static std::mutex lock;
        return lock;
    }
};
[[maybe_unused]] const auto* const table = ::testing::AddGlobalTestEnvironment(new KnownAnswerTable);

std::string text(double value) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    return std::string(buffer,
                       std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr);
}

struct Row {
    double amplitude;
    double frequency;
    double phase = 0.0;
    double offset = 0.0;
};

// The form with `rows` in its first rows, as the engine reads it.
Generation synthesise(double sampling_freq, double duration, const std::vector<Row>& rows, TimeAxis axis) {
    WaveParameters parameters;
    parameters.sampling_freq = text(sampling_freq);
    parameters.duration = text(duration);
    parameters.graph_end = text(duration);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        parameters.sine_vars[k] = true;
        parameters.amplitude_vars[k] = text(rows[k].amplitude);
        parameters.frequency_vars[k] = text(rows[k].frequency);
        parameters.phase_vars[k] = text(rows[k].phase);
        parameters.offset_vars[k] = text(rows[k].offset);
    }
    GenerationAttempt outcome = generate_waves(parameters, {1, {axis}});
    if (!std::holds_alternative<Generation>(outcome)) throw std::logic_error("the form was refused");
    return std::get<Generation>(std::move(outcome));
}

Spectrum spectrum_of(const Generation& generation) {
    return display_window_spectrum(generation.result.time, generation.result.combined_wave, generation.window.start,
                                   generation.window.end);
}

struct ExpectedPeak {
    double frequency;  // where the row shows
    double amplitude;
    bool folded = false;
};

struct KnownAnswer {
    const char* name;
    double sampling_freq;
    double duration;
    TimeAxis axis;
    std::vector<Row> rows;
    std::vector<ExpectedPeak> peaks;  // in order of frequency
    double at_zero = -1.0;            // the amplitude at 0 Hz; negative: not checked
    double valley = -1.0;             // a frequency between peaks where the spectrum must fall; negative: none
    std::size_t points = 0;           // of the transform; 0: the count of samples
};

class SpectrumKnownAnswer : public ::testing::TestWithParam<KnownAnswer> {};

// fs = 1000 Hz for 1 s on the rate grid: 1000 samples, bins 1 Hz apart.
// On the window's axis the same form spaces its samples 1/999 s apart: the
// spectrum's sampling frequency is 999 Hz, its bins 0.999 Hz apart.
INSTANTIATE_TEST_SUITE_P(
    Rows, SpectrumKnownAnswer,
    ::testing::Values(
        KnownAnswer{"OnABin", 1000, 1, TimeAxis::rate, {{0.7, 100}}, {{100, 0.7}}},
        KnownAnswer{"HalfwayBetweenBins", 1000, 1, TimeAxis::rate, {{0.7, 100.5}}, {{100.5, 0.7}}},
        KnownAnswer{"AQuarterBinOffWithAPhase", 1000, 1, TimeAxis::rate, {{0.7, 250.25, 30}}, {{250.25, 0.7}}},
        KnownAnswer{"OnTheWindowsAxis", 1000, 1, TimeAxis::span, {{0.7, 100}}, {{100, 0.7}}},
        KnownAnswer{"OffsetAtZeroHertz", 1000, 1, TimeAxis::rate, {{0.7, 100, 0, 0.3}}, {{100, 0.7}}, 0.3},
        KnownAnswer{"NegativeOffsetAlone", 1000, 1, TimeAxis::rate, {{0.0, 100, 0, -0.45}}, {{100, 0.0}}, 0.45},
        // 20 s: bins 0.05 Hz apart, the flat top's lobe about 0.5 Hz wide.
        KnownAnswer{"TwoRowsOneHertzApart",
                    1000,
                    20,
                    TimeAxis::rate,
                    {{0.7, 100}, {0.5, 101}},
                    {{100, 0.7}, {101, 0.5}},
                    -1.0,
                    100.5},
        KnownAnswer{"SixTenthsOfTheRateFoldsToFourTenths", 1000, 1, TimeAxis::rate, {{0.7, 600}}, {{400, 0.7, true}}},
        KnownAnswer{"FoldsAboutTheWindowsOwnRate", 1000, 1, TimeAxis::span, {{0.7, 600}}, {{399, 0.7, true}}},
        KnownAnswer{"AFullTurnAboveShowsBelow", 1000, 1, TimeAxis::rate, {{0.7, 1100}}, {{100, 0.7, true}}},
        // 1009 samples, a prime count, padded to 1024 points: lines 1009/1024 Hz apart.
        KnownAnswer{"PrimeCountPaddedToAFastLength",
                    1009,
                    1,
                    TimeAxis::rate,
                    {{0.7, 100.3}, {0.2, 300}},
                    {{100.3, 0.7}, {300, 0.2}},
                    -1.0,
                    200.0,
                    1024},
        KnownAnswer{"StartValuesRowsOneToThree",
                    44100,
                    1,
                    TimeAxis::span,
                    {{1, 100}, {1, 200}, {1, 300}},
                    {{100, 1}, {200, 1}, {300, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(SpectrumKnownAnswer, ReadsEachRowsAmplitudeWhereItShows) {
    const KnownAnswer& c = GetParam();
    const Generation generation = synthesise(c.sampling_freq, c.duration, c.rows, c.axis);
    const Spectrum spectrum = spectrum_of(generation);
    const double samples = static_cast<double>(generation.result.time.size());
    // The samples' own rate: on the window's axis, (N - 1) / duration.
    const double rate = c.axis == TimeAxis::rate ? c.sampling_freq : (samples - 1) / c.duration;
    const double points = c.points != 0 ? static_cast<double>(c.points) : samples;
    EXPECT_NEAR(spectrum.sampling_freq, rate, 1e-9 * rate);
    EXPECT_NEAR(spectrum.bin_width, rate / points, 1e-12 * rate);
    ASSERT_EQ(spectrum.frequency.size(), static_cast<std::size_t>(points) / 2 + 1);
    ASSERT_EQ(spectrum.amplitude.size(), spectrum.frequency.size());
    EXPECT_EQ(spectrum.frequency.front(), 0.0);
    EXPECT_NEAR(spectrum.frequency.back(), std::floor(points / 2) * rate / points, 1e-9 * rate);

    const std::vector<SpectrumPeak> peaks = find_row_peaks(spectrum, generation.components);
    ASSERT_EQ(peaks.size(), c.peaks.size());
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        const ExpectedPeak& expected = c.peaks[k];
        SCOPED_TRACE(expected.frequency);
        EXPECT_NEAR(peaks[k].frequency, expected.frequency, 1e-9 * rate);
        EXPECT_EQ(peaks[k].folded, expected.folded);
        const double tolerance = std::max(0.01 * expected.amplitude, 1e-6);
        EXPECT_NEAR(peaks[k].amplitude, expected.amplitude, tolerance);

        // Independently of the marks: the spectrum's highest bin within five
        // bins is the one nearest the frequency, and reads the amplitude.
        const auto nearest = static_cast<std::ptrdiff_t>(std::lround(expected.frequency / spectrum.bin_width));
        const auto from = std::max<std::ptrdiff_t>(nearest - 5, 0);
        const auto to = std::min<std::ptrdiff_t>(nearest + 6, static_cast<std::ptrdiff_t>(spectrum.amplitude.size()));
        const auto highest = std::max_element(spectrum.amplitude.begin() + from, spectrum.amplitude.begin() + to);
        const double read_at = spectrum.frequency[static_cast<std::size_t>(highest - spectrum.amplitude.begin())];
        if (expected.amplitude > 0) {
            EXPECT_LE(std::abs(read_at - expected.frequency), spectrum.bin_width) << read_at;
            EXPECT_NEAR(*highest, expected.amplitude, tolerance);
        }
        const std::size_t row = peaks[k].rows.front();
        KnownAnswerTable::record(
            "| " + std::string(c.name) + " | " + std::to_string(row + 1) + " | " + fixed(c.rows[row].frequency, 2) +
            " → " + fixed(expected.frequency, 2) + " | " + fixed(read_at, 3) + " | " + fixed(expected.amplitude, 3) +
            " | " + fixed(peaks[k].amplitude, 6) + " | " +
            (expected.amplitude > 0
                 ? fixed(100.0 * (peaks[k].amplitude - expected.amplitude) / expected.amplitude, 4) + " %"
                 : "-") +
            " |");
    }
    if (c.at_zero >= 0) {
        EXPECT_NEAR(spectrum.amplitude.front(), c.at_zero, std::max(0.01 * c.at_zero, 1e-6));
        if (c.at_zero > 0) {
            KnownAnswerTable::record("| " + std::string(c.name) + " | offset | 0 | 0.000 | " + fixed(c.at_zero, 3) +
                                     " | " + fixed(spectrum.amplitude.front(), 6) + " | " +
                                     fixed(100.0 * (spectrum.amplitude.front() - c.at_zero) / c.at_zero, 4) + " % |");
        }
    }
    if (c.valley >= 0) {
        // Two peaks, not one: between them the spectrum falls far below both.
        const auto at = static_cast<std::size_t>(std::lround(c.valley / spectrum.bin_width));
        EXPECT_LT(spectrum.amplitude[at], 0.05 * c.peaks.back().amplitude) << spectrum.amplitude[at];
    }
}

TEST(SpectrumKnownAnswer, ReadsWithinOnePercentWhereverBetweenTwoBins) {
    // 1000 samples on a 1 Hz grid, the row moved across a bin in 1/20 steps.
    double worst = 0.0;
    for (int step = 0; step <= 20; ++step) {
        const double frequency = 123.0 + step / 20.0;
        const Generation generation = synthesise(1000, 1, {{0.7, frequency, 45}}, TimeAxis::rate);
        const std::vector<SpectrumPeak> peaks = find_row_peaks(spectrum_of(generation), generation.components);
        ASSERT_EQ(peaks.size(), 1u);
        const double error = std::abs(peaks[0].amplitude - 0.7) / 0.7;
        EXPECT_LT(error, 0.01) << frequency;
        worst = std::max(worst, error);
    }
    KnownAnswerTable::record("| BetweenBinsSweep (21 places across a bin) | 1 | 123.00–124.00 | - | 0.700 | - | " +
                             fixed(100.0 * worst, 4) + " % at worst |");
}

struct FewSamples {
    const char* name;
    std::vector<double> samples;
    double spacing;
    const char* refusal;  // part of the message; empty: a spectrum is expected
};

class SpectrumOfFewSamples : public ::testing::TestWithParam<FewSamples> {};

INSTANTIATE_TEST_SUITE_P(
    Counts, SpectrumOfFewSamples,
    ::testing::Values(FewSamples{"None", {}, 0.5, "サンプルがありません"}, FewSamples{"One", {0.5}, 0.5, "1点だけ"},
                      FewSamples{"TwoEqual", {0.5, 0.5}, 0.5, ""}, FewSamples{"TwoAlternating", {0.5, -0.5}, 0.5, ""},
                      FewSamples{"Three", {0.5, 0.5, 0.5}, 0.5, ""}, FewSamples{"ZeroSpacing", {0.5, 0.5}, 0.0, "間隔"},
                      FewSamples{"NotANumber", {0.5, std::numeric_limits<double>::quiet_NaN()}, 0.5, "有限でない"},
                      FewSamples{"Infinite", {std::numeric_limits<double>::infinity(), 0.5}, 0.5, "有限でない"},
                      FewSamples{"ZeroSpacingQuoted", {0.5, 0.5}, 0.0, "サンプルの間隔 0 秒から"},
                      FewSamples{"NegativeSpacing", {0.5, 0.5}, -0.001, "サンプルの間隔 -0.001 秒から"},
                      FewSamples{"SpacingNotANumber",
                                 {0.5, 0.5},
                                 std::numeric_limits<double>::quiet_NaN(),
                                 "サンプルの間隔 nan 秒から"},
                      FewSamples{"SpacingWithoutAFiniteFrequency", {0.5, 0.5}, 1e-310, "サンプルの間隔 1e-310 秒から"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(SpectrumOfFewSamples, GivesADefinedResultOrSaysWhyNot) {
    const FewSamples& c = GetParam();
    if (*c.refusal != '\0') {
        try {
            amplitude_spectrum(c.samples, c.spacing);
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& refusal) {
            EXPECT_NE(std::string(refusal.what()).find(c.refusal), std::string::npos) << refusal.what();
        }
        return;
    }
    const Spectrum spectrum = amplitude_spectrum(c.samples, c.spacing);
    ASSERT_EQ(spectrum.frequency.size(), c.samples.size() / 2 + 1);
    ASSERT_EQ(spectrum.amplitude.size(), spectrum.frequency.size());
    EXPECT_EQ(spectrum.sampling_freq, 2.0);
    EXPECT_EQ(spectrum.frequency.front(), 0.0);
    for (const double amplitude : spectrum.amplitude) {
        EXPECT_TRUE(std::isfinite(amplitude) && amplitude >= 0.0) << amplitude;
    }
    // A constant reads itself at 0 Hz, however few its samples.
    if (c.samples.size() >= 2 && c.samples[0] == c.samples[1]) {
        EXPECT_NEAR(spectrum.amplitude.front(), 0.5, 1e-6);
    }
}

TEST(SpectrumOfFewSamples, OneSampleInTheWindowIsRefusedTwoAreDrawn) {
    // 1 Hz for 1 s: one sample. 2 Hz for 1 s: two, at 0 and 1 s.
    for (const double rate : {1.0, 2.0}) {
        SCOPED_TRACE(rate);
        const Generation generation = synthesise(rate, 1, {{0.0, 0.25, 0, 0.5}}, TimeAxis::span);
        if (rate == 1.0) {
            EXPECT_THROW(spectrum_of(generation), std::runtime_error);
        } else {
            const Spectrum spectrum = spectrum_of(generation);
            EXPECT_EQ(spectrum.frequency, (std::vector<double>{0.0, 0.5}));
            EXPECT_NEAR(spectrum.amplitude.front(), 0.5, 1e-6);
        }
    }
}

TEST(DisplayWindowSpectrum, TakesTheWindowsSamplesAtTheirOwnSpacing) {
    // Time 0, 0.1, ..., 1.0; the window 0.25 to 0.65 holds 0.3 to 0.6.
    std::vector<double> time;
    std::vector<double> values;
    for (int k = 0; k <= 10; ++k) {
        time.push_back(k / 10.0);
        values.push_back(k >= 3 && k <= 6 ? 1.0 : 100.0);
    }
    const Spectrum spectrum = display_window_spectrum(time, values, 0.25, 0.65);
    EXPECT_EQ(spectrum.frequency.size(), 3u);
    EXPECT_NEAR(spectrum.sampling_freq, 10.0, 1e-9);
    EXPECT_NEAR(spectrum.amplitude.front(), 1.0, 1e-9) << "a sample outside the window was taken";
    EXPECT_NEAR(sample_spacing(std::span(time).subspan(3, 4)), 0.1, 1e-15);
    EXPECT_EQ(sample_spacing(std::span(time).subspan(0, 1)), 0.0);

    try {
        display_window_spectrum(time, values, 0.21, 0.29);
        ADD_FAILURE() << "an empty window was taken";
    } catch (const std::runtime_error& refusal) {
        EXPECT_EQ(std::string(refusal.what()), "表示範囲 0.210～0.290 秒にサンプルがありません。");
    }
    EXPECT_THROW(display_window_spectrum(time, std::span(values).first(5), 0.0, 1.0), std::runtime_error);
}

// A stop asked for at the first report.
class StopAtOnce final : public Progress {
public:
    void report(std::uint64_t, std::uint64_t) override { ++reports; }
    bool stop_requested() override { return true; }
    int reports = 0;
};

TEST(AmplitudeSpectrum, TheBinsWithoutAMirrorImageAreNotDoubled) {
    // A constant, and samples that alternate (a cosine at exactly half the
    // sampling frequency): each has its whole amplitude in one bin, 0 Hz or
    // the last, which has no mirror image to take half of it. 1024 is a fast
    // length: nothing is padded.
    constexpr std::size_t n = 1024;
    const std::vector<double> constant(n, 0.5);
    std::vector<double> alternating(n);
    for (std::size_t k = 0; k < n; ++k) alternating[k] = k % 2 == 0 ? 0.25 : -0.25;
    const Spectrum flat = amplitude_spectrum(constant, 1.0 / 1000.0);
    const Spectrum nyquist = amplitude_spectrum(alternating, 1.0 / 1000.0);
    ASSERT_EQ(nyquist.amplitude.size(), n / 2 + 1);
    EXPECT_NEAR(flat.amplitude.front(), 0.5, 1e-12);
    EXPECT_NEAR(nyquist.frequency.back(), 500.0, 1e-9);
    EXPECT_NEAR(nyquist.amplitude.back(), 0.25, 1e-12);
}

// A constant and samples that alternate (a tone at exactly half the
// sampling frequency) have bins of their own without a mirror image; the
// window's spread of each into the bins beside must not read as a tone
// there, doubled. Samples 1 ms apart: 1000 Hz.
struct EdgeCase {
    const char* name;
    std::size_t samples;
    double constant;
    double alternating;
    double tone_amplitude = 0.0;
    double tone_frequency = 0.0;
};

class SpectrumEdges : public ::testing::TestWithParam<EdgeCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumEdges,
    ::testing::Values(EdgeCase{"ConstantFastCount", 1024, 0.3, 0.0}, EdgeCase{"ConstantPadded", 1001, 0.3, 0.0},
                      EdgeCase{"NegativeConstantOddCount", 1125, -0.45, 0.0},
                      EdgeCase{"ConstantEightSamples", 8, 0.3, 0.0}, EdgeCase{"HalfRateFastCount", 1024, 0.0, 0.5},
                      EdgeCase{"HalfRatePadded", 1001, 0.0, -0.5}, EdgeCase{"BothEightSamples", 8, 0.2, 0.5},
                      EdgeCase{"BothAndAToneBetween", 1001, 0.3, 0.25, 0.7, 250.3},
                      EdgeCase{"BothAndAToneTenBinsUp", 1024, 0.3, 0.25, 0.7, 10.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(SpectrumEdges, EachEdgeReadsItselfAndNothingBesideIt) {
    const EdgeCase& c = GetParam();
    std::vector<double> samples(c.samples);
    for (std::size_t k = 0; k < c.samples; ++k) {
        samples[k] =
            c.constant + (k % 2 == 0 ? c.alternating : -c.alternating) +
            c.tone_amplitude * std::sin(2.0 * std::numbers::pi * c.tone_frequency * static_cast<double>(k) / 1000.0);
    }
    const Spectrum spectrum = amplitude_spectrum(samples, 1e-3);
    const std::vector<double>& amplitude = spectrum.amplitude;
    const std::size_t last = amplitude.size() - 1;
    // Half the sampling frequency has a bin of its own for an even count of points.
    const bool half_has_a_bin = spectrum.frequency.back() == 500.0;
    // A tone's far side lobes reach the edges' bins: a few millionths of it.
    const double spread = 1e-5 * std::max({std::abs(c.constant), std::abs(c.alternating), c.tone_amplitude});
    EXPECT_NEAR(amplitude.front(), std::abs(c.constant), spread);
    if (half_has_a_bin) {
        EXPECT_NEAR(amplitude.back(), std::abs(c.alternating), spread);
    }
    const double edges = std::max(std::abs(c.constant), std::abs(c.alternating));
    for (std::size_t k = 1; k < last; ++k) {
        const double frequency = spectrum.frequency[k];
        if (c.tone_amplitude != 0.0 && std::abs(frequency - c.tone_frequency) < spectrum.reach) continue;
        EXPECT_LT(amplitude[k], 0.001 * edges) << "at " << frequency << " Hz";
    }
    if (c.tone_amplitude != 0.0) {
        double peak = 0.0;
        for (std::size_t k = 1; k < last; ++k) {
            if (std::abs(spectrum.frequency[k] - c.tone_frequency) <= spectrum.bin_width)
                peak = std::max(peak, amplitude[k]);
        }
        EXPECT_NEAR(peak, c.tone_amplitude, 0.0012 * c.tone_amplitude);
    }
}

// The two edges as the form makes them: an offset alone on the window's
// axis (44,101 samples, padded), and a row at exactly half the sampling
// frequency with a phase of 90 degrees (1000 samples on the rate grid).
TEST(SpectrumEdges, TheFormsOffsetAndHalfRateRowReadWhereTheyAre) {
    const Spectrum offset = spectrum_of(synthesise(44100, 1, {{0.0, 100, 0, 0.3}}, TimeAxis::span));
    EXPECT_NEAR(offset.amplitude.front(), 0.3, 1e-9);
    EXPECT_LT(*std::max_element(offset.amplitude.begin() + 1, offset.amplitude.end()), 0.003);

    const Spectrum half = spectrum_of(synthesise(1000, 1, {{0.5, 500, 90}}, TimeAxis::rate));
    const auto largest = std::max_element(half.amplitude.begin(), half.amplitude.end());
    EXPECT_EQ(largest - half.amplitude.begin(), static_cast<std::ptrdiff_t>(half.amplitude.size() - 1));
    EXPECT_EQ(half.frequency.back(), 500.0);
    EXPECT_NEAR(*largest, 0.5, 1e-9);
}

TEST(AmplitudeSpectrum, StopsWhenTheProgressAsks) {
    const std::vector<double> samples(1 << 18, 1.0);
    StopAtOnce progress;
    EXPECT_THROW(amplitude_spectrum(samples, 1e-3, &progress), Cancelled);
    EXPECT_EQ(progress.reports, 1);
}

}  // namespace
}  // namespace wave
