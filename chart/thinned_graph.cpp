// SPDX-License-Identifier: GPL-3.0-or-later

// Thinning the line's samples down to at most four per quarter pixel column
// as the graph is drawn.
#include "chart/thinned_graph.h"

#include <cstddef>

#include "chart/line_thinning.h"

namespace wave {
namespace chart_detail {

void ThinnedGraph::getOptimizedLineData(QVector<QCPGraphData>* line, const QCPGraphDataContainer::const_iterator& begin,
                                        const QCPGraphDataContainer::const_iterator& end) const {
    constexpr double columns_per_pixel = 4.0;
    const QCPAxis* const axis = keyAxis();
    if (axis == nullptr || begin == end) {
        return;
    }
    const auto count = static_cast<std::size_t>(end - begin);
    const double columns = columns_per_pixel * axis->axisRect()->width();
    const QCPGraphData* const points = &*begin;
    if (static_cast<double>(count) <= 4.0 * columns) {
        *line = QVector<QCPGraphData>(points, points + count);
        return;
    }
    line->reserve(static_cast<qsizetype>(4.0 * columns) + 8);
    thin_line(
        count, [points](std::size_t k) { return points[k].key; }, [points](std::size_t k) { return points[k].value; },
        axis->range().lower, columns / axis->range().size(), [&](std::size_t k) { line->append(points[k]); });
}

}  // namespace chart_detail
}  // namespace wave
