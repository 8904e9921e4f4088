// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The smallest and largest value of a line over every stretch of it, found
// in time that grows with the logarithm of the stretch's length, not with
// the length: zooming and panning a view of a hundred million samples cost
// what the screen shows, not what the result holds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/progress.h"

namespace wave {
namespace chart_detail {

class EnvelopePyramid {
public:
    // Where the first smallest and the first largest value of a stretch
    // lie, values that are not numbers left aside: as a walk along the
    // stretch that keeps a new extreme only when it is strictly beyond the
    // last one finds them. `none` where every value is not a number.
    static constexpr std::size_t none = SIZE_MAX;
    struct Extremes {
        std::size_t low = none;
        std::size_t high = none;
    };

    EnvelopePyramid() = default;
    // Built over `values`, which it views: they must stay alive and
    // unchanged while it is used. Built on the worker threads; tells
    // `tracker` the values read (which may throw Cancelled).
    explicit EnvelopePyramid(std::span<const double> values, WorkTracker* tracker = nullptr);

    Extremes extremes(std::size_t first, std::size_t last) const;
    // Whether every value in [first, last) is finite.
    bool all_finite(std::size_t first, std::size_t last) const;

    std::span<const double> values() const { return values_; }

    // Values a block of the first level holds, and blocks of one level a
    // block of the next holds.
    static constexpr std::size_t first_block = 128;
    static constexpr std::size_t fan_out = 8;

private:
    struct Block {
        double low;
        double high;
        std::uint64_t low_at;  // index of the value, or none
        std::uint64_t high_at;
    };
    // Folds `other`, which comes after `into` along the line, into it.
    static void join(Block& into, const Block& other);
    Block scan(std::size_t first, std::size_t last) const;
    Block over(std::size_t first, std::size_t last) const;

    std::span<const double> values_;
    // levels_[0]: blocks of first_block values; levels_[n]: of fan_out
    // blocks of levels_[n - 1].
    std::vector<std::vector<Block>> levels_;
    std::vector<std::vector<std::uint8_t>> finite_;
};

// The points thin_line (chart/line_thinning.h) keeps of the samples
// [first, last) of `time` and `values`, their indices handed to `keep` in
// ascending order: the same points, found from the pyramid of `values`.
// `time` must be ascending.
template <class Keep>
void thin_line_by_pyramid(std::span<const double> time, const EnvelopePyramid& pyramid, std::size_t first,
                          std::size_t last, double origin, double buckets_per_unit, Keep keep);

}  // namespace chart_detail
}  // namespace wave

#include "chart/envelope_pyramid_thinning.h"
