// SPDX-License-Identifier: GPL-3.0-or-later

// The plot widget, which passes its context-menu requests on to the chart.
#include "chart/chart_plot.h"

#include <QContextMenuEvent>

#include <utility>

namespace wave {
namespace chart_detail {

ChartPlot::ChartPlot(QWidget* parent, std::function<void(QContextMenuEvent*)> on_menu_request)
    : QCustomPlot(parent), on_menu_request_(std::move(on_menu_request)) {}

void ChartPlot::contextMenuEvent(QContextMenuEvent* event) {
    on_menu_request_(event);
}

void ChartPlot::lay_out() {
    emit beforeReplot();
    updateLayout();
}

void ChartPlot::on_resize(std::function<void()> on_resize) {
    on_resize_ = std::move(on_resize);
}

void ChartPlot::resizeEvent(QResizeEvent* event) {
    if (!on_resize_) {
        QCustomPlot::resizeEvent(event);
        return;
    }
    setViewport(rect());
    on_resize_();
}

}  // namespace chart_detail
}  // namespace wave
