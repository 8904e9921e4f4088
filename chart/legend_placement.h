// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <span>

namespace wave {

// Where the legend sits inside the plot area.
enum class LegendPlace {
    top_left,
    top_right,
    bottom_left,
    bottom_right,
    top_center,
    bottom_center,
    center_left,
    center_right,
    center,
};

// The order in which the places are tried: the corners first (top-left,
// top-right, bottom-left, bottom-right), then the middles of the sides (top,
// bottom, left, right), then the centre. On a tie the earlier place wins.
inline constexpr std::array<LegendPlace, 9> legend_place_order = {
    LegendPlace::top_left,     LegendPlace::top_right,    LegendPlace::bottom_left,
    LegendPlace::bottom_right, LegendPlace::top_center,   LegendPlace::bottom_center,
    LegendPlace::center_left,  LegendPlace::center_right, LegendPlace::center,
};

// A rectangle in axis coordinates: y grows upwards, edges belong to it.
struct Box {
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;

    friend bool operator==(const Box&, const Box&) = default;
};

// The box a legend of the given size takes when aligned at `place` inside `area`.
Box legend_box(LegendPlace place, const Box& area, double width, double height);

// Whether the straight segment from (x0, y0) to (x1, y1), with x0 <= x1, meets `box`.
bool segment_meets_box(double x0, double y0, double x1, double y1, const Box& box);

// How much of a line `box` covers: the line's points inside it plus the
// segments between consecutive points that meet it. The points' x must be
// ascending; `x` and `y` name the point type's coordinate members.
template <class Point>
std::size_t covered_count(std::span<const Point> line, double Point::*x, double Point::*y, const Box& box);

// The place, among `legend_place_order`, where a legend of the given size
// covers least of `line` (see covered_count), the earlier place on a tie.
template <class Point>
LegendPlace choose_legend_place(std::span<const Point> line, double Point::*x, double Point::*y, const Box& area,
                                double width, double height);

// Definitions of the templates above.

template <class Point>
std::size_t covered_count(std::span<const Point> line, double Point::*x, double Point::*y, const Box& box) {
    // With x ascending, only the points whose x lies in the box's columns can
    // be inside, and only the segments touching those points, plus the one
    // that jumps over the columns, can meet it: two binary searches bound the
    // work to that stretch of the line.
    const auto first =
        std::lower_bound(line.begin(), line.end(), box.left, [x](const Point& p, double v) { return p.*x < v; });
    const auto last =
        std::upper_bound(first, line.end(), box.right, [x](double v, const Point& p) { return v < p.*x; });
    std::size_t count = 0;
    for (auto p = first; p != last; ++p) {
        count += (*p).*y >= box.bottom && (*p).*y <= box.top;
    }
    // Segment k joins points k - 1 and k.
    const std::size_t begin_k = std::max<std::size_t>(first - line.begin(), 1);
    const std::size_t end_k = std::min<std::size_t>(last - line.begin() + 1, line.size());
    for (std::size_t k = begin_k; k < end_k; ++k) {
        const Point& a = line[k - 1];
        const Point& b = line[k];
        count += segment_meets_box(a.*x, a.*y, b.*x, b.*y, box);
    }
    return count;
}

template <class Point>
LegendPlace choose_legend_place(std::span<const Point> line, double Point::*x, double Point::*y, const Box& area,
                                double width, double height) {
    LegendPlace best = legend_place_order.front();
    std::size_t best_count = std::numeric_limits<std::size_t>::max();
    for (const LegendPlace place : legend_place_order) {
        const std::size_t count = covered_count(line, x, y, legend_box(place, area, width, height));
        if (count < best_count) {
            best = place;
            best_count = count;
            if (count == 0) {
                break;
            }
        }
    }
    return best;
}

}  // namespace wave
