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
