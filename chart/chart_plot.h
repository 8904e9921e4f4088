// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The plot widget the chart draws in.

#include <qcustomplot.h>

#include <functional>

class QContextMenuEvent;
class QResizeEvent;
class QWidget;

namespace wave {
namespace chart_detail {

// The plot widget. QCustomPlot stops mouse events from reaching the widgets
// around it, the context-menu request among them, so the plot hands that
// request on itself.
class ChartPlot final : public QCustomPlot {
public:
    ChartPlot(QWidget* parent, std::function<void(QContextMenuEvent*)> on_menu_request);

    // What replot() does before it draws: beforeReplot, then the layout
    // (and afterLayout), with nothing drawn into the layers.
    void lay_out();
    // From now on a new size is handed to `on_resize` once the viewport
    // has taken it, in place of the replot that draws the layers at once.
    void on_resize(std::function<void()> on_resize);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void(QContextMenuEvent*)> on_menu_request_;
    std::function<void()> on_resize_;  // empty: QCustomPlot's own replot
};

}  // namespace chart_detail
}  // namespace wave
