// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/display_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace wave {
namespace {

// Checks the helpers behind the chart's visible stretch of time: numbers written with three
// decimals, the window title that shows them, the choice of samples between two times and the
// amplitude axis around a set of values. Checks with many inputs are tables: each row is a struct
// with input and expected result, becomes a test of its own and reaches the TEST_P body through
// GetParam. amplitude_range answers with a variant, so its rows form two tables, one expecting an
// AxisRange and one a string saying why there is none.
struct FixedCase {
    // Ends up in the test's name, where GoogleTest accepts only letters, digits and underscores
    // and no duplicates; hence 12345_6785 for 12345.6785.
    const char* name;
    double value;
    const char* text;
};

class FormatFixed3 : public ::testing::TestWithParam<FixedCase> {};

// The cases near a half thousandth are rounded from the exact double:
// 1.0005 and 0.1235 lie just below the half, 0.0025 and 2.0005 just above,
// which scaling by 1000 and rounding gets wrong for some of them.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatFixed3,
    ::testing::Values(
        FixedCase{"Zero", 0.0, "0.000"}, FixedCase{"One", 1.0, "1.000"}, FixedCase{"Quarter", 0.25, "0.250"},
        FixedCase{"Half", 0.5, "0.500"}, FixedCase{"RoundsDown", 0.1234567, "0.123"},
        FixedCase{"RoundsUp", 0.9876543, "0.988"}, FixedCase{"Point0005JustAboveTheHalf", 0.0005, "0.001"},
        FixedCase{"Point0025JustAboveTheHalf", 0.0025, "0.003"}, FixedCase{"One0005JustBelowTheHalf", 1.0005, "1.000"},
        FixedCase{"Two0005JustAboveTheHalf", 2.0005, "2.001"}, FixedCase{"Point1235JustBelowTheHalf", 0.1235, "0.123"},
        FixedCase{"Large12345_6785JustBelowTheHalf", 12345.6785, "12345.678"},
        FixedCase{"Point9995CarriesIntoTheOnes", 0.9995, "1.000"},
        FixedCase{"TwentyOneDigitsBeforeThePoint", 1e20, "100000000000000000000.000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(FormatFixed3, RoundsTheExactDoubleToThreeDecimals) {
    EXPECT_EQ(format_fixed3(GetParam().value), GetParam().text);
}

// The largest double has 309 digits before the point, and ".000" adds four characters, so a buffer
// sized for everyday values would not hold the text. The table's tests register as
// Values/FormatFixed3, so this plain TEST can share the name without mixing fixtures.
TEST(FormatFixed3, WritesTheLargestDoubleInFull) {
    const std::string text = format_fixed3(std::numeric_limits<double>::max());
    EXPECT_EQ(text.size(), 309u + 4u);
    EXPECT_EQ(text.substr(0, 6), "179769");
    EXPECT_EQ(text.substr(text.size() - 4), ".000");
}

TEST(WindowTitle, NamesTheWindowWithThreeDecimals) {
    EXPECT_EQ(window_title(0.0, 1.0), "重ね合わせ波形 (表示範囲: 0.000～1.000秒)");
    EXPECT_EQ(window_title(0.25, 0.5), "重ね合わせ波形 (表示範囲: 0.250～0.500秒)");
    // The ends are rounded separately from their exact doubles, so a window one second wide reads
    // 1.000 to 2.001.
    EXPECT_EQ(window_title(1.0005, 2.0005), "重ね合わせ波形 (表示範囲: 1.000～2.001秒)");
}

struct SelectCase {
    const char* name;
    std::vector<double> time;
    double start;
    double end;
    std::size_t first;
    // One past the final sample taken: 0.25 to 0.75 takes the indexes 1, 2 and 3 and gives first 1
    // and last 4.
    std::size_t last;
};

class SelectWindow : public ::testing::TestWithParam<SelectCase> {};

// An empty result still has a fixed position, the index of the first sample not before the start:
// 1 for 0.2 to 0.8 over {0, 1}, and the sample count, 3, when the window starts after the last
// sample.
INSTANTIATE_TEST_SUITE_P(Cases, SelectWindow,
                         ::testing::Values(SelectCase{"Everything", {0, 0.25, 0.5, 0.75, 1}, 0.0, 1.0, 0, 5},
                                           SelectCase{"EndsOnSamples", {0, 0.25, 0.5, 0.75, 1}, 0.25, 0.75, 1, 4},
                                           SelectCase{"EndsBetweenSamples", {0, 0.25, 0.5, 0.75, 1}, 0.2, 0.8, 1, 4},
                                           SelectCase{"SingleSample", {0, 0.25, 0.5, 0.75, 1}, 0.4, 0.6, 2, 3},
                                           SelectCase{"BetweenTwoSamples", {0, 1}, 0.2, 0.8, 1, 1},
                                           SelectCase{"AfterTheLastSample", {0, 0.5, 1}, 1.5, 2.0, 3, 3},
                                           SelectCase{"StartsAtTheLastSample", {0, 0.5, 1}, 1.0, 2.0, 2, 3},
                                           SelectCase{"NoSamples", {}, 0.0, 1.0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SelectWindow, TakesTheSamplesInsideBothEndsIncluded) {
    const SelectCase& c = GetParam();
    const SampleRange range = select_window(c.time, c.start, c.end);
    EXPECT_EQ(range.first, c.first);
    EXPECT_EQ(range.last, c.last);
    EXPECT_EQ(range.empty(), c.first == c.last);
}

struct RangeCase {
    const char* name;
    std::vector<double> values;
    double lower;
    double upper;
};

class AmplitudeRange : public ::testing::TestWithParam<RangeCase> {};

// The margin is a tenth of the spread on either side: -2 to 3 spreads over 5, so 0.5 is added and
// the axis runs from -2.5 to 3.5. Equal values have no spread and get 0.1 instead, which keeps the
// axis from having zero height.
INSTANTIATE_TEST_SUITE_P(Cases, AmplitudeRange,
                         ::testing::Values(RangeCase{"Flat", {0.5, 0.5, 0.5}, 0.4, 0.6},
                                           RangeCase{"SingleValue", {-3.0}, -3.1, -2.9},
                                           RangeCase{"TenthOfTheSpread", {1.0, -2.0, 3.0, 0.0}, -2.5, 3.5},
                                           RangeCase{"AllNegative", {-10.0, -20.0}, -21.0, -9.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(AmplitudeRange, AddsATenthOfTheSpreadOrATenth) {
    const auto found = amplitude_range(GetParam().values);
    // Stops the test here if a description came back, since std::get would throw on it.
    ASSERT_TRUE(std::holds_alternative<AxisRange>(found));
    const AxisRange range = std::get<AxisRange>(found);
    EXPECT_DOUBLE_EQ(range.lower, GetParam().lower);
    EXPECT_DOUBLE_EQ(range.upper, GetParam().upper);
}

TEST(AmplitudeRangeOfASine, IsAFifthBeyondTheUnitAmplitude) {
    // 100 Hz, amplitude 1, 44100 samples over one second.
    std::vector<double> values(44100);
    // Dividing by 44099 puts the last sample at exactly one second. With about 441 samples a
    // period the peaks can be missed by some 0.00003, which the tolerance of 1e-4 allows for.
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = std::sin(2.0 * std::numbers::pi * 100.0 * (static_cast<double>(k) / 44099.0));
    }
    const AxisRange range = std::get<AxisRange>(amplitude_range(values));
    EXPECT_NEAR(range.lower, -1.2, 1e-4);
    EXPECT_NEAR(range.upper, 1.2, 1e-4);
}

struct BadValuesCase {
    const char* name;
    std::vector<double> values;
    const char* description_part;
};

class AmplitudeRangeFails : public ::testing::TestWithParam<BadValuesCase> {};

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Finite itself, but not what is computed from it: huge - (-huge) overflows to infinity, and from
// 0 to huge the spread still fits while adding a tenth of it to the top does not.
constexpr double huge = std::numeric_limits<double>::max();

INSTANTIATE_TEST_SUITE_P(Cases, AmplitudeRangeFails,
                         ::testing::Values(BadValuesCase{"NaN", {0.0, nan, 1.0}, "有限"},
                                           BadValuesCase{"NaNFirst", {nan, 0.0, 1.0}, "有限"},
                                           BadValuesCase{"PlusInfinity", {0.0, 1.0, inf}, "有限"},
                                           BadValuesCase{"MinusInfinity", {-inf, 0.0}, "有限"},
                                           BadValuesCase{"SpreadOverflows", {-huge, huge}, "有限"},
                                           BadValuesCase{"MarginOverflows", {0.0, huge}, "有限"},
                                           BadValuesCase{"Empty", {}, "ありません"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(AmplitudeRangeFails, GivesAJapaneseDescription) {
    const auto found = amplitude_range(GetParam().values);
    ASSERT_TRUE(std::holds_alternative<std::string>(found)) << "a range where there is none";
    const std::string& why = std::get<std::string>(found);
    EXPECT_NE(why.find(GetParam().description_part), std::string::npos) << why;
}

}  // namespace
}  // namespace wave
