// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The state behind a WaveChart: what it draws and lays out, and the parts
// that own the rest (the legend, the navigation, the picture files, the
// spectrum view's spectrum), each handed only the pieces of the plot it
// works on. Shared by the chart's own source files (wave_chart.cpp,
// chart_drawing.cpp, chart_accessibility.cpp, chart_export.cpp); nothing
// outside the chart includes it.

#include <qcustomplot.h>

#include "chart/wave_chart.h"

#include <QByteArray>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chart/chart_export.h"
#include "chart/chart_legend.h"
#include "chart/chart_navigation.h"
#include "chart/chart_plot.h"
#include "chart/display_window.h"
#include "chart/drawn_line.h"
#include "chart/peak_marks.h"
#include "chart/spectrum_limits.h"
#include "engine/user_message.h"
#include "engine/wave_synthesis.h"
#if defined(WAVE_SPECTRUM_VIEW)
#include "chart/spectrum_cache.h"
#endif

namespace wave {

struct WaveChart::Impl {
    Impl(WaveChart* owner, ChartUse use);

    void clear();
    // The title of the empty chart, and of a drawn window, in the view.
    QString empty_title() const;
    QString window_title_text() const;
    // Draws the source in the view; the description of why not, if it cannot.
    std::optional<std::string> draw();
    void draw_time();
    void draw_spectrum();
    // The line through the samples [samples.first, samples.last) of the
    // line's time and values, with legend and grid, in the ranges given.
    void show_line(SampleRange samples, const AxisRange& x_range, const AxisRange& y_range);
    void set_texts(const QString& text);
    void set_grid(bool visible);
    // The empty chart: both labels, the grid, x from 0 to 1 and y from -1
    // to 1, no line, under the title `text`.
    void show_empty(const QString& text);
    void draw_line(SampleRange samples, const AxisRange& window);
    // Takes `x` and `y` as the line's samples, for drawing and zooming.
    void take_samples(std::span<const double> x, std::span<const double> y);
    void fit_title();
    // Whether the last layout can stand: its ticks were chosen for the axes'
    // present lengths, and the time axis' last label has room at the right.
    // Otherwise it makes that room and asks for another layout.
    bool settle_layout();
    // Redraws, laying the chart out again while a layout does not settle;
    // where the chart is drawn only into pictures, lays it out only.
    void replot();
    // Names the plot by its title and says in words what it shows, for
    // assistive technology; again after every change of what is drawn.
    void describe();
    void install_accessibility();

    ChartUse use;
    chart_detail::ChartPlot* plot;
    PeakMarks marks;
    SpectrumLimits limits;
    chart_detail::ChartLegend legend;
    QCPTextElement* title = nullptr;
    QString title_text;    // the title in full; the chart may show it shrunk or shortened
    QPointer<QMenu> menu;  // the context menu, a child of the chart, made when first opened
    chart_detail::DrawnLine line;
    chart_detail::ChartNavigation navigation;
    bool unsettled = false;  // set when a layout asked for another
    ChartServices services = ChartServices::standard();
    chart_detail::ChartExport pictures;

    // What the last plot_wave was handed, kept (as views) to be drawn again
    // when the user switches views.
    struct Source {
        std::span<const double> time;
        std::span<const double> values;
        double graph_start = 0.0;
        double graph_end = 1.0;
        std::vector<SineComponent> rows;
    };
    std::optional<Source> source;
    // Why the source's window could not be drawn, when it could not.
    std::optional<QString> failure;
    ChartView view = ChartView::time;
#if defined(WAVE_SPECTRUM_VIEW)
    // The source window's spectrum, computed ahead or when first shown.
    chart_detail::SpectrumCache spectra;
#endif
};

}  // namespace wave
