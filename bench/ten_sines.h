// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The wave the benchmarks draw and analyse: one second of the sum of ten
// unit sines of 100, 200, ..., 1000 Hz, the busiest wave the form starts
// with once every row is switched on.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace bench {

struct Samples {
    std::vector<double> time;
    std::vector<double> values;
};

// `count` samples of the wave, made once per count and kept for the runs.
inline const Samples& ten_sines(std::size_t count) {
    static std::size_t made_count = 0;
    static Samples samples;
    if (made_count != count) {
        samples.time.assign(count, 0.0);
        samples.values.assign(count, 0.0);
        for (std::size_t k = 0; k < count; ++k) {
            const double t = static_cast<double>(k) / static_cast<double>(count - 1);
            double sum = 0.0;
            for (int row = 1; row <= 10; ++row) sum += std::sin(2.0 * std::numbers::pi * 100.0 * row * t);
            samples.time[k] = t;
            samples.values[k] = sum;
        }
        made_count = count;
    }
    return samples;
}

}  // namespace bench
