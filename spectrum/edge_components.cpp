// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/edge_components.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace wave {
namespace {

// The seven-term Blackman-Harris window: its main lobe reaches seven bins,
// its highest side lobe lies 180 dB below the peak. A flat-top window would
// do for the amplitudes, not here: its side lobes (93 dB down) are what a
// far tone puts into the edge bins, and a mean by it would read them as an
// offset whose spread then doubled them.
constexpr double terms[] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                            0.01081174209837, 0.00077658482522, 0.00001388721735};

// The weight from c = cos x: cos jx by Chebyshev's recurrence, the terms
// alternating in sign as in any window that is zero at its ends.
double weight_of_cosine(double c) {
    double previous = 1.0;
    double current = c;
    double weight = terms[0] - terms[1] * c;
    for (int j = 2; j < 7; ++j) {
        const double next = 2.0 * c * current - previous;
        weight += (j % 2 == 0 ? terms[j] : -terms[j]) * next;
        previous = current;
        current = next;
    }
    return weight;
}

// A sum kept to nearly the precision of its terms whatever their count
// (Neumaier's compensation): the estimates feed every edge bin.
class Sum {
public:
    void add(double value) {
        const double total = total_ + value;
        compensation_ += std::fabs(total_) >= std::fabs(value) ? (total_ - total) + value : (value - total) + total_;
        total_ = total;
    }
    double value() const { return total_ + compensation_; }

private:
    double total_ = 0.0;
    double compensation_ = 0.0;
};

constexpr std::size_t block = 4096;

}  // namespace

EdgeComponents edge_components(std::span<const double> samples, bool alternating, WorkTracker* tracker) {
    const std::size_t n = samples.size();
    if (n < 2) return {};
    // Measured from the first sample, so that constant samples give their
    // value exactly: every difference is then zero.
    const double origin = samples[0];
    Sum weights;          // sum of w
    Sum signed_weights;   // sum of w (-1)^k
    Sum weighted;         // sum of w (x - origin)
    Sum signed_weighted;  // sum of w (-1)^k (x - origin)
    auto take = [&](std::size_t k, double weight) {
        const double sign = k % 2 == 0 ? 1.0 : -1.0;
        const double value = samples[k] - origin;
        weights.add(weight);
        signed_weights.add(sign * weight);
        weighted.add(weight * value);
        signed_weighted.add(sign * weight * value);
    };
    double cosines[block];
    const std::size_t middle = n / 2;
    for (std::size_t first = 0; first <= middle; first += block) {
        const std::size_t size = std::min(block, middle + 1 - first);
        window_cosines(first, n, std::span(cosines, size));
        std::size_t read = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t k = first + i;
            const double weight = weight_of_cosine(cosines[i]);
            take(k, weight);
            ++read;
            if (k != 0 && n - k != k) {
                take(n - k, weight);
                ++read;
            }
        }
        if (tracker != nullptr) tracker->advance(read);
    }
    const double s = weights.value();
    const double p = weighted.value();
    if (!alternating) return {origin + p / s, 0.0};
    // Both at once: each weighted mean holds a little of the other where
    // the samples are few.
    const double a = signed_weights.value();
    const double q = signed_weighted.value();
    const double determinant = s * s - a * a;
    if (!(std::fabs(determinant) > 0.25 * s * s)) return {};
    return {origin + (p * s - q * a) / determinant, (q * s - p * a) / determinant};
}

}  // namespace wave
