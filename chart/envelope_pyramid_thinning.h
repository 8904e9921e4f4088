// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// thin_line_by_pyramid, included by chart/envelope_pyramid.h.

#include <algorithm>
#include <cmath>

namespace wave {
namespace chart_detail {

// The first index in [from, to) whose x is at least `x`, or `to`. The
// samples lie about evenly, so the index is guessed from the stretch's ends
// and found from the guess in steps that double: a few probes near the
// answer, where a binary search over a hundred million samples would touch
// memory far apart 27 times for every bucket.
inline std::size_t first_at_or_after(std::span<const double> time, std::size_t from, std::size_t to, double x) {
    if (from >= to || !(time[from] < x)) return from;
    if (time[to - 1] < x) return to;
    // time[below] < x <= time[above] throughout; the answer lies in
    // (below, above].
    std::size_t below = from;
    std::size_t above = to - 1;
    const double share = (x - time[from]) / (time[above] - time[from]);
    const std::size_t guess = std::clamp<std::size_t>(
        from + 1 + static_cast<std::size_t>(share * static_cast<double>(above - from)), from + 1, above);
    if (time[guess] < x) {
        below = guess;
        for (std::size_t step = 1; step < above - below; step *= 2) {
            if (!(time[below + step] < x)) {
                above = below + step;
                break;
            }
            below += step;
        }
    } else {
        above = guess;
        for (std::size_t step = 1; step < above - below; step *= 2) {
            if (time[above - step] < x) {
                below = above - step;
                break;
            }
            above -= step;
        }
    }
    return static_cast<std::size_t>(std::lower_bound(time.begin() + static_cast<std::ptrdiff_t>(below) + 1,
                                                     time.begin() + static_cast<std::ptrdiff_t>(above), x) -
                                    time.begin());
}

// Bucket by bucket as thin_bucket walks them: a bucket starts at the first
// point not yet taken and holds the points before the bucket's end in x; it
// keeps its first point, its lowest, its highest and its last, each once.
// Where the first point is not a number, no other point compares beyond it
// and it stands for both extremes, as in the walk.
template <class Keep>
void thin_line_by_pyramid(std::span<const double> time, const EnvelopePyramid& pyramid, std::size_t first,
                          std::size_t last, double origin, double buckets_per_unit, Keep keep) {
    const std::span<const double> values = pyramid.values();
    for (std::size_t start = first; start < last;) {
        const double bucket = std::floor((time[start] - origin) * buckets_per_unit);
        const double bucket_end = origin + (bucket + 1.0) / buckets_per_unit;
        const std::size_t end = first_at_or_after(time, start + 1, last, bucket_end);
        std::size_t low = start;
        std::size_t high = start;
        const double opening = values[start];
        if (!std::isnan(opening) && end > start + 1) {
            const EnvelopePyramid::Extremes rest = pyramid.extremes(start + 1, end);
            if (rest.low != EnvelopePyramid::none && values[rest.low] < opening) low = rest.low;
            if (rest.high != EnvelopePyramid::none && values[rest.high] > opening) high = rest.high;
        }
        const std::size_t final_point = end - 1;
        const std::size_t earlier = std::min(low, high);
        const std::size_t later = std::max(low, high);
        keep(start);
        if (earlier != start) keep(earlier);
        if (later != earlier && later != start) keep(later);
        if (final_point != later && final_point != start) keep(final_point);
        start = end;
    }
}

}  // namespace chart_detail
}  // namespace wave
