// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/spectrum_peaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace wave {
namespace {

// One frequency and where it appears once sampled at 1000 Hz. The two expectations are separate
// because a frequency can keep its place and still count as folding, as 500 Hz does, or move and
// not count, as -100 Hz does when it shows at 100 Hz.
struct Fold {
    const char* name;
    double frequency;
    double shows_at;  // with samples at 1000 Hz
    bool folds;
};

class ApparentFrequency : public ::testing::TestWithParam<Fold> {};

// The cases cover both steps of the folding. 1700 Hz leaves 700 within the rate, which is above
// half of it and so mirrors to 1000 - 700 = 300 Hz. 1100 Hz leaves 100 and needs no mirror, yet
// still counts as folding. Half the rate itself counts as folding; 499.9 Hz does not.
INSTANTIATE_TEST_SUITE_P(AtAThousandHertz, ApparentFrequency,
                         ::testing::Values(Fold{"Low", 100, 100, false}, Fold{"JustBelowHalf", 499.9, 499.9, false},
                                           Fold{"Half", 500, 500, true}, Fold{"SixTenths", 600, 400, true},
                                           Fold{"TheRate", 1000, 0, true}, Fold{"AboveTheRate", 1100, 100, true},
                                           Fold{"OneAndAHalfRates", 1700, 300, true},
                                           Fold{"Negative", -100, 100, false}, Fold{"NegativeHigh", -600, 400, true},
                                           Fold{"Zero", 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ApparentFrequency, FoldsIntoTheRateThenMirrorsAboveHalfOfIt) {
    EXPECT_NEAR(apparent_frequency(GetParam().frequency, 1000.0), GetParam().shows_at, 1e-9);
    EXPECT_EQ(folds_back(GetParam().frequency, 1000.0), GetParam().folds);
}

// The spectrum of rows sampled at `rate` for one second on the rate grid.
Spectrum spectrum_of(double rate, const std::vector<SineComponent>& rows) {
    // One second of samples makes the count equal to the rate, so a bin of the window's own length
    // is 1 Hz wide and the window's reach in the cases below is 5 Hz. The rate has to be a whole
    // number for this to hold, as the cast drops any fraction.
    const auto count = static_cast<std::size_t>(rate);
    std::vector<double> samples(count, 0.0);
    for (std::size_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) / rate;
        for (const SineComponent& row : rows) {
            samples[k] += row.amplitude * std::sin(2.0 * std::numbers::pi * row.frequency * t + row.phi) + row.offset;
        }
    }
    return amplitude_spectrum(samples, 1.0 / rate);
}

// Phase and offset are zero, so rows of equal frequency add up in phase and their expected
// amplitude is the plain sum.
SineComponent row(std::size_t index, double amplitude, double frequency) {
    return {index, amplitude, frequency, 2.0 * std::numbers::pi * frequency, 0.0, 0.0};
}

struct PeakCase {
    const char* name;
    double rate;
    std::vector<SineComponent> rows;
    // Each label is matched as a prefix, and the expected folded and separated flags are read from
    // its wording, so a label also decides those two checks.
    std::vector<std::string> labels;  // in order of frequency
    // These are the index values given to row(), not positions in `rows`: the lone row of "OneRow"
    // has index 2 and is expected as {2}.
    std::vector<std::vector<std::size_t>> rows_of_peaks;
};

class RowPeaks : public ::testing::TestWithParam<PeakCase> {};

// Rows group by the frequency at which they show, not the one they were given: 898 Hz shows at 102
// Hz and so falls within 5 Hz of the row at 100 Hz. Closeness passes along a chain, so 100 and 108
// Hz share a group through 104 Hz although they are 8 Hz apart. A distance of exactly 5 Hz
// separates. A 600 Hz sine sampled at 1000 Hz is the 400 Hz sine with its sign turned, so equal
// amplitudes of 0.25 cancel to 0.000.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowPeaks,
    ::testing::Values(
        PeakCase{"OneRow", 48000, {row(2, 0.3, 1200)}, {"1200.0 Hz: 0.300"}, {{2}}},
        PeakCase{"InOrderOfFrequency",
                 1000,
                 {row(0, 0.5, 300), row(1, 0.25, 100)},
                 {"100.0 Hz: 0.250", "300.0 Hz: 0.500"},
                 {{1}, {0}}},
        PeakCase{"FoldedRowIsMarked", 1000, {row(0, 0.7, 600)}, {"400.0 Hz: 0.700 (折り返し)"}, {{0}}},
        PeakCase{"JustAboveHalfTheRateFolds", 1000, {row(0, 0.7, 520)}, {"480.0 Hz: 0.700 (折り返し)"}, {{0}}},
        // Equal frequencies add up into one peak, in phase here.
        PeakCase{
            "EqualFrequenciesShareAPeak", 1000, {row(0, 0.25, 100), row(3, 0.5, 100)}, {"100.0 Hz: 0.750"}, {{0, 3}}},
        PeakCase{"ARowAndItsMirrorShareAPeak",
                 1000,
                 {row(0, 0.25, 400), row(1, 0.25, 600)},
                 {"400.0 Hz: 0.000 (折り返し)"},
                 {{0, 1}}},
        // Within one bin: one lobe, which is neither row's.
        PeakCase{"WithinOneBinShareAPeak",
                 1000,
                 {row(0, 0.5, 100), row(1, 0.5, 100.4)},
                 {"100.0 / 100.4 Hz: 分離できません"},
                 {{0, 1}}},
        // Over one second the window reaches 5 Hz to either side: rows 1 Hz
        // apart make one lobe that is neither, and say so.
        PeakCase{"CloserThanTheReachAreNotSeparated",
                 1000,
                 {row(0, 0.5, 100), row(1, 0.5, 101)},
                 {"100.0 / 101.0 Hz: 分離できません"},
                 {{0, 1}}},
        PeakCase{"AChainOfCloseRowsIsOneGroup",
                 1000,
                 {row(0, 0.5, 100), row(2, 0.5, 104), row(5, 0.5, 108), row(6, 0.3, 300)},
                 {"100.0 / 104.0 / 108.0 Hz: 分離できません", "300.0 Hz: 0.300"},
                 {{0, 2, 5}, {6}}},
        PeakCase{"AFoldedRowCloseToAnotherIsNotSeparated",
                 1000,
                 {row(0, 0.5, 100), row(1, 0.5, 898)},
                 {"100.0 / 102.0 Hz: 分離できません (折り返し)"},
                 {{0, 1}}},
        PeakCase{"TheReachApartAreReadApart",
                 1000,
                 {row(0, 0.5, 100), row(1, 0.25, 105)},
                 {"100.0 Hz: 0.500", "105.0 Hz: 0.250"},
                 {{0}, {1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(RowPeaks, MarksEachRowWhereItShowsWithTheAmplitudeRead) {
    const PeakCase& c = GetParam();
    const std::vector<SpectrumPeak> peaks = find_row_peaks(spectrum_of(c.rate, c.rows), c.rows);
    // Stops here on a wrong number of peaks, since the loop indexes the expected labels and rows
    // by peak.
    ASSERT_EQ(peaks.size(), c.labels.size());
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        // The amplitude's last digits depend on where the lobes meet; the
        // case names as many as it is sure of.
        EXPECT_EQ(peaks[k].label.rfind(c.labels[k], 0), 0u) << peaks[k].label;
        EXPECT_EQ(peaks[k].folded, c.labels[k].find("(折り返し)") != std::string::npos);
        EXPECT_EQ(peaks[k].rows, c.rows_of_peaks[k]);
        EXPECT_EQ(peaks[k].separated, c.labels[k].find("分離できません") == std::string::npos);
    }
}

// Either input being empty gives no peaks. An empty Spectrum is passed with a real row, so the
// lookup must not rely on there being a bin to read.
TEST(RowPeaks, NoneWithoutRowsOrSpectrum) {
    const Spectrum spectrum = spectrum_of(1000, {row(0, 1, 100)});
    EXPECT_TRUE(find_row_peaks(spectrum, {}).empty());
    const std::vector<SineComponent> rows{row(0, 1, 100)};
    EXPECT_TRUE(find_row_peaks(Spectrum{}, rows).empty());
}

// The sample count and the rate together set the reach, five times rate / count: 1000 samples at
// 1000 Hz give 5 Hz, 10000 samples give 0.5 Hz.
struct NoteCase {
    const char* name;
    std::size_t samples;
    double sampling_freq;
    std::vector<SineComponent> rows;
    // Compared whole and in order, so both the wording and the sequence of the notes are fixed.
    std::vector<std::string> notes;
};

class SpectrumNotes : public ::testing::TestWithParam<NoteCase> {};

// Notes name a row by its index plus one. Those about 0 Hz come first, by shown frequency, then
// those about half the rate, then the groups, whose rows are listed by number. A group quotes its
// smallest gap: 0, 3, 4.5 and 5 Hz give 0.5 Hz. Rows showing at one frequency, such as 100 and 900
// Hz, need no note. With seven samples the row at 1 Hz lies within reach of 0 Hz, but only the
// note on too few samples is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumNotes,
    ::testing::Values(
        NoteCase{"FarApart", 1000, 1000, {row(0, 1, 100), row(1, 1, 200)}, {}},
        NoteCase{"TheReachApart", 1000, 1000, {row(0, 1, 100), row(1, 1, 105)}, {}},
        NoteCase{"OneFrequencyIsOneComponent", 1000, 1000, {row(0, 1, 100), row(1, 1, 100), row(2, 1, 900)}, {}},
        NoteCase{"OneHertzApart",
                 1000,
                 1000,
                 {row(3, 1, 101), row(0, 1, 100)},
                 {"正弦波1 と 正弦波4 はスペクトル上で 1.0 Hz しか離れていないため、分けて読めません "
                  "(この表示範囲で分けるには 5.0 Hz 以上の差が必要です)。"}},
        NoteCase{"TwoGroups",
                 10000,
                 1000,
                 {row(0, 1, 100), row(1, 1, 100.2), row(2, 1, 100.4), row(4, 1, 300), row(5, 1, 300.01)},
                 {"正弦波1、正弦波2 と 正弦波3 はスペクトル上で 0.2 Hz しか離れていないため、分けて読めません "
                  "(この表示範囲で分けるには 0.5 Hz 以上の差が必要です)。",
                  "正弦波5 と 正弦波6 はスペクトル上で 0.0100 Hz しか離れていないため、分けて読めません "
                  "(この表示範囲で分けるには 0.5 Hz 以上の差が必要です)。"}},
        NoteCase{"SevenSamples",
                 7,
                 7,
                 {row(0, 0.5, 1)},
                 {"表示範囲のサンプルが 7 点しかないため、スペクトルの振幅は正しく読めません "
                  "(窓関数には 20 点以上が必要です)。"}},
        NoteCase{"TwentySamplesAreEnough", 20, 20, {row(0, 0.5, 5)}, {}},
        // The reach is 5 Hz; rows exactly at 0 Hz and at half the rate are read exactly.
        NoteCase{"NearEitherEdge",
                 1000,
                 1000,
                 {row(0, 1, 0), row(1, 1, 4.5), row(2, 1, 5), row(3, 1, 496), row(4, 1, 500), row(5, 1, 1003)},
                 {"正弦波6 (3.0 Hz) は 0 Hz に近く (5.0 Hz 以内)、読みが不確かです。",
                  "正弦波2 (4.5 Hz) は 0 Hz に近く (5.0 Hz 以内)、読みが不確かです。",
                  "正弦波4 (496.0 Hz) はサンプリング周波数の半分 (500.0 Hz) に近く (5.0 Hz 以内)、読みが不確かです。",
                  "正弦波1、正弦波2、正弦波3 と 正弦波6 はスペクトル上で 0.5 Hz しか離れていないため、分けて読めません "
                  "(この表示範囲で分けるには 5.0 Hz 以上の差が必要です)。",
                  "正弦波4 と 正弦波5 はスペクトル上で 4.0 Hz しか離れていないため、分けて読めません "
                  "(この表示範囲で分けるには 5.0 Hz 以上の差が必要です)。"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(SpectrumNotes, SayWhatTheSpectrumCannotTell) {
    const NoteCase& c = GetParam();
    EXPECT_EQ(spectrum_notes(c.samples, c.sampling_freq, c.rows), c.notes);
}

}  // namespace
}  // namespace wave
