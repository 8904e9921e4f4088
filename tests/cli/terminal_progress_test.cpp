// SPDX-License-Identifier: GPL-3.0-or-later

// The progress bar's text for counts from none to beyond any run.
#include "cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace wave {
namespace {

struct LineCase {
    // Becomes the test's name suffix, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    std::uint64_t done;
    std::uint64_t total;
    // Time elapsed so far; the expected rates divide by it.
    double seconds;
    std::string line;
};

class ProgressLine : public ::testing::TestWithParam<LineCase> {};

// Time left is the remainder over the rate: 10,800 samples at 1 a second give 3:00:00. With
// nothing done there is no rate to divide by, hence the dashes, even for the empty run shown as
// 100%. Past the total, the expected rate counts only the total: 100 / 2.0 = 50.
INSTANTIATE_TEST_SUITE_P(
    Counts, ProgressLine,
    ::testing::Values(
        LineCase{"nothing_done_yet", 0, 100, 0.5, "[..............................]   0.0%  0 samples/s  --:-- left"},
        LineCase{"half_way", 50, 100, 1.0, "[###############...............]  50.0%  50 samples/s  00:01 left"},
        LineCase{"hours_left", 1, 10'801, 1.0, "[..............................]   0.0%  1 samples/s  3:00:00 left"},
        // 9e18 samples at half a million a second: centuries.
        LineCase{"beyond_any_run", 1'000'000, 9'000'000'000'000'000'000u, 2.0,
                 "[..............................]   0.0%  5e+05 samples/s  >99:59:59 left"},
        LineCase{"empty_run", 0, 0, 1.0, "[##############################] 100.0%  0 samples/s  --:-- left"},
        LineCase{"done_past_total", 120, 100, 2.0,
                 "[##############################] 100.0%  50 samples/s  00:00 left"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_P(ProgressLine, ShowsShareRateAndTimeLeft) {
    const LineCase& c = GetParam();
    // Compares the whole text, so padding and bar width count too.
    EXPECT_EQ(progress_line(c.done, c.total, c.seconds), c.line);
}

}  // namespace
}  // namespace wave
