// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/legend_placement.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

namespace wave {
namespace {

// Checks how the legend finds the place where it hides least of the line. The tests build up in
// the order of the calculation: the box a place gives inside the area, whether a segment meets a
// box, how many points and segments a box covers, and finally the place with the lowest count.
// Hand-made lines fix the known answers, and random lines compare covered_count and
// choose_legend_place with a plain count over the whole line. Points here are a struct of their
// own, whose coordinates the functions read through the member pointers they are given.
struct P {
    double x;
    double y;
};

// The span is spelled out because a template parameter of type span is not deduced from a vector.
std::size_t count(const std::vector<P>& line, const Box& box) {
    return covered_count(std::span<const P>(line), &P::x, &P::y, box);
}

LegendPlace choose(const std::vector<P>& line, const Box& area, double width, double height) {
    return choose_legend_place(std::span<const P>(line), &P::x, &P::y, area, width, height);
}

// An area 10 wide and 6 high, a legend 2 wide and 1 high.
const Box area{0.0, 10.0, 0.0, 6.0};
constexpr double legend_width = 2.0;
constexpr double legend_height = 1.0;

struct BoxCase {
    const char* name;
    LegendPlace place;
    // The order is left, right, bottom, top, with y growing upwards: {8, 10, 5, 6} is the top
    // right corner of the area.
    Box box;
};

class LegendBox : public ::testing::TestWithParam<BoxCase> {};

INSTANTIATE_TEST_SUITE_P(Places, LegendBox,
                         ::testing::Values(BoxCase{"TopLeft", LegendPlace::top_left, {0, 2, 5, 6}},
                                           BoxCase{"TopRight", LegendPlace::top_right, {8, 10, 5, 6}},
                                           BoxCase{"BottomLeft", LegendPlace::bottom_left, {0, 2, 0, 1}},
                                           BoxCase{"BottomRight", LegendPlace::bottom_right, {8, 10, 0, 1}},
                                           BoxCase{"TopCenter", LegendPlace::top_center, {4, 6, 5, 6}},
                                           BoxCase{"BottomCenter", LegendPlace::bottom_center, {4, 6, 0, 1}},
                                           BoxCase{"CenterLeft", LegendPlace::center_left, {0, 2, 2.5, 3.5}},
                                           BoxCase{"CenterRight", LegendPlace::center_right, {8, 10, 2.5, 3.5}},
                                           BoxCase{"Center", LegendPlace::center, {4, 6, 2.5, 3.5}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Centred places split the room left over: across, (10 - 2) / 2 = 4 gives 4 to 6, and upwards (6 -
// 1) / 2 = 2.5 gives 2.5 to 3.5. These numbers are exact in binary, so the boxes can be compared
// with plain equality.
TEST_P(LegendBox, AlignsTheLegendInsideTheArea) {
    EXPECT_EQ(legend_box(GetParam().place, area, legend_width, legend_height), GetParam().box);
}

struct SegmentCase {
    const char* name;
    double x0, y0, x1, y1;
    bool meets;
};

// Overlapping bounds are not enough for a hit. The segment from (-1, 0.5) to (0.5, 3) has bounds
// that overlap the box, yet at x = 0 it is already at about 2.17, above the top edge at 1, and it
// only climbs from there.
class SegmentMeetsBox : public ::testing::TestWithParam<SegmentCase> {};

// The box is [0, 1] x [0, 1].
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentMeetsBox,
    ::testing::Values(
        SegmentCase{"Inside", 0.2, 0.2, 0.8, 0.7, true}, SegmentCase{"CrossesFromLeftToRight", -5, 0.5, 5, 0.5, true},
        SegmentCase{"CrossesDiagonallyThroughCorners", -1, -1, 2, 2, true},
        SegmentCase{"PassesAbove", -1, 1.5, 2, 1.2, false}, SegmentCase{"PassesBelow", -1, -0.5, 2, -0.1, false},
        SegmentCase{"CutsOneCorner", -0.5, 0.4, 0.5, 1.4, true},
        SegmentCase{"MissesACornerItsBoundsOverlap", -1, 0.5, 0.5, 3, false},
        SegmentCase{"EntirelyLeft", -3, 0.5, -0.1, 0.5, false}, SegmentCase{"EntirelyRight", 1.1, 0.5, 3, 0.5, false},
        SegmentCase{"VerticalThrough", 0.5, -2, 0.5, 2, true}, SegmentCase{"VerticalBeside", 1.5, -2, 1.5, 2, false},
        SegmentCase{"TouchesTheTopEdge", -1, 1, 2, 1, true}, SegmentCase{"EndsOnTheLeftEdge", -1, 0.5, 0, 0.5, true},
        SegmentCase{"NearlyVerticalOverTheLeftEdge", -1e-300, -1e300, 1e-300, 1e300, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Edges belong to the box, so touching one counts. In the nearly vertical case the slope, 2e300 /
// 2e-300, overflows to infinity, so an answer worked out from the slope must still come out right.
TEST_P(SegmentMeetsBox, IsTrueWhenTheSegmentTouchesTheBox) {
    const SegmentCase& c = GetParam();
    EXPECT_EQ(segment_meets_box(c.x0, c.y0, c.x1, c.y1, Box{0, 1, 0, 1}), c.meets);
}

// Points and segments are counted separately, so a point inside the box usually brings its
// neighbouring segments with it and weighs more than a stroke passing through.
TEST(CoveredCount, AddsPointsInsideAndSegmentsMeetingTheBox) {
    const std::vector<P> zigzag{{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
    // Point (2, 0); segments (1,1)-(2,0) and (2,0)-(3,1). The first segment
    // stays above the box at x = 0.5 and the last starts right of it.
    EXPECT_EQ(count(zigzag, Box{0.5, 2.5, -0.1, 0.4}), 3u);
    // Everything: five points and four segments.
    EXPECT_EQ(count(zigzag, Box{-1, 5, -1, 2}), 9u);
    // Between the points' columns only the segment over them counts.
    EXPECT_EQ(count(zigzag, Box{1.4, 1.6, 0.0, 1.0}), 1u);
    EXPECT_EQ(count(zigzag, Box{5, 6, -1, 2}), 0u);
    EXPECT_EQ(count({}, Box{-1, 5, -1, 2}), 0u);
    // A lone point has no segment but still counts.
    EXPECT_EQ(count({{0.5, 0.5}}, Box{0, 1, 0, 1}), 1u);
}

// The counting that looks at every point and segment, to compare against.
std::size_t count_everything(const std::vector<P>& line, const Box& box) {
    std::size_t total = 0;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const P& p = line[k];
        // Each comparison adds 0 or 1, and points on the edge are inside, as they are for
        // segment_meets_box.
        total += p.x >= box.left && p.x <= box.right && p.y >= box.bottom && p.y <= box.top;
        // Segment k runs from point k - 1 to point k, so the first point has none. The verdict
        // comes from segment_meets_box, which makes this count only as good as the table of
        // segments above.
        if (k > 0) {
            total += segment_meets_box(line[k - 1].x, line[k - 1].y, p.x, p.y, box);
        }
    }
    return total;
}

// Builds a line whose x never decreases, starting left of the area at -0.5. Heights from -1 to 7
// reach one unit beyond the area's 0 to 6 on both sides, so some points lie outside every legend
// box while their segments may still cross one.
std::vector<P> random_walk(std::mt19937& random, std::size_t size) {
    std::uniform_real_distribution<double> step(0.0, 0.3);
    std::uniform_real_distribution<double> height(-1.0, 7.0);
    std::vector<P> line;
    double x = -0.5;
    for (std::size_t k = 0; k < size; ++k) {
        // Repeated x values make vertical segments.
        x += k % 7 == 3 ? 0.0 : step(random);
        line.push_back({x, height(random)});
    }
    return line;
}

// The seed is fixed, so a failing trial number leads back to the same line and box when run again
// with the same standard library.
TEST(CoveredCount, MatchesCountingEveryPointAndSegment) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> coordinate(-1.0, 11.0);
    std::uniform_real_distribution<double> size(0.0, 3.0);
    for (int trial = 0; trial < 300; ++trial) {
        // Lengths run from 1 to 60 points, so lines without a segment are covered too.
        const std::vector<P> line = random_walk(random, 1 + trial % 60);
        const double left = coordinate(random);
        // Scales -1 to 11 down to -0.6 to 6.6, near the range of the heights; otherwise many boxes
        // would lie above the line and compare 0 with 0.
        const double bottom = coordinate(random) * 0.6;
        const Box box{left, left + size(random), bottom, bottom + size(random)};
        ASSERT_EQ(count(line, box), count_everything(line, box)) << "trial " << trial;
    }
}

struct ChoiceCase {
    const char* name;
    std::vector<P> line;
    LegendPlace expected;
};

class ChooseLegendPlace : public ::testing::TestWithParam<ChoiceCase> {};

// Ties go to the place that comes first in the order, and several rows depend on it. In the top
// middle row the long stroke at 0.5 from x = 2 to 8 leaves the centre free as well, so the row
// also requires top_center to come before center. Reordering the places changes these answers.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChooseLegendPlace,
    ::testing::Values(
        ChoiceCase{"NoLineTakesTheFirstPlace", {}, LegendPlace::top_left},
        ChoiceCase{"MiddleLineLeavesAllCornersFreeTheFirstWins", {{0, 3}, {10, 3}}, LegendPlace::top_left},
        ChoiceCase{"FallingLineCoversTheTopLeft", {{0, 6}, {10, 0}}, LegendPlace::top_right},
        ChoiceCase{"LineAlongTheTopCoversTheTopCorners", {{0, 5.5}, {10, 5.5}}, LegendPlace::bottom_left},
        ChoiceCase{
            "OnlyTheBottomRightCornerIsFree", {{0, 5.5}, {1, 0.5}, {2, 5.5}, {10, 5.5}}, LegendPlace::bottom_right},
        ChoiceCase{"OnlyTheTopMiddleIsFree",
                   {{0, 5.5}, {1, 0.5}, {1.5, 5.5}, {2, 0.5}, {8, 0.5}, {9, 5.5}, {10, 0.5}},
                   LegendPlace::top_center},
        ChoiceCase{"OnlyTheBottomMiddleIsFree",
                   {{0, 0.5}, {1, 5.5}, {1.5, 0.5}, {2, 5.5}, {8, 5.5}, {9, 0.5}, {10, 5.5}},
                   LegendPlace::bottom_center},
        // Dense zigzags everywhere but where a single stroke crosses a side:
        // that side's middle is covered least; on a tie the left comes first.
        // clang-format off
        ChoiceCase{"LeftMiddleCoveredLeast",
                   {{0, 5.5}, {1.2, 0.5}, {3, 0.5}, {3.5, 5.5}, {4, 0.5}, {4.5, 5.5}, {5, 0.5}, {5.5, 5.5},
                    {6, 0.5}, {6.5, 5.5}, {7, 0.5}, {7.5, 5.5}, {8, 0.5}, {8.5, 5.5}, {9, 0.5}, {9.5, 5.5}, {10, 0.5}},
                   LegendPlace::center_left},
        ChoiceCase{"RightMiddleCoveredLeast",
                   {{0, 5.5}, {0.5, 0.5}, {1, 5.5}, {1.5, 0.5}, {2, 5.5}, {2.5, 0.5}, {3, 5.5}, {3.5, 0.5},
                    {4, 5.5}, {4.5, 0.5}, {5, 5.5}, {5.5, 0.5}, {6, 5.5}, {6.5, 0.5}, {7, 0.5}, {8.8, 0.5}, {10, 5.5}},
                   LegendPlace::center_right},
        ChoiceCase{"SideMiddlesTiedTheLeftWins",
                   {{0, 5.5}, {1.2, 0.5}, {3, 0.5}, {3.5, 5.5}, {4, 0.5}, {4.5, 5.5}, {5, 0.5}, {5.5, 5.5},
                    {6, 0.5}, {6.5, 5.5}, {7, 0.5}, {8.8, 0.5}, {10, 5.5}},
                   LegendPlace::center_left},
        // clang-format on
        // Every place is covered; the centre least (two segments).
        // clang-format off
        ChoiceCase{"FewestCoveredWins",
                   {{0, 5.5}, {0.5, 0.5}, {1, 3}, {1.5, 5.5}, {2, 0.5}, {3, 0.5}, {4, 5.5}, {4.5, 0.5},
                    {6, 5.5}, {7, 0.5}, {8, 5.5}, {8.5, 0.5}, {9, 3}, {9.5, 5.5}, {10, 0.5}},
                   LegendPlace::center}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ChooseLegendPlace, PicksTheLeastCoveredPlace) {
    EXPECT_EQ(choose(GetParam().line, area, legend_width, legend_height), GetParam().expected);
}

TEST(ChooseLegendPlace, AgreesWithTheFirstLeastCoveredPlaceOnRandomLines) {
    std::mt19937 random(777);
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<P> line = random_walk(random, 2 + trial % 40);
        LegendPlace expected = legend_place_order.front();
        // The largest std::size_t, so the first place always replaces it.
        std::size_t fewest = static_cast<std::size_t>(-1);
        for (const LegendPlace place : legend_place_order) {
            const std::size_t covered = count_everything(line, legend_box(place, area, legend_width, legend_height));
            // Strictly less, so that on a tie the earlier place stays; with <= the last of the
            // tied places would win.
            if (covered < fewest) {
                fewest = covered;
                expected = place;
            }
        }
        ASSERT_EQ(choose(line, area, legend_width, legend_height), expected) << "trial " << trial;
    }
}

}  // namespace
}  // namespace wave
