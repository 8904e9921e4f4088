// SPDX-License-Identifier: GPL-3.0-or-later

// The pyramid of envelopes against the walk it stands in for: over
// generated lines (noise, steps, long flat stretches, ties, values that are
// not numbers, infinities) and generated stretches of them, its extremes are
// the walk's and the points it keeps are thin_line's, point for point.
#include "chart/envelope_pyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "chart/line_thinning.h"

namespace wave {
namespace {

using chart_detail::EnvelopePyramid;

// A line of `count` points whose values are drawn from a few shapes, often
// tied, sometimes not numbers or infinite; x ascending, with repeats.
struct Line {
    std::vector<double> x;
    std::vector<double> y;
};

Line generated_line(std::mt19937_64& random, std::size_t count) {
    Line line;
    line.x.resize(count);
    line.y.resize(count);
    std::uniform_int_distribution<int> shape(0, 9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    double x = unit(random);
    double level = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        // Mostly even steps, some repeated x, some jumps.
        const int step = shape(random);
        x += step == 0 ? 0.0 : step == 1 ? 50.0 * std::abs(unit(random)) : 0.001 * (1.0 + std::abs(unit(random)));
        line.x[k] = x;
        switch (shape(random)) {
            case 0:
                line.y[k] = std::numeric_limits<double>::quiet_NaN();
                break;
            case 1:
                line.y[k] = level;  // ties with the stretch before
                break;
            case 2:
                level = std::round(unit(random) * 4.0);
                line.y[k] = level;
                break;
            case 3:
                line.y[k] = random() % 97 == 0   ? std::numeric_limits<double>::infinity()
                            : random() % 89 == 0 ? -std::numeric_limits<double>::infinity()
                                                 : std::sin(0.01 * k);
                break;
            default:
                line.y[k] = unit(random);
        }
    }
    return line;
}

// The walk of thin_bucket over [first, last): the first smallest and the
// first largest of the values that are numbers.
EnvelopePyramid::Extremes walked(const std::vector<double>& y, std::size_t first, std::size_t last) {
    EnvelopePyramid::Extremes found;
    for (std::size_t k = first; k < last; ++k) {
        if (std::isnan(y[k])) continue;
        if (found.low == EnvelopePyramid::none || y[k] < y[found.low]) found.low = k;
        if (found.high == EnvelopePyramid::none || y[k] > y[found.high]) found.high = k;
    }
    return found;
}

TEST(EnvelopePyramid, FindsTheWalksExtremesOverEveryStretch) {
    // Seeds that once found a fault would be kept here.
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed);
        const std::size_t count = std::uniform_int_distribution<std::size_t>(1, 300'000)(random);
        const Line line = generated_line(random, count);
        const EnvelopePyramid pyramid(line.y);
        std::uniform_int_distribution<std::size_t> place(0, count);
        for (int stretch = 0; stretch < 300; ++stretch) {
            std::size_t first = place(random);
            std::size_t last = place(random);
            if (first > last) std::swap(first, last);
            const EnvelopePyramid::Extremes expected = walked(line.y, first, last);
            const EnvelopePyramid::Extremes found = pyramid.extremes(first, last);
            ASSERT_EQ(found.low, expected.low) << "[" << first << ", " << last << ") of " << count;
            ASSERT_EQ(found.high, expected.high) << "[" << first << ", " << last << ") of " << count;
            bool finite = true;
            for (std::size_t k = first; k < last; ++k) finite &= std::isfinite(line.y[k]);
            ASSERT_EQ(pyramid.all_finite(first, last), finite) << "[" << first << ", " << last << ")";
        }
    }
}

TEST(EnvelopePyramid, KeepsThinLinesPointsForAnyViewAndBucketWidth) {
    for (const std::uint64_t seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed);
        const std::size_t count = std::uniform_int_distribution<std::size_t>(2, 400'000)(random);
        const Line line = generated_line(random, count);
        const EnvelopePyramid pyramid(line.y);
        std::uniform_int_distribution<std::size_t> place(0, count);
        for (int view = 0; view < 20; ++view) {
            std::size_t first = place(random);
            std::size_t last = place(random);
            if (first > last) std::swap(first, last);
            const double origin = first < count ? line.x[first] : 0.0;
            // From buckets of many points down to buckets of about one.
            const double span = (last > first ? line.x[last - 1] - origin : 1.0) + 1e-9;
            const double buckets = std::pow(10.0, std::uniform_real_distribution<double>(0.0, 5.5)(random));
            const double per_unit = buckets / span;
            std::vector<std::size_t> expected;
            thin_line(
                last - first, [&](std::size_t k) { return line.x[first + k]; },
                [&](std::size_t k) { return line.y[first + k]; }, origin, per_unit,
                [&](std::size_t k) { expected.push_back(first + k); });
            std::vector<std::size_t> kept;
            chart_detail::thin_line_by_pyramid(line.x, pyramid, first, last, origin, per_unit,
                                               [&](std::size_t k) { kept.push_back(k); });
            ASSERT_EQ(kept, expected) << "[" << first << ", " << last << ") in " << buckets << " buckets";
        }
    }
}

TEST(EnvelopePyramid, ShortLinesAndEdgesNeedNoLevels) {
    const std::vector<double> none_at_all;
    const EnvelopePyramid empty(none_at_all);
    EXPECT_EQ(empty.extremes(0, 0).low, EnvelopePyramid::none);
    const std::vector<double> nan_only(1000, std::numeric_limits<double>::quiet_NaN());
    const EnvelopePyramid not_numbers(nan_only);
    EXPECT_EQ(not_numbers.extremes(0, 1000).low, EnvelopePyramid::none);
    EXPECT_EQ(not_numbers.extremes(0, 1000).high, EnvelopePyramid::none);
    EXPECT_FALSE(not_numbers.all_finite(3, 700));
    std::vector<double> ramp(5000);
    for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<double>(k % 1000);
    const EnvelopePyramid teeth(ramp);
    // Ties: the first of equal extremes along the line.
    EXPECT_EQ(teeth.extremes(1, 5000).low, 1000u);
    EXPECT_EQ(teeth.extremes(1, 5000).high, 999u);
    EXPECT_TRUE(teeth.all_finite(0, 5000));
}

}  // namespace
}  // namespace wave
