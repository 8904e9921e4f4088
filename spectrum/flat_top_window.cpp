// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/flat_top_window.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace wave {
namespace {

// The coefficients of the five cosines; they add up to one, so the weight at
// the window's middle is one.
constexpr double a0 = 0.21557895;
constexpr double a1 = 0.41663158;
constexpr double a2 = 0.277263158;
constexpr double a3 = 0.083578947;
constexpr double a4 = 0.006947368;

// The weight from c = cos(2 pi k / count): the higher cosines follow from c
// (cos 2x = 2c^2 - 1, cos 3x = c (4c^2 - 3), cos 4x = 2 cos^2 2x - 1), so
// each weight costs one cosine instead of four.
double weight_of_cosine(double c) {
    const double c2 = 2.0 * c * c - 1.0;
    const double c3 = c * (4.0 * c * c - 3.0);
    const double c4 = 2.0 * c2 * c2 - 1.0;
    return a0 - a1 * c + a2 * c2 - a3 * c3 + a4 * c4;
}

}  // namespace

double flat_top_weight(double k, double count) {
    return weight_of_cosine(std::cos(2.0 * std::numbers::pi * k / count));
}

double apply_flat_top(std::span<double> samples) {
    const std::size_t n = samples.size();
    if (n == 0) return 0.0;
    const double count = static_cast<double>(n);
    // The periodic window is symmetric about n / 2: weight k serves sample
    // n - k too, which halves the cosines.
    double sum = 0.0;
    for (std::size_t k = 0; 2 * k <= n; ++k) {
        const double weight = flat_top_weight(static_cast<double>(k), count);
        samples[k] *= weight;
        sum += weight;
        const std::size_t mirror = n - k;
        if (k != 0 && mirror != k) {
            samples[mirror] *= weight;
            sum += weight;
        }
    }
    return sum;
}

}  // namespace wave
