// SPDX-License-Identifier: GPL-3.0-or-later

// The chart for screen readers and the keyboard: the plot is announced as a
// chart named by its title and described in words, and takes the keyboard
// (its keys are the navigation's, chart_navigation.cpp).
#include <QAccessible>
#include <QAccessibleWidget>

#include "chart/chart_description.h"
#include "chart/chart_plot.h"
#include "chart/wave_chart_impl.h"

namespace wave {

using chart_detail::ChartContent;
using chart_detail::ChartPlot;
using chart_detail::describe_chart;

namespace {

// The chart's plot is a chart to assistive technology, not a plain pane.
// Its name and description are the widget's own, set as it is drawn.
QAccessibleInterface* chart_accessible(const QString&, QObject* object) {
    if (auto* plot = dynamic_cast<ChartPlot*>(object)) return new QAccessibleWidget(plot, QAccessible::Chart);
    return nullptr;
}

}  // namespace

void WaveChart::Impl::install_accessibility() {
    static const bool installed = (QAccessible::installFactory(chart_accessible), true);
    (void)installed;
    // A click or Tab gives the chart the keyboard: its keys, Ctrl+C and the
    // menu keys.
    plot->setFocusPolicy(Qt::StrongFocus);
}

void WaveChart::Impl::describe() {
    ChartContent content;
    content.spectrum = view == ChartView::spectrum;
    if (source) {
        content.window = AxisRange{source->graph_start, source->graph_end};
        content.rows = source->rows;
    }
    content.failure = failure;
    if (line.graph != nullptr) {
        content.drawn_x = navigation.drawn_x();
        content.shown_x = {plot->xAxis->range().lower, plot->xAxis->range().upper};
        const SampleRange shown = select_window(line.time, content.shown_x.lower, content.shown_x.upper);
        content.points = shown.size();
        // From the envelopes: as quick for a hundred million samples in view
        // as for a hundred.
        const chart_detail::EnvelopePyramid::Extremes extremes = line.pyramid.extremes(shown.first, shown.last);
        if (extremes.low != chart_detail::EnvelopePyramid::none) {
            content.values = AxisRange{line.values[extremes.low], line.values[extremes.high]};
        }
#if defined(WAVE_SPECTRUM_VIEW)
        if (const std::optional<Spectrum>& spectrum = spectra.known()) content.window_samples = spectrum->samples;
#endif
        for (std::size_t k = 0; k < marks.size(); ++k) content.peaks.append(marks.mark(k).label);
        content.notes = limits.notes();
    }
    plot->setAccessibleName(title_text);
    plot->setAccessibleDescription(describe_chart(content));
}

}  // namespace wave
