// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The plot widget the chart draws in.

#include <qcustomplot.h>

#include <functional>

class QContextMenuEvent;
class QWidget;

namespace wave {
namespace chart_detail {

// The plot widget. QCustomPlot stops mouse events from reaching the widgets
// around it, the context-menu request among them, so the plot hands that
// request on itself.
class ChartPlot final : public QCustomPlot {
public:
    ChartPlot(QWidget* parent, std::function<void(QContextMenuEvent*)> on_menu_request);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::function<void(QContextMenuEvent*)> on_menu_request_;
};

}  // namespace chart_detail
}  // namespace wave
