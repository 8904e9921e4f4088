// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/flat_top_window.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>

#include "engine/sine.h"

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

// Weights computed together: enough for the vector sine to run at speed,
// few enough to stay in the cache.
constexpr std::size_t cosine_block = 4096;

// cos(2 pi k / n) = sin(pi/2 (n - 4k) / n): for k <= n / 2 the sine's
// argument lies within +-pi/2, and each step is one rounding of IEEE
// arithmetic, the same everywhere.
double cosine_argument(double k, double n) {
    return std::numbers::pi / 2.0 * ((n - 4.0 * k) / n);
}

}  // namespace

void window_cosines(std::size_t first, std::size_t count, std::span<double> values) {
    const double n = static_cast<double>(count);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = cosine_argument(static_cast<double>(first + i), n);
    sines(values, values);
}

double flat_top_weight(double k, double count) {
    // The periodic window is symmetric about count / 2.
    if (2.0 * k > count) k = count - k;
    return weight_of_cosine(sine(cosine_argument(k, count)));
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

double apply_flat_top(std::span<double> samples, WorkTracker* tracker, EdgeComponents removed) {
    const std::size_t n = samples.size();
    if (n == 0) return 0.0;
    auto weigh = [&](std::size_t k, double weight) {
        const double alternating = k % 2 == 0 ? removed.alternating : -removed.alternating;
        samples[k] = weight * (samples[k] - removed.constant - alternating);
    };
    // The periodic window is symmetric about n / 2: weight k serves sample
    // n - k too, which halves the cosines.
    double sum = 0.0;
    double cosines[cosine_block];
    const std::size_t middle = n / 2;
    for (std::size_t first = 0; first <= middle; first += cosine_block) {
        const std::size_t size = std::min(cosine_block, middle + 1 - first);
        window_cosines(first, n, std::span(cosines, size));
        std::size_t weighed = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t k = first + i;
            const double weight = weight_of_cosine(cosines[i]);
            weigh(k, weight);
            sum += weight;
            ++weighed;
            const std::size_t mirror = n - k;
            if (k != 0 && mirror != k) {
                weigh(mirror, weight);
                sum += weight;
                ++weighed;
            }
        }
        if (tracker != nullptr) tracker->advance(weighed);
    }
    return sum;
}

}  // namespace wave
