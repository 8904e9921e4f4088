// SPDX-License-Identifier: GPL-3.0-or-later

// The spectrum view's cache: a spectrum computed ahead serves only the
// source it was computed for, once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chart/spectrum_cache.h"

namespace wave {
namespace {

using chart_detail::SpectrumCache;

// A second of a 100 Hz sine, 1000 samples, both ends included.
struct Samples {
    Samples() {
        for (int k = 0; k < 1000; ++k) {
            time.push_back(k / 999.0);
            values.push_back(std::sin(2.0 * std::numbers::pi * 100.0 * time.back()));
        }
    }
    std::vector<double> time;
    std::vector<double> values;
};

// A progress whose user has asked to stop before anything is done.
struct StopAtOnce final : Progress {
    void report(std::uint64_t, std::uint64_t) override {}
    bool stop_requested() override { return true; }
};

// The source a new result hands over, against one whose spectrum was
// computed ahead for the whole second of `Samples::values`.
struct SourceCase {
    const char* name;
    std::function<std::span<const double>(const Samples& prepared, const std::vector<double>& copy)> values;
    double graph_start;
    double graph_end;
    bool takes_the_prepared;
};

class SpectrumCacheSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SpectrumCacheSource, TakesTheSpectrumComputedAheadOnlyForItsArraysAndWindow) {
    const SourceCase& c = GetParam();
    const Samples samples;
    const std::vector<double> copy = samples.values;  // the same values, in other memory
    SpectrumCache cache;
    cache.prepare(samples.time, samples.values, 0.0, 1.0, nullptr);
    cache.take_source(c.values(samples, copy), c.graph_start, c.graph_end);
    if (!c.takes_the_prepared) {
        EXPECT_FALSE(cache.known().has_value()) << "a spectrum computed for another source was taken";
        return;
    }
    ASSERT_TRUE(cache.known().has_value());
    const Spectrum expected = display_window_spectrum(samples.time, samples.values, 0.0, 1.0);
    EXPECT_EQ(cache.known()->samples, 1000u);
    EXPECT_EQ(cache.known()->frequency, expected.frequency);
    EXPECT_EQ(cache.known()->amplitude, expected.amplitude);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SpectrumCacheSource,
    ::testing::Values(
        SourceCase{"TheSameArrayAndWindow",
                   [](const Samples& s, const std::vector<double>&) { return std::span(s.values); }, 0.0, 1.0, true},
        SourceCase{"EqualValuesElsewhere",
                   [](const Samples&, const std::vector<double>& copy) { return std::span(copy); }, 0.0, 1.0, false},
        SourceCase{"FewerOfTheSameValues",
                   [](const Samples& s, const std::vector<double>&) { return std::span(s.values).first(999); }, 0.0,
                   1.0, false},
        SourceCase{"AnotherStart", [](const Samples& s, const std::vector<double>&) { return std::span(s.values); },
                   0.5, 1.0, false},
        SourceCase{"AnotherEnd", [](const Samples& s, const std::vector<double>&) { return std::span(s.values); }, 0.0,
                   0.5, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpectrumCache, ServesOneSourceOnly) {
    const Samples samples;
    SpectrumCache cache;
    cache.prepare(samples.time, samples.values, 0.0, 1.0, nullptr);
    cache.take_source(samples.values, 0.0, 1.0);
    ASSERT_TRUE(cache.known().has_value());
    // The same arrays handed over again are a new source: what was taken is
    // not there to be taken twice.
    cache.take_source(samples.values, 0.0, 1.0);
    EXPECT_FALSE(cache.known().has_value());
}

// What may come between computing ahead and the next source, each of which
// leaves nothing computed ahead.
struct AheadCase {
    const char* name;
    std::function<void(SpectrumCache& cache, const Samples& samples)> step;
};

class SpectrumCacheAhead : public ::testing::TestWithParam<AheadCase> {};

TEST_P(SpectrumCacheAhead, LeavesNothingComputedAhead) {
    const Samples samples;
    SpectrumCache cache;
    cache.prepare(samples.time, samples.values, 0.0, 1.0, nullptr);
    GetParam().step(cache, samples);
    cache.take_source(samples.values, 0.0, 1.0);
    EXPECT_FALSE(cache.known().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SpectrumCacheAhead,
    ::testing::Values(AheadCase{"Forgotten", [](SpectrumCache& cache, const Samples&) { cache.forget_prepared(); }},
                      // No sample lies between 2 and 3 s: this spectrum cannot be computed.
                      AheadCase{"APrepareThatFails",
                                [](SpectrumCache& cache, const Samples& s) {
                                    cache.prepare(s.time, s.values, 2.0, 3.0, nullptr);
                                }},
                      AheadCase{"APrepareCancelled",
                                [](SpectrumCache& cache, const Samples& s) {
                                    StopAtOnce stop;
                                    EXPECT_THROW(cache.prepare(s.time, s.values, 0.0, 1.0, &stop), Cancelled);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wave
