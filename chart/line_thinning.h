// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/worker_pool.h"

namespace wave {

// The bucket of thin_line that starts at point `first`: hands its kept
// points to `keep` and returns the index after its last point.
template <class X, class Y, class Keep>
std::size_t thin_bucket(std::size_t first, std::size_t count, X x, Y y, double origin, double buckets_per_unit,
                        Keep keep) {
    // Comparing with the bucket's end spares a division per point; a point
    // within rounding of the end may land in either bucket.
    const double bucket = std::floor((x(first) - origin) * buckets_per_unit);
    const double bucket_end = origin + (bucket + 1.0) / buckets_per_unit;
    std::size_t low = first;
    std::size_t high = first;
    std::size_t k = first + 1;
    for (; k < count && x(k) < bucket_end; ++k) {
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
    return k;
}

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
    for (std::size_t k = 0; k < count;) {
        k = thin_bucket(k, count, x, y, origin, buckets_per_unit, keep);
    }
}

// A quarter of a million points take a few hundred microseconds to thin,
// far more than handing them to a thread.
constexpr std::size_t line_thinning_block = std::size_t{1} << 18;

// Appends to `out` the points thin_line keeps, each as `point(k)`, found on
// up to `threads` threads (0: the process's default) in blocks of at least
// `min_block` points. Each point is made while the walk has its samples at
// hand.
//
// What a bucket keeps, and where the next one starts, depend only on the
// point that starts it. So each block of the line is thinned as if a bucket
// started at its first point, and the blocks are joined in order: the walk
// coming from the previous block goes on alone until it reaches a point
// where the block's own walk started a bucket, and from there takes the
// block's buckets as they are. The result is thin_line's for any number of
// threads.
template <class X, class Y, class Point, class Out>
void thin_line_on_threads(std::size_t count, X x, Y y, double origin, double buckets_per_unit, Point point, Out& out,
                          std::size_t threads, std::size_t min_block = line_thinning_block) {
    using Kept = decltype(point(std::size_t{}));
    const std::size_t thread_count = resolve_threads(threads);
    const std::size_t blocks =
        std::max<std::size_t>(1, std::min(4 * thread_count, count / std::max<std::size_t>(min_block, 1)));

    struct Block {
        std::vector<std::size_t> starts;     // where the block's own walk started buckets
        std::vector<std::size_t> kept_from;  // for each of those, its first entry in `kept`
        std::vector<Kept> kept;
        std::size_t end = 0;  // after the last point of the block's last bucket
    };
    if (blocks == 1 || thread_count == 1) {
        if (count > 0) {
            const double buckets = (x(count - 1) - x(0)) * buckets_per_unit + 2.0;
            out.reserve(out.size() + static_cast<std::size_t>(std::min(static_cast<double>(count), 4.0 * buckets)));
        }
        thin_line(count, x, y, origin, buckets_per_unit, [&](std::size_t i) { out.push_back(point(i)); });
        return;
    }
    std::vector<Block> parts(blocks);
    parallel_for(blocks, thread_count, [&](std::size_t b) -> std::uint64_t {
        const std::size_t begin = count / blocks * b + std::min(b, count % blocks);
        const std::size_t stop = begin + count / blocks + (b < count % blocks ? 1 : 0);
        Block& part = parts[b];
        if (begin < stop) {
            // At most four points per bucket, and no more than the block has.
            const double buckets = (x(stop - 1) - x(begin)) * buckets_per_unit + 2.0;
            const double most = std::min(static_cast<double>(stop - begin), 4.0 * buckets);
            part.kept.reserve(static_cast<std::size_t>(most));
            part.starts.reserve(static_cast<std::size_t>(std::min(most, buckets)));
            part.kept_from.reserve(part.starts.capacity());
        }
        std::size_t k = begin;
        while (k < stop) {
            part.starts.push_back(k);
            part.kept_from.push_back(part.kept.size());
            k = thin_bucket(k, count, x, y, origin, buckets_per_unit,
                            [&](std::size_t i) { part.kept.push_back(point(i)); });
        }
        part.end = k;
        return stop - begin;
    });

    std::size_t most = 0;
    for (const Block& part : parts) {
        most += part.kept.size();
    }
    out.reserve(out.size() + most + 4);
    std::size_t next = 0;  // where the next bucket of the whole line starts
    for (const Block& part : parts) {
        while (next < part.end) {
            const auto met = std::lower_bound(part.starts.begin(), part.starts.end(), next);
            if (met != part.starts.end() && *met == next) {
                const std::size_t from = part.kept_from[static_cast<std::size_t>(met - part.starts.begin())];
                for (std::size_t i = from; i < part.kept.size(); ++i) {
                    out.push_back(part.kept[i]);
                }
                next = part.end;
                break;
            }
            next = thin_bucket(next, count, x, y, origin, buckets_per_unit,
                               [&](std::size_t i) { out.push_back(point(i)); });
        }
    }
}

}  // namespace wave
