// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/line_thinning.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace wave {
namespace {

struct Line {
    std::vector<double> x;
    std::vector<double> y;
};

std::vector<std::size_t> thinned(const Line& line, double origin, double buckets_per_unit) {
    std::vector<std::size_t> kept;
    thin_line(
        line.x.size(), [&](std::size_t k) { return line.x[k]; }, [&](std::size_t k) { return line.y[k]; }, origin,
        buckets_per_unit, [&](std::size_t k) { kept.push_back(k); });
    return kept;
}

struct ThinCase {
    const char* name;
    Line line;
    std::vector<std::size_t> kept;
};

class ThinLine : public ::testing::TestWithParam<ThinCase> {};

// Buckets of width 1 from 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThinLine,
    ::testing::Values(
        ThinCase{"Empty", {}, {}}, ThinCase{"SinglePoint", {{0.5}, {7.0}}, {0}},
        ThinCase{"OnePointPerBucket", {{0.5, 1.5, 2.5}, {3.0, 1.0, 2.0}}, {0, 1, 2}},
        ThinCase{
            "FirstLowestHighestLastInOrder", {{0.1, 0.2, 0.3, 0.4, 0.5}, {0.0, 5.0, -3.0, 2.0, 1.0}}, {0, 1, 2, 4}},
        ThinCase{"RisingKeepsItsEnds", {{0.1, 0.2, 0.3, 0.4}, {0.0, 1.0, 2.0, 3.0}}, {0, 3}},
        ThinCase{"LowestIsLast", {{0.1, 0.2, 0.3, 0.4}, {2.0, 3.0, 1.0, -1.0}}, {0, 1, 3}},
        ThinCase{"FlatKeepsItsEnds", {{0.1, 0.2, 0.3}, {1.0, 1.0, 1.0}}, {0, 2}},
        ThinCase{"TwoBuckets",
                 {{0.1, 0.2, 0.3, 1.1, 1.2, 1.3, 1.4}, {0.0, -1.0, 0.0, 4.0, 9.0, -9.0, 4.0}},
                 {0, 1, 2, 3, 4, 5, 6}},
        ThinCase{"EmptyBucketsBetween", {{0.2, 0.4, 5.5, 5.6}, {1.0, 2.0, 3.0, 4.0}}, {0, 1, 2, 3}},
        ThinCase{"EndOfTheLastBucket", {{3.0, 3.2, 3.5, 3.7, 4.0}, {0.0, 8.0, 5.0, -2.0, 1.0}}, {0, 1, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ThinLine, KeepsFirstLowestHighestAndLastOfEachBucket) {
    EXPECT_EQ(thinned(GetParam().line, 0.0, 1.0), GetParam().kept);
}

TEST(ThinLine, KeepsEveryBucketsEndsAndExtremesOfRandomLines) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> step(0.0, 0.05);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int trial = 0; trial < 100; ++trial) {
        Line line;
        double x = 0.3;
        for (int k = 0; k < 2000; ++k) {
            x += step(random);
            line.x.push_back(x);
            line.y.push_back(noise(random));
        }
        const double per_unit = 1.0 + trial % 9;
        const std::vector<std::size_t> kept = thinned(line, 0.3, per_unit);
        ASSERT_TRUE(std::is_sorted(kept.begin(), kept.end()));
        ASSERT_EQ(std::adjacent_find(kept.begin(), kept.end()), kept.end());

        // Per bucket: its index range in the line, and what was kept of it.
        std::map<long, std::vector<std::size_t>> members;
        std::map<long, std::vector<std::size_t>> kept_members;
        const auto bucket_of = [&](std::size_t k) {
            return static_cast<long>(std::floor((line.x[k] - 0.3) * per_unit));
        };
        for (std::size_t k = 0; k < line.x.size(); ++k) {
            members[bucket_of(k)].push_back(k);
        }
        for (const std::size_t k : kept) {
            kept_members[bucket_of(k)].push_back(k);
        }
        for (const auto& [bucket, indices] : members) {
            const std::vector<std::size_t>& mine = kept_members[bucket];
            ASSERT_LE(mine.size(), 4u);
            EXPECT_EQ(mine.front(), indices.front());
            EXPECT_EQ(mine.back(), indices.back());
            const auto by_value = [&](std::size_t a, std::size_t b) { return line.y[a] < line.y[b]; };
            EXPECT_EQ(line.y[*std::min_element(mine.begin(), mine.end(), by_value)],
                      line.y[*std::min_element(indices.begin(), indices.end(), by_value)]);
            EXPECT_EQ(line.y[*std::max_element(mine.begin(), mine.end(), by_value)],
                      line.y[*std::max_element(indices.begin(), indices.end(), by_value)]);
        }
    }
}

// Lines whose buckets fall across the blocks the threads take in every way:
// one point per bucket, buckets of many blocks, a gap wider than a block,
// points on the buckets' ends where rounding decides which bucket they join,
// and fewer points than threads.
struct BlockCase {
    const char* name;
    std::size_t count;
    double (*x)(std::size_t);
    double buckets_per_unit;
};

class ThinLineOnThreads : public ::testing::TestWithParam<BlockCase> {};

INSTANTIATE_TEST_SUITE_P(
    Lines, ThinLineOnThreads,
    ::testing::Values(
        BlockCase{"OnePointPerBucket", 3000, [](std::size_t k) { return static_cast<double>(k) + 0.5; }, 1.0},
        BlockCase{"BucketsSpanningBlocks", 3000, [](std::size_t k) { return static_cast<double>(k) * 1e-3; }, 1.5},
        BlockCase{"GapWiderThanABlock", 3000,
                  [](std::size_t k) { return static_cast<double>(k) * 1e-3 + (k >= 1000 ? 5.0 : 0.0); }, 3.0},
        BlockCase{"PointsOnBucketEnds", 3000, [](std::size_t k) { return static_cast<double>(k) * 0.1; }, 10.0},
        // The last point of each bucket lies just below its end, where a
        // bucket computed from that point alone is often the next one.
        BlockCase{"PointsJustBelowBucketEnds", 3000,
                  [](std::size_t k) {
                      const auto bucket = static_cast<double>(k / 3);
                      return k % 3 == 2 ? std::nextafter((bucket + 1.0) / 10.0, 0.0)
                                        : (bucket + 0.25 * static_cast<double>(k % 3 + 1)) / 10.0;
                  },
                  10.0},
        BlockCase{"PointsNearBucketEnds", 3000, [](std::size_t k) { return static_cast<double>(k) * 0.1; }, 10.0 / 3},
        BlockCase{"SampleTimesOfAWave", 3000, [](std::size_t k) { return static_cast<double>(k) / 44'100.0; },
                  44'100.0 / 7},
        BlockCase{"FewPoints", 5, [](std::size_t k) { return static_cast<double>(k) * 0.3; }, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

std::size_t index(std::size_t k) {
    return k;
}

std::vector<double> noise_of(std::size_t count) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> y(count);
    for (double& value : y) {
        value = noise(random);
    }
    return y;
}

// Each thread count and block size splits the line differently; every
// split keeps the points of the one walk along the whole line.
TEST_P(ThinLineOnThreads, KeepsTheSamePointsAsOneWalkForAnyThreadCount) {
    const BlockCase& line = GetParam();
    std::vector<double> x(line.count);
    for (std::size_t k = 0; k < line.count; ++k) {
        x[k] = line.x(k);
    }
    const std::vector<double> y = noise_of(line.count);
    const auto at_x = [&](std::size_t k) { return x[k]; };
    const auto at_y = [&](std::size_t k) { return y[k]; };
    std::vector<std::size_t> one_walk;
    thin_line(line.count, at_x, at_y, 0.0, line.buckets_per_unit, [&](std::size_t k) { one_walk.push_back(k); });
    ASSERT_FALSE(one_walk.empty());
    for (const std::size_t block : {1u, 3u, 64u}) {
        for (const std::size_t threads : {1u, 2u, 3u, 4u, 8u, 16u}) {
            std::vector<std::size_t> kept;
            thin_line_on_threads(line.count, at_x, at_y, 0.0, line.buckets_per_unit, index, kept, threads, block);
            EXPECT_EQ(kept, one_walk) << threads << " threads, blocks of " << block;
        }
    }
}

// The chart's case: ten million sample times in the buckets of its envelope,
// in blocks of the size it uses.
TEST(ThinLineOnThreads, KeepsTheSamePointsOfTenMillionSamples) {
    const std::size_t count = 10'000'000;
    const auto at_x = [](std::size_t k) { return static_cast<double>(k) / 1e6; };
    const std::vector<double> y = noise_of(count);
    const auto at_y = [&](std::size_t k) { return y[k]; };
    const double buckets_per_unit = 65536.0 / 10.0;
    std::vector<std::size_t> one_walk;
    thin_line(count, at_x, at_y, 0.0, buckets_per_unit, [&](std::size_t k) { one_walk.push_back(k); });
    for (const std::size_t threads : {2u, 3u, 16u}) {
        std::vector<std::size_t> kept;
        thin_line_on_threads(count, at_x, at_y, 0.0, buckets_per_unit, index, kept, threads);
        EXPECT_EQ(kept, one_walk) << threads << " threads";
    }
}

// The line drawn antialiased in blue, `width` pixels wide.
QImage draw(const QPolygonF& polyline, double width) {
    QImage image(500, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 255), width));
    painter.drawPolyline(polyline);
    return image;
}

// Pixels that differ visibly (by more than a quarter in a channel).
int differing_pixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            count += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                               std::abs(qBlue(p) - qBlue(q))}) > 64;
        }
    }
    return count;
}

// Some 40 samples per pixel across a 500 x 300 picture.
Line sampled(double (*wave)(double)) {
    Line line;
    const int count = 20'000;
    for (int k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) / (count - 1);
        line.x.push_back(10.0 + 480.0 * t);
        line.y.push_back(150.0 - 120.0 * wave(t));
    }
    return line;
}

QPolygonF polyline_of(const Line& line, const std::vector<std::size_t>& kept) {
    QPolygonF polyline;
    for (const std::size_t k : kept) {
        polyline.append(QPointF(line.x[k], line.y[k]));
    }
    return polyline;
}

QPolygonF polyline_of(const Line& line) {
    QPolygonF polyline;
    for (std::size_t k = 0; k < line.x.size(); ++k) {
        polyline.append(QPointF(line.x[k], line.y[k]));
    }
    return polyline;
}

double slow_sine(double t) {
    return std::sin(2 * std::numbers::pi * 5 * t);
}

double ten_sines(double t) {
    double sum = 0.0;
    for (int row = 1; row <= 10; ++row) {
        sum += std::sin(2 * std::numbers::pi * 20 * row * t) / 10;
    }
    return sum;
}

// Two periods per pixel on a slow sine: the line fills a band.
double dense_zigzag(double t) {
    return 0.7 * std::sin(2 * std::numbers::pi * 5 * t) + 0.3 * std::sin(2 * std::numbers::pi * 900 * t);
}

struct PictureCase {
    const char* name;
    double (*wave)(double);
};

class ThinnedPicture : public ::testing::TestWithParam<PictureCase> {};

INSTANTIATE_TEST_SUITE_P(Waves, ThinnedPicture,
                         ::testing::Values(PictureCase{"SlowSine", slow_sine}, PictureCase{"TenSines", ten_sines},
                                           PictureCase{"DenseZigzag", dense_zigzag}),
                         [](const auto& info) { return std::string(info.param.name); });

// The chart draws the 1.11 px line (0.8 pt at 100 dpi) as a 1 px line
// through the samples kept in quarter-pixel buckets. That picture must be as
// close to the exact 1.11 px drawing through every sample as the 1 px
// drawing through every sample is.
TEST_P(ThinnedPicture, IsAsCloseToTheExactLineAsDrawingEverySample) {
    const Line line = sampled(GetParam().wave);
    const std::vector<std::size_t> quarter = thinned(line, 0.0, 4.0);
    ASSERT_LT(quarter.size(), line.x.size() / 2);

    const QImage exact = draw(polyline_of(line), 1.11);
    const int every_sample = differing_pixels(exact, draw(polyline_of(line), 1.0));
    const int thinned_line = differing_pixels(exact, draw(polyline_of(line, quarter), 1.0));
    EXPECT_LE(thinned_line, every_sample + every_sample / 10 + 20) << "every sample: " << every_sample;
}

// Whole-pixel buckets draw each pixel column of a dense line as one vertical
// stroke, where the full line covers the column's width.
TEST(ThinnedPicture, WholePixelBucketsLoseADenseLinesLook) {
    const Line line = sampled(dense_zigzag);
    const QImage exact = draw(polyline_of(line), 1.11);
    const int quarter = differing_pixels(exact, draw(polyline_of(line, thinned(line, 0.0, 4.0)), 1.0));
    const int whole = differing_pixels(exact, draw(polyline_of(line, thinned(line, 0.0, 1.0)), 1.0));
    EXPECT_GT(whole, 2 * quarter);
}

}  // namespace
}  // namespace wave
