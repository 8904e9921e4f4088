// SPDX-License-Identifier: GPL-3.0-or-later

// Building the line's QCustomPlot data from the window's samples, thinned on
// the worker threads when the line is long.
#include "chart/line_data.h"

namespace wave {
namespace chart_detail {

// Copies samples into plot points, whole or thinned through the pyramid, and finds the value axis'
// range from the same pyramid. Values are looked up by sample index, so `time` must run parallel
// to them.
QSharedPointer<QCPGraphDataContainer> make_line_data(std::span<const double> time, const EnvelopePyramid& pyramid,
                                                     SampleRange samples, const AxisRange& window) {
    const std::span<const double> values = pyramid.values();
    QVector<QCPGraphData> points;
    if (samples.size() <= whole_line_limit) {
        points.reserve(static_cast<qsizetype>(samples.size()));
        for (std::size_t k = samples.first; k < samples.last; ++k) points.emplaceBack(time[k], values[k]);
    } else {
        // Four points for each of 65536 buckets make 262144; the 8 leaves room for two more
        // buckets.
        points.reserve(static_cast<qsizetype>(4 * envelope_buckets + 8));
        thin_line_by_pyramid(time, pyramid, samples.first, samples.last, window.lower,
                             static_cast<double>(envelope_buckets) / (window.upper - window.lower),
                             [&](std::size_t k) { points.emplaceBack(time[k], values[k]); });
    }
    auto data = QSharedPointer<QCPGraphDataContainer>::create();
    // `true` says the points are already sorted, so `time` must ascend.
    data->set(points, true);
    return data;
}

std::variant<AxisRange, std::string> amplitude_range(const EnvelopePyramid& pyramid, SampleRange samples) {
    if (samples.empty()) return std::string(no_values_text);
    // Comes before the lookup because the indices found there are used without a test for `none`.
    if (!pyramid.all_finite(samples.first, samples.last)) return std::string(not_finite_text);
    const EnvelopePyramid::Extremes extremes = pyramid.extremes(samples.first, samples.last);
    const std::span<const double> values = pyramid.values();
    // Unqualified, the name would find only this namespace's overload, which hides the outer one.
    return wave::amplitude_range(values[extremes.low], values[extremes.high]);
}

}  // namespace chart_detail
}  // namespace wave
