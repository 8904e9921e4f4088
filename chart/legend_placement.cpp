// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/legend_placement.h"

#include <algorithm>

namespace wave {

namespace {

// Where a stretch sits along one side of the area: at its lower end, in the middle or at its upper end.
enum class Side { low, middle, high };

struct Sides {
    Side horizontal;
    Side vertical;
};

Sides sides_of(LegendPlace place) {
    switch (place) {
        case LegendPlace::top_left:
            return {Side::low, Side::high};
        case LegendPlace::top_right:
            return {Side::high, Side::high};
        case LegendPlace::bottom_left:
            return {Side::low, Side::low};
        case LegendPlace::bottom_right:
            return {Side::high, Side::low};
        case LegendPlace::top_center:
            return {Side::middle, Side::high};
        case LegendPlace::bottom_center:
            return {Side::middle, Side::low};
        case LegendPlace::center_left:
            return {Side::low, Side::middle};
        case LegendPlace::center_right:
            return {Side::high, Side::middle};
        case LegendPlace::center:
            break;
    }
    return {Side::middle, Side::middle};
}

// The lower edge of a stretch of `size` placed at `side` of [low, high].
double start_of(Side side, double low, double high, double size) {
    switch (side) {
        case Side::low:
            return low;
        case Side::high:
            return high - size;
        case Side::middle:
            break;
    }
    return low + (high - low - size) / 2;
}

}  // namespace

Box legend_box(LegendPlace place, const Box& area, double width, double height) {
    const Sides sides = sides_of(place);
    const double left = start_of(sides.horizontal, area.left, area.right, width);
    const double bottom = start_of(sides.vertical, area.bottom, area.top, height);
    return {left, left + width, bottom, bottom + height};
}

bool segment_meets_box(double x0, double y0, double x1, double y1, const Box& box) {
    if (x1 < box.left || x0 > box.right) {
        return false;
    }
    // Cut the segment to the box's columns; what is left meets the box when
    // its vertical extent overlaps the box's.
    double y_at_left = y0;
    double y_at_right = y1;
    // Interpolating by the fraction of the way, never by a slope, keeps the cut
    // points finite and between y0 and y1 even for nearly vertical segments.
    const auto y_at = [&](double x) {
        const double t = std::clamp((x - x0) / (x1 - x0), 0.0, 1.0);
        return y0 + (y1 - y0) * t;
    };
    if (x0 < box.left) {
        y_at_left = y_at(box.left);
    }
    if (x1 > box.right) {
        y_at_right = y_at(box.right);
    }
    return std::max(y_at_left, y_at_right) >= box.bottom && std::min(y_at_left, y_at_right) <= box.top;
}

}  // namespace wave
