// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/tick_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wave {
namespace {

// Checks how axis ticks become text, in two separate stages. The first table feeds whole axes to
// tick_labels, which takes the ticks and their step and gives one string per tick, with a power of
// ten written in the "1e6" form. The second feeds single strings of that form to shown_tick_label,
// which turns them into the text drawn on the chart. The two stages share no state, so a failure
// in one table points at one function.
struct LabelCase {
    const char* name;
    std::vector<double> ticks;
    double step;
    std::vector<std::string> labels;
};

// Empty on purpose: it ties the parameter type to the suite name that TEST_P and the instantiation
// below must both use.
class TickLabels : public ::testing::TestWithParam<LabelCase> {};

// The power of ten comes from the largest magnitude on the axis, not from each tick: with ticks up
// to 1e7, 2.5e6 reads "0.25e7". The sign counts too: with the same step of 5e5, -1e6 to 1e6 shares
// "e6" while 0 to 1e6 stays plain. Case names become part of the test names, so each must be
// unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Axes, TickLabels,
    ::testing::Values(
        LabelCase{
            "WholeSecond", {0.0, 0.2, 0.4, 0.6000000000000001, 0.8, 1.0}, 0.2, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
        // A step of 2.5 units needs one decimal more than its power of ten.
        LabelCase{"Quarters", {0.0, 0.25, 0.5, 0.75, 1.0}, 0.25, {"0", "0.25", "0.5", "0.75", "1"}},
        LabelCase{"MultiplesWithRoundingErrors",
                  {0.25, 0.30000000000000004, 0.35000000000000003},
                  0.05,
                  {"0.25", "0.3", "0.35"}},
        LabelCase{"SmallRippleOnAnOffset",
                  {0.999999, 0.9999995, 1.0, 1.0000005, 1.000001},
                  5e-7,
                  {"0.999999", "0.9999995", "1", "1.0000005", "1.000001"}},
        LabelCase{"LargeOffsetSmallStep",
                  {-12345.69, -12345.685, -12345.68, -12345.675, -12345.67},
                  0.005,
                  {"-12345.69", "-12345.685", "-12345.68", "-12345.675", "-12345.67"}},
        LabelCase{"WindowOfAMillisecondAtASecondThousand",
                  {1000.0, 1000.0002, 1000.0004, 1000.0006, 1000.0008, 1000.001},
                  0.0002,
                  {"1000", "1000.0002", "1000.0004", "1000.0006", "1000.0008", "1000.001"}},
        // Long plain labels give way to one power of ten for the axis.
        // Zero reads "0" whatever power of ten the axis shares.
        LabelCase{"Million", {-1e6, -5e5, 0.0, 5e5, 1e6}, 5e5, {"-1e6", "-0.5e6", "0", "0.5e6", "1e6"}},
        LabelCase{"Nano", {-1e-9, -5e-10, 0.0, 5e-10, 1e-9}, 5e-10, {"-1e-9", "-0.5e-9", "0", "0.5e-9", "1e-9"}},
        LabelCase{"MillionWithZeroARoundingErrorAway",
                  {-1e6, -5e5, 1.1641532182693481e-10, 5e5, 1e6},
                  5e5,
                  {"-1e6", "-0.5e6", "0", "0.5e6", "1e6"}},
        LabelCase{"NanoWithNegativeZero",
                  {-1e-9, -5e-10, -0.0, 5e-10, 1e-9},
                  5e-10,
                  {"-1e-9", "-0.5e-9", "0", "0.5e-9", "1e-9"}},
        LabelCase{"TenMillionStartingAtZero",
                  {0.0, 2.5e6, 5e6, 7.5e6, 1e7},
                  2.5e6,
                  {"0", "0.25e7", "0.5e7", "0.75e7", "1e7"}},
        LabelCase{"NanoEndingAtZero",
                  {-1e-8, -7.5e-9, -5e-9, -2.5e-9, 0.0},
                  2.5e-9,
                  {"-1e-8", "-0.75e-8", "-0.5e-8", "-0.25e-8", "0"}},
        LabelCase{"MillionWithoutSign", {0.0, 5e5, 1e6}, 5e5, {"0", "500000", "1000000"}},
        LabelCase{"HundredThousandsStayPlain",
                  {-100000.0, -50000.0, 0.0, 50000.0, 100000.0},
                  50000.0,
                  {"-100000", "-50000", "0", "50000", "100000"}},
        LabelCase{"NegativeZeroCarriesNoSign", {-0.5, -0.0, 0.5}, 0.5, {"-0.5", "0", "0.5"}},
        // Ticks closer than their step claims still get labels that differ.
        LabelCase{"TicksCloserThanTheirStep", {1.0, 1.001}, 0.5, {"1", "1.001"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares whole vectors, so a missing, extra or reordered label fails as well as a misspelt one.
TEST_P(TickLabels, ShowEachTickWithTheDigitsItsStepNeeds) {
    EXPECT_EQ(tick_labels(GetParam().ticks, GetParam().step), GetParam().labels);
}

struct ShownCase {
    const char* name;
    const char* label;
    const char* shown;
};

// A fixture of its own, since TestWithParam takes a single parameter type.
class ShownTickLabel : public ::testing::TestWithParam<ShownCase> {};

// A label without an "e" passes unchanged. Otherwise the mantissa stays, even a bare 1, and the
// exponent is raised sign and digits alike: "2.5e-12" gives "2.5·10⁻¹²".
INSTANTIATE_TEST_SUITE_P(Labels, ShownTickLabel,
                         ::testing::Values(ShownCase{"Plain", "-12345.685", "-12345.685"},
                                           ShownCase{"PositivePower", "-0.5e6", "-0.5·10⁶"},
                                           ShownCase{"NegativePower", "1e-9", "1·10⁻⁹"},
                                           ShownCase{"TwoDigitPower", "2.5e-12", "2.5·10⁻¹²"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ShownTickLabel, WritesThePowerOfTenAsDrawn) {
    EXPECT_EQ(shown_tick_label(GetParam().label), GetParam().shown);
}

}  // namespace
}  // namespace wave
