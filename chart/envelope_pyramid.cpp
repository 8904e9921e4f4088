// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/envelope_pyramid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/worker_pool.h"

namespace wave {
namespace chart_detail {
namespace {

// Blocks of the first level built by one task: a few hundred thousand
// values, far more work than handing it on.
constexpr std::size_t blocks_per_task = 2048;

}  // namespace

void EnvelopePyramid::join(Block& into, const Block& other) {
    // Strictly beyond: of equal extremes the first along the line stays.
    if (other.low_at != none && (into.low_at == none || other.low < into.low)) {
        into.low = other.low;
        into.low_at = other.low_at;
    }
    if (other.high_at != none && (into.high_at == none || other.high > into.high)) {
        into.high = other.high;
        into.high_at = other.high_at;
    }
}

EnvelopePyramid::Block EnvelopePyramid::scan(std::size_t first, std::size_t last) const {
    // First the smallest and the largest value, without a branch on the
    // values and in lanes that run side by side: a comparison with a value
    // that is not a number is false, so such values are passed over. Then
    // the first place each value is found, which is where a walk that
    // keeps only a strictly lower or higher value stops (zeros of either
    // sign compare equal, as they do in the walk).
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr std::size_t lanes = 4;
    std::array<double, lanes> low;
    std::array<double, lanes> high;
    low.fill(infinity);
    high.fill(-infinity);
    std::size_t k = first;
    for (; k + lanes <= last; k += lanes) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const double value = values_[k + lane];
            low[lane] = value < low[lane] ? value : low[lane];
            high[lane] = value > high[lane] ? value : high[lane];
        }
    }
    for (; k < last; ++k) {
        const double value = values_[k];
        low[0] = value < low[0] ? value : low[0];
        high[0] = value > high[0] ? value : high[0];
    }
    const double lowest = *std::min_element(low.begin(), low.end());
    const double highest = *std::max_element(high.begin(), high.end());
    // Where every value is not a number, neither is found.
    const auto found = [&](double value) -> std::uint64_t {
        const auto at = std::find(values_.begin() + first, values_.begin() + last, value);
        return at == values_.begin() + last ? none : static_cast<std::uint64_t>(at - values_.begin());
    };
    Block block{0.0, 0.0, found(lowest), found(highest)};
    if (block.low_at != none) block.low = values_[block.low_at];
    if (block.high_at != none) block.high = values_[block.high_at];
    return block;
}

EnvelopePyramid::EnvelopePyramid(std::span<const double> values, WorkTracker* tracker) : values_(values) {
    const std::size_t count = values.size();
    const std::size_t blocks = (count + first_block - 1) / first_block;
    if (blocks < 2) return;
    std::vector<Block> bottom(blocks);
    std::vector<std::uint8_t> finite(blocks);
    const std::size_t tasks = (blocks + blocks_per_task - 1) / blocks_per_task;
    parallel_for(
        tasks, 0,
        [&](std::size_t task) -> std::uint64_t {
            const std::size_t from = task * blocks_per_task;
            const std::size_t to = std::min(blocks, from + blocks_per_task);
            for (std::size_t b = from; b < to; ++b) {
                const std::size_t begin = b * first_block;
                const std::size_t end = std::min(count, begin + first_block);
                bottom[b] = scan(begin, end);
                bool all = true;
                for (std::size_t k = begin; k < end; ++k) all &= std::isfinite(values_[k]);
                finite[b] = all ? 1 : 0;
            }
            return (std::min(count, to * first_block)) - from * first_block;
        },
        tracker);
    levels_.push_back(std::move(bottom));
    finite_.push_back(std::move(finite));
    // Each level above folds fan_out blocks of the one below, until one
    // level has fewer than two.
    while (levels_.back().size() >= 2) {
        const std::vector<Block>& below = levels_.back();
        const std::vector<std::uint8_t>& below_finite = finite_.back();
        const std::size_t size = (below.size() + fan_out - 1) / fan_out;
        std::vector<Block> level(size, Block{0.0, 0.0, none, none});
        std::vector<std::uint8_t> level_finite(size, 1);
        for (std::size_t b = 0; b < below.size(); ++b) {
            join(level[b / fan_out], below[b]);
            level_finite[b / fan_out] &= below_finite[b];
        }
        levels_.push_back(std::move(level));
        finite_.push_back(std::move(level_finite));
    }
}

// [first, last) as whole blocks of the highest levels that fit, and the
// values at its ends that fill no block of the first level.
EnvelopePyramid::Block EnvelopePyramid::over(std::size_t first, std::size_t last) const {
    if (levels_.empty() || last - first < 2 * first_block) return scan(first, last);
    // The values before the first whole block, then the blocks level by
    // level up and back down, then the values after the last whole block.
    const std::size_t begin_block = (first + first_block - 1) / first_block;
    const std::size_t end_block = last / first_block;
    Block result = scan(first, std::min(last, begin_block * first_block));
    // Whole blocks [low, high) of level `level`, taken from the highest
    // level they fill, in order along the line.
    auto take = [&](auto&& self, std::size_t level, std::size_t low, std::size_t high) -> void {
        if (low >= high) return;
        if (level + 1 < levels_.size()) {
            const std::size_t up_low = (low + fan_out - 1) / fan_out;
            const std::size_t up_high = high / fan_out;
            if (up_low < up_high) {
                for (std::size_t b = low; b < up_low * fan_out; ++b) join(result, levels_[level][b]);
                self(self, level + 1, up_low, up_high);
                for (std::size_t b = up_high * fan_out; b < high; ++b) join(result, levels_[level][b]);
                return;
            }
        }
        for (std::size_t b = low; b < high; ++b) join(result, levels_[level][b]);
    };
    if (begin_block < end_block) take(take, 0, begin_block, end_block);
    join(result, scan(std::max(first, end_block * first_block), last));
    return result;
}

EnvelopePyramid::Extremes EnvelopePyramid::extremes(std::size_t first, std::size_t last) const {
    if (first >= last) return {};
    const Block block = over(first, last);
    return {block.low_at == none ? none : static_cast<std::size_t>(block.low_at),
            block.high_at == none ? none : static_cast<std::size_t>(block.high_at)};
}

bool EnvelopePyramid::all_finite(std::size_t first, std::size_t last) const {
    auto values_finite = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            if (!std::isfinite(values_[k])) return false;
        }
        return true;
    };
    if (levels_.empty() || last - first < 2 * first_block) return values_finite(first, last);
    const std::size_t begin_block = (first + first_block - 1) / first_block;
    const std::size_t end_block = last / first_block;
    if (!values_finite(first, begin_block * first_block) || !values_finite(end_block * first_block, last)) {
        return false;
    }
    bool finite = true;
    auto take = [&](auto&& self, std::size_t level, std::size_t low, std::size_t high) -> void {
        if (low >= high || !finite) return;
        if (level + 1 < finite_.size()) {
            const std::size_t up_low = (low + fan_out - 1) / fan_out;
            const std::size_t up_high = high / fan_out;
            if (up_low < up_high) {
                for (std::size_t b = low; b < up_low * fan_out; ++b) finite &= finite_[level][b] != 0;
                self(self, level + 1, up_low, up_high);
                for (std::size_t b = up_high * fan_out; b < high; ++b) finite &= finite_[level][b] != 0;
                return;
            }
        }
        for (std::size_t b = low; b < high; ++b) finite &= finite_[level][b] != 0;
    };
    take(take, 0, begin_block, end_block);
    return finite;
}

}  // namespace chart_detail
}  // namespace wave
