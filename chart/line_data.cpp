// SPDX-License-Identifier: GPL-3.0-or-later

// Building the line's QCustomPlot data from the window's samples, thinned on
// the worker threads when the line is long.
#include "chart/line_data.h"

#include "chart/line_thinning.h"

namespace wave {
namespace chart_detail {

QSharedPointer<QCPGraphDataContainer> make_line_data(std::span<const double> time, std::span<const double> values,
                                                     const AxisRange& window) {
    QVector<QCPGraphData> points;
    if (time.size() <= whole_line_limit) {
        points.reserve(static_cast<qsizetype>(time.size()));
        for (std::size_t k = 0; k < time.size(); ++k) {
            points.emplaceBack(time[k], values[k]);
        }
    } else {
        thin_line_on_threads(
            time.size(), [&](std::size_t k) { return time[k]; }, [&](std::size_t k) { return values[k]; }, window.lower,
            static_cast<double>(envelope_buckets) / (window.upper - window.lower),
            [&](std::size_t k) { return QCPGraphData(time[k], values[k]); }, points, 0);
    }
    auto data = QSharedPointer<QCPGraphDataContainer>::create();
    data->set(points, true);
    return data;
}

}  // namespace chart_detail
}  // namespace wave
