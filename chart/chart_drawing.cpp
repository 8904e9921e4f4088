// SPDX-License-Identifier: GPL-3.0-or-later

// What the chart draws: the empty chart, the time view and the spectrum
// view, their texts, ranges, grid and legend, laid out until it settles.
#include "chart/wave_chart_impl.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "chart/chart_figure.h"
#include "chart/chart_fonts.h"
#include "chart/chart_plot.h"
#include "chart/chart_ranges.h"
#include "chart/chart_ticker.h"
#include "chart/line_data.h"
#include "chart/thinned_graph.h"
#include "chart/tick_labels.h"
#include "chart/title_fitting.h"
#if defined(WAVE_SPECTRUM_VIEW)
#include "spectrum/spectrum_peaks.h"
#endif

namespace wave {

using chart_detail::amplitude_label;
using chart_detail::amplitude_range;
using chart_detail::ChartPlot;
using chart_detail::ChartTicker;
using chart_detail::drawable;
using chart_detail::end_label_room;
using chart_detail::fitted_title;
using chart_detail::frequency_label;
using chart_detail::grid_opacity_value;
using chart_detail::line_width_px;
using chart_detail::make_line_data;
using chart_detail::points_to_pixels;
using chart_detail::require_showable;
using chart_detail::smallest_title_pixels;
using chart_detail::spectrum_name;
using chart_detail::sum_name;
using chart_detail::sum_spectrum_name;
using chart_detail::ThinnedGraph;
using chart_detail::time_label;
using chart_detail::title_pixels;

WaveChart::Impl::Impl(WaveChart* owner, ChartUse use)
    : use(use),
      plot(new ChartPlot(owner, [owner](QContextMenuEvent* event) { owner->show_menu(event); })),
      marks(plot),
      limits(plot),
      legend(plot, marks, chart_font(points_to_pixels(10))),
      navigation(
          plot, line, [this] { replot(); }, [this] { describe(); }),
      pictures(plot) {
    // Tick labels read the same whatever the user's locale.
    plot->setLocale(QLocale::c());
    const QFont text_font = chart_font(points_to_pixels(10));
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setLabelFont(text_font);
        axis->setTickLabelFont(text_font);
        axis->setSubTicks(false);
        axis->setTickLength(0, points_to_pixels(3.5));
        QColor grid_colour(0xb0, 0xb0, 0xb0);
        grid_colour.setAlphaF(grid_opacity_value);
        axis->grid()->setPen(QPen(grid_colour, 1.0, Qt::SolidLine));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setTicker(QSharedPointer<QCPAxisTicker>(new ChartTicker(axis)));
    }
    // The time axis' last label sits at the plot's right end: room for half
    // of it is kept there (see settle_layout).
    QMargins margins = plot->axisRect()->minimumMargins();
    margins.setRight(std::max(margins.right(), end_label_room));
    plot->axisRect()->setMinimumMargins(margins);
    // The plot area is framed on all four sides.
    for (QCPAxis* axis : {plot->xAxis2, plot->yAxis2}) {
        axis->setVisible(true);
        axis->setTicks(false);
        axis->setTickLabels(false);
    }
    title = new QCPTextElement(plot, QString(), chart_font(title_pixels));
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, title);
    // The title is fitted to the chart's width before it is laid out; the
    // legend's best place depends on the plot area's size in pixels, so it
    // is chosen anew whenever the chart is laid out, just before drawing.
    QObject::connect(plot, &QCustomPlot::beforeReplot, plot, [this] {
        fit_title();
        limits.fit();
    });
    QObject::connect(plot, &QCustomPlot::afterLayout, plot, [this] {
        legend.place(line.graph);
        marks.lay_out(legend.area());
        if (!settle_layout()) {
            unsettled = true;
            // A chart drawn only into pictures is laid out again by replot()
            // alone, and never waits for an event loop.
            if (this->use == ChartUse::on_screen) plot->replot(QCustomPlot::rpQueuedReplot);
        }
    });
    // Its pictures are drawn afresh from the layout: a new size needs the
    // layout only.
    if (use == ChartUse::pictures_only) plot->on_resize([this] { replot(); });
}

// Empties the plot area, leaving both ranges 0 to 1.
void WaveChart::Impl::clear() {
    plot->clearGraphs();
    marks.clear();
    limits.clear();
    line = {};
    legend.hide();
    plot->xAxis->setLabel(QString());
    plot->yAxis->setLabel(QString());
    title_text.clear();
    title->setText(QString());
    set_grid(false);
    navigation.show_ranges({0.0, 1.0}, {0.0, 1.0});
}

QString WaveChart::Impl::empty_title() const {
    return view == ChartView::spectrum ? spectrum_name() : sum_name();
}

QString WaveChart::Impl::window_title_text() const {
    return QString::fromStdString(view == ChartView::spectrum ? spectrum_title(source->graph_start, source->graph_end)
                                                              : window_title(source->graph_start, source->graph_end));
}

std::optional<std::string> WaveChart::Impl::draw() {
    const QString text = window_title_text();
    clear();
    set_texts(text);
    failure.reset();
    // A window that cannot be drawn still names itself, above the empty chart.
    auto failed = [&](const std::string& description) {
        show_empty(text);
        replot();
        failure = QString::fromStdString(description);
        describe();
        return description;
    };
    try {
        if (view == ChartView::spectrum) {
            draw_spectrum();
        } else {
            draw_time();
        }
    } catch (const std::bad_alloc&) {
        return failed("メモリが不足しています。");
    } catch (const std::exception& error) {
        // The helpers describe each failure in the user's words.
        return failed(error.what());
    }
    replot();
    describe();
    return std::nullopt;
}

void WaveChart::Impl::show_line(SampleRange samples, const AxisRange& x_range, const AxisRange& y_range) {
    draw_line(samples, x_range);
    legend.show();
    set_grid(true);
    navigation.show_drawn(x_range, y_range);
}

void WaveChart::Impl::draw_time() {
    const Source& s = *source;
    if (s.time.size() != s.values.size()) {
        throw std::runtime_error(length_mismatch_text(s.time.size(), s.values.size()));
    }
    const AxisRange x{s.graph_start, s.graph_end};
    require_showable(x, "横軸");
    const SampleRange samples = select_window(s.time, s.graph_start, s.graph_end);
    if (samples.empty()) throw std::runtime_error(empty_window_text(s.graph_start, s.graph_end));
    take_samples(s.time, s.values);
    const AxisRange y = drawable(amplitude_range(line.pyramid, samples));
    require_showable(y, "縦軸");
    show_line(samples, x, y);
}

void WaveChart::Impl::draw_spectrum() {
#if defined(WAVE_SPECTRUM_VIEW)
    const Source& s = *source;
    const Spectrum& spectrum = spectra.of_source(s.time, s.values, s.graph_start, s.graph_end);
    const std::span<const double> frequency = spectrum.frequency;
    const std::span<const double> amplitude = spectrum.amplitude;
    // From 0 Hz to half the sampling frequency, the value axis by the time
    // view's rule.
    const AxisRange x{frequency.front(), frequency.back()};
    require_showable(x, "横軸");
    take_samples(frequency, amplitude);
    const SampleRange every{0, amplitude.size()};
    const AxisRange y = drawable(amplitude_range(line.pyramid, every));
    require_showable(y, "縦軸");
    show_line(every, x, y);
    std::vector<PeakMarks::Mark> peaks;
    for (const SpectrumPeak& peak : find_row_peaks(spectrum, s.rows)) {
        peaks.push_back({peak.frequency, peak.amplitude, QString::fromStdString(peak.label)});
    }
    marks.show(peaks);
    QStringList notes;
    for (const std::string& note : spectrum_notes(spectrum.samples, spectrum.sampling_freq, s.rows)) {
        notes.append(QString::fromStdString(note));
    }
    limits.show(spectrum.reach, frequency.back(), notes);
#else
    throw std::runtime_error("このビルドはスペクトルを計算できません (FFTW がありません)。");
#endif
}

void WaveChart::Impl::set_texts(const QString& text) {
    plot->xAxis->setLabel(view == ChartView::spectrum ? frequency_label() : time_label());
    plot->yAxis->setLabel(amplitude_label());
    title_text = text;
    title->setText(text);
}

void WaveChart::Impl::show_empty(const QString& text) {
    clear();
    set_texts(text);
    set_grid(true);
    plot->yAxis->setRange(-1.0, 1.0);
}

void WaveChart::Impl::fit_title() {
    const QMargins margins = title->margins();
    const int room = plot->viewport().width() - margins.left() - margins.right() - 2 * points_to_pixels(4);
    QFont font = chart_font(title_pixels);
    while (font.pixelSize() > smallest_title_pixels && QFontMetrics(font).horizontalAdvance(title_text) > room) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    title->setFont(font);
    title->setText(fitted_title(title_text, font, room));
}

void WaveChart::Impl::set_grid(bool visible) {
    plot->xAxis->grid()->setVisible(visible);
    plot->yAxis->grid()->setVisible(visible);
}

void WaveChart::Impl::take_samples(std::span<const double> x, std::span<const double> y) {
    line.time = x;
    line.values = y;
    line.pyramid = chart_detail::EnvelopePyramid(line.values);
}

void WaveChart::Impl::draw_line(SampleRange samples, const AxisRange& window) {
    const auto data = make_line_data(line.time, line.pyramid, samples, window);
    line.graph = new ThinnedGraph(plot->xAxis, plot->yAxis);
    line.graph->setData(data);
    line.graph->setLineStyle(QCPGraph::lsLine);
    line.graph->setPen(QPen(QColor(0x00, 0x00, 0xff), line_width_px));
    line.graph->setName(view == ChartView::spectrum ? sum_spectrum_name() : sum_name());
    line.samples = samples.size();
}

bool WaveChart::Impl::settle_layout() {
    bool settled = true;
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        const auto* ticker = static_cast<const ChartTicker*>(axis->ticker().data());
        settled = settled && std::abs(ticker->length_used() - ticker->axis_length()) <= 1;
    }
    // Half of the last label, which is centred on the axis' right end or
    // before it, and a little air.
    const QVector<QString> labels = plot->xAxis->tickVectorLabels();
    int room = end_label_room;
    if (!labels.isEmpty()) {
        const QString last = QString::fromStdString(shown_tick_label(labels.back().toStdString()));
        const int half = QFontMetrics(plot->xAxis->tickLabelFont()).horizontalAdvance(last) / 2 + points_to_pixels(3);
        room = std::max(room, half);
    }
    QMargins margins = plot->axisRect()->minimumMargins();
    if (margins.right() != room) {
        margins.setRight(room);
        plot->axisRect()->setMinimumMargins(margins);
        settled = false;
    }
    return settled;
}

void WaveChart::Impl::replot() {
    // Each pass settles one more dependency: value labels set the time
    // axis' length, which sets its ticks and its last label.
    for (int pass = 0; pass < 4; ++pass) {
        unsettled = false;
        if (use == ChartUse::pictures_only) {
            plot->lay_out();
        } else {
            plot->replot();
        }
        if (!unsettled) break;
    }
}

}  // namespace wave
