// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/flat_top_window.h"

#include <cmath>
#include <complex>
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

// The sum over k < count of exp(-2 pi i v k / count): a geometric series,
// exp(-i pi v (count - 1) / count) sin(pi v) / sin(pi v / count). Its
// zeros and its peaks (v a multiple of count, where every term is one) are
// taken exactly; sin(pi v) is taken from v's distance to the nearest whole
// number, so that a large v loses nothing to the product with pi.
std::complex<double> dirichlet(double v, double count) {
    const double whole = std::round(v);
    const double rest = v - whole;
    if (rest == 0.0) return std::fmod(whole, count) == 0.0 ? count : 0.0;
    const double sign = std::fmod(whole, 2.0) == 0.0 ? 1.0 : -1.0;
    const double size = sign * std::sin(std::numbers::pi * rest) / std::sin(std::numbers::pi * v / count);
    const double turn = -std::numbers::pi * v * (count - 1.0) / count;
    return size * std::complex<double>(std::cos(turn), std::sin(turn));
}

}  // namespace

double flat_top_weight(double k, double count) {
    return weight_of_cosine(std::cos(2.0 * std::numbers::pi * k / count));
}

std::complex<double> flat_top_response(double nu, std::size_t count) {
    const double n = static_cast<double>(count);
    // Each cosine of j cycles splits in two halves, at -j and +j bins.
    std::complex<double> sum = a0 * dirichlet(nu, n);
    const double terms[] = {-a1, a2, -a3, a4};
    for (int j = 1; j <= 4; ++j) {
        sum += 0.5 * terms[j - 1] * (dirichlet(nu - j, n) + dirichlet(nu + j, n));
    }
    return sum;
}

double apply_flat_top(std::span<double> samples, WorkTracker* tracker) {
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
        if (tracker != nullptr && k % 65'536 == 65'535) tracker->advance();
    }
    return sum;
}

}  // namespace wave
