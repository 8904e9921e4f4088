// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/flat_top_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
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

// The closed form against the sum it stands for, term by term, at whole
// and fractional bins, near 0 and near half the count, for even, odd and
// tiny counts.
TEST(FlatTopWindow, ResponseIsTheTransformOfItsWeights) {
    for (const std::size_t count : {2u, 7u, 8u, 45u, 1000u, 1009u}) {
        const double n = static_cast<double>(count);
        for (const double nu :
             {0.0, 1.0, 2.0, 4.0, 5.0, 0.25, 1.5, 3.9853, 6.2, n / 2, n / 2 - 1.0, n / 2 - 0.75, n - 1}) {
            SCOPED_TRACE(::testing::Message() << "count " << count << ", nu " << nu);
            std::complex<double> sum = 0.0;
            for (std::size_t k = 0; k < count; ++k) {
                const double turn = -2.0 * std::numbers::pi * nu * static_cast<double>(k) / n;
                sum +=
                    flat_top_weight(static_cast<double>(k), n) * std::complex<double>(std::cos(turn), std::sin(turn));
            }
            const std::complex<double> response = flat_top_response(nu, count);
            EXPECT_NEAR(response.real(), sum.real(), 1e-9 * n);
            EXPECT_NEAR(response.imag(), sum.imag(), 1e-9 * n);
        }
    }
}

}  // namespace
}  // namespace wave
