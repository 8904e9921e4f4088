// SPDX-License-Identifier: GPL-3.0-or-later

// The spectrum against what an ideal flat-top reads, bin by bin, at counts
// that are fast, padded, odd and tiny: an offset's spread is gone from every
// bin however far the window's response reaches, and nothing the edges'
// handling does adds to a bin away from the true components. The ideal
// reading of a tone is the window's transform taken in closed form
// (flat_top_response): what the window itself makes of it, with nothing
// taken away or added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "spectrum/amplitude_spectrum.h"
#include "spectrum/edge_components.h"
#include "spectrum/flat_top_window.h"

namespace wave {
namespace {

constexpr double spacing = 1e-3;  // 1000 Hz
constexpr double sampling_freq = 1.0 / spacing;

struct Tone {
    double amplitude = 0.0;
    double cycles = 0.0;  // over the samples: bins of the window's own length
    double phase = 0.0;
};

struct Signal {
    const char* name;
    double offset = 0.0;
    std::vector<Tone> tones;
};

std::vector<double> samples_of(const Signal& signal, std::size_t n) {
    std::vector<double> samples(n, signal.offset);
    for (std::size_t k = 0; k < n; ++k) {
        for (const Tone& tone : signal.tones) {
            samples[k] += tone.amplitude * std::sin(2.0 * std::numbers::pi * tone.cycles * static_cast<double>(k) /
                                                        static_cast<double>(n) +
                                                    tone.phase);
        }
    }
    return samples;
}

// What the window itself makes of the tones at bin `k` of `points`, as an
// amplitude of the single-sided spectrum: the windowed transform of
// A sin(2 pi v j / n + p) is A/2i (e^ip W(nu - v) - e^-ip W(nu + v)).
double ideal_reading(const Signal& signal, std::size_t n, std::size_t points, std::size_t k) {
    const double nu = static_cast<double>(k) * static_cast<double>(n) / static_cast<double>(points);
    std::complex<double> sum = 0.0;
    for (const Tone& tone : signal.tones) {
        const std::complex<double> turn = std::polar(1.0, tone.phase);
        sum +=
            tone.amplitude / std::complex<double>(0.0, 2.0) *
            (turn * flat_top_response(nu - tone.cycles, n) - std::conj(turn) * flat_top_response(nu + tone.cycles, n));
    }
    const double single = 2 * k == points ? 1.0 : 2.0;
    return single * std::abs(sum) / flat_top_response(0.0, n).real();
}

class IdealFlatTop : public ::testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(Counts, IdealFlatTop, ::testing::Values(5, 7, 9, 20, 37, 101, 1009, 10007, 44100, 44101),
                         [](const auto& info) { return std::to_string(info.param) + "Samples"; });

// Bins from either edge beyond which a tone's leakage into the estimate of
// an edge component is below a billionth of the tone (edge_components).
constexpr double estimate_reach = 7.0;

TEST_P(IdealFlatTop, NoBinAwayFromTheComponentsReadsMoreThanTheWindowMakesOfThem) {
    const std::size_t n = GetParam();
    const double half = static_cast<double>(n) / 2.0;
    // The transform's own bins, in bins of the window's length.
    const Spectrum zeros = amplitude_spectrum(std::vector<double>(n, 0.0), spacing);
    const std::size_t points = static_cast<std::size_t>(std::llround(sampling_freq / zeros.bin_width));
    const double on_a_bin = static_cast<double>(points / 4) * static_cast<double>(n) / static_cast<double>(points);
    // A tone just beyond the reach of 0 Hz, where its own leakage into the
    // edge bins was once taken for an offset; one half a bin off far up; one
    // on a bin of the transform; each alone, then with an offset.
    const Signal signals[] = {
        {"an offset alone", 0.3, {}},
        {"a negative offset alone", -0.45, {}},
        {"a tone near 0 Hz", 0.0, {{0.8, 12.5, 0.4}}},
        {"a tone half a bin off, far up", 0.0, {{0.8, std::floor(half * 0.45) + 0.5, 1.1}}},
        {"a tone on a bin", 0.0, {{0.7, on_a_bin, 0.0}}},
        {"an offset and a tone near 0 Hz", 0.25, {{0.8, 12.5, 0.4}}},
    };
    for (const Signal& signal : signals) {
        SCOPED_TRACE(signal.name);
        // Where the count leaves no room for a tone away from both edges,
        // every bin is near a component: nothing to hold a tone to there.
        bool room = true;
        for (const Tone& tone : signal.tones) {
            room &=
                tone.cycles > flat_top_reach + estimate_reach && half - tone.cycles > flat_top_reach + estimate_reach;
        }
        if (!room) continue;
        const Spectrum spectrum = amplitude_spectrum(samples_of(signal, n), spacing);
        ASSERT_EQ(spectrum.amplitude.size(), points / 2 + 1);
        double largest = std::abs(signal.offset);
        for (const Tone& tone : signal.tones) largest = std::max(largest, tone.amplitude);
        // An offset's spread is gone but for rounding; a tone's leakage
        // into the two estimates adds a few billionths of it at most: a
        // thousandth of what was once added.
        const double allowed = (signal.tones.empty() ? 1e-12 : 5e-9) * largest;
        if (signal.tones.empty()) {
            EXPECT_LE(std::abs(spectrum.amplitude[0] - std::abs(signal.offset)), allowed)
                << "0 Hz reads " << spectrum.amplitude[0];
        }
        for (std::size_t k = 1; k < spectrum.amplitude.size(); ++k) {
            const double nu = static_cast<double>(k) * static_cast<double>(n) / static_cast<double>(points);
            bool near_a_tone = false;
            for (const Tone& tone : signal.tones) near_a_tone |= std::abs(nu - tone.cycles) < flat_top_reach;
            if (near_a_tone) continue;
            EXPECT_LE(spectrum.amplitude[k], ideal_reading(signal, n, points, k) + allowed)
                << "bin " << k << " of " << points << " (" << spectrum.frequency[k] << " Hz)";
        }
    }
}

TEST(EdgeComponents, ReadAConstantExactlyAndAFarTonesLeakageNotAtAll) {
    const std::vector<double> constant(1001, -0.3);
    EXPECT_EQ(edge_components(constant, false).constant, -0.3);
    std::vector<double> alternating(1000);
    for (std::size_t k = 0; k < alternating.size(); ++k) alternating[k] = 0.1 + (k % 2 == 0 ? 0.5 : -0.5);
    const EdgeComponents both = edge_components(alternating, true);
    EXPECT_NEAR(both.constant, 0.1, 1e-15);
    EXPECT_NEAR(both.alternating, 0.5, 1e-15);
    // A tone half a bin off anywhere from eight bins up leaves less than a
    // billionth of itself in either estimate.
    for (const double cycles : {8.5, 12.5, 100.25, 333.5, 499.5 - 8.0}) {
        SCOPED_TRACE(cycles);
        const Signal tone{"", 0.0, {{1.0, cycles, 0.3}}};
        const EdgeComponents read = edge_components(samples_of(tone, 1000), true);
        EXPECT_LT(std::abs(read.constant), 1e-9);
        EXPECT_LT(std::abs(read.alternating), 1e-9);
    }
    // Two samples cannot tell a constant from alternation: nothing is read.
    const EdgeComponents two = edge_components(std::vector<double>{1.0, 0.0}, true);
    EXPECT_EQ(two.constant, 0.0);
    EXPECT_EQ(two.alternating, 0.0);
}

}  // namespace
}  // namespace wave
