// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The graph the chart draws its line with, which hands the painter no more
// samples than the pixel columns can show.

#include <qcustomplot.h>

namespace wave {
namespace chart_detail {

// A graph that hands the painter at most four samples per quarter pixel
// column (see thin_line). With four columns per pixel the dense zigzag of a
// fast wave still spreads across each pixel as in the drawing through every
// sample, and the picture matches it; QCustomPlot's own adaptive sampling
// draws such stretches visibly bolder. The time axis is linear and runs
// left to right.
class ThinnedGraph final : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void getOptimizedLineData(QVector<QCPGraphData>* line, const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;
};

}  // namespace chart_detail
}  // namespace wave
