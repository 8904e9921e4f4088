// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/flat_top_window.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace wave {
namespace {

TEST(FlatTopWindow, IsOneAtItsMiddleJustBelowZeroAtItsEndsAndSymmetric) {
    for (const std::size_t count : {8u, 9u, 1000u, 1001u}) {
        SCOPED_TRACE(count);
        std::vector<double> ones(count, 1.0);
        const double sum = apply_flat_top(ones);
        const double n = static_cast<double>(count);
        EXPECT_NEAR(flat_top_weight(n / 2, n), 1.0, 1e-8);
        // a0 - a1 + a2 - a3 + a4: a flat top dips a little below zero at its ends.
        EXPECT_NEAR(ones[0], -0.000421051, 1e-9);
        for (std::size_t k = 1; k < count; ++k) {
            // Periodic: weight k is weight n - k, and each is the formula's own.
            EXPECT_DOUBLE_EQ(ones[k], ones[count - k]) << k;
            EXPECT_NEAR(ones[k], flat_top_weight(static_cast<double>(k), n), 1e-12) << k;
        }
        // Over a whole period the cosines cancel: the sum is n times a0.
        EXPECT_NEAR(sum, 0.21557895 * n, 1e-9 * n);
    }
}

TEST(FlatTopWindow, ScalesSamplesAndSumsItsWeights) {
    std::vector<double> samples{2.0, -3.0, 0.5, 4.0};
    const std::vector<double> before = samples;
    const double sum = apply_flat_top(samples);
    double expected_sum = 0.0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const double weight = flat_top_weight(static_cast<double>(k), 4.0);
        EXPECT_NEAR(samples[k], before[k] * weight, 1e-12);
        expected_sum += weight;
    }
    EXPECT_NEAR(sum, expected_sum, 1e-12);
    std::vector<double> none;
    EXPECT_EQ(apply_flat_top(none), 0.0);
}

}  // namespace
}  // namespace wave
