// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cmath>
#include <cstddef>

namespace wave {

// Reduces a line to at most four points per bucket, the buckets being equal
// stretches of x of width 1 / buckets_per_unit counted from `origin`: of the
// points in a bucket it keeps the first, the lowest, the highest and the
// last, in their order along the line. The polyline through the kept points
// reaches every extreme of every bucket and joins neighbouring buckets
// through the same pair of consecutive points as the whole line, so drawn
// with buckets no wider than a fraction of a pixel it looks the same.
//
// `x(k)` and `y(k)` give point k of `count`, x ascending; `keep(k)` receives
// the kept points' indices in ascending order.
template <class X, class Y, class Keep>
void thin_line(std::size_t count, X x, Y y, double origin, double buckets_per_unit, Keep keep) {
    std::size_t k = 0;
    while (k < count) {
        // Comparing with the bucket's end spares a division per point; a
        // point within rounding of the end may land in either bucket.
        const double bucket = std::floor((x(k) - origin) * buckets_per_unit);
        const double bucket_end = origin + (bucket + 1.0) / buckets_per_unit;
        const std::size_t first = k;
        std::size_t low = k;
        std::size_t high = k;
        for (++k; k < count && x(k) < bucket_end; ++k) {
            const double value = y(k);
            if (value < y(low)) {
                low = k;
            } else if (value > y(high)) {
                high = k;
            }
        }
        const std::size_t last = k - 1;
        const std::size_t earlier = low < high ? low : high;
        const std::size_t later = low < high ? high : low;
        keep(first);
        if (earlier != first) {
            keep(earlier);
        }
        if (later != earlier && later != first) {
            keep(later);
        }
        if (last != later && last != first) {
            keep(last);
        }
    }
}

}  // namespace wave
