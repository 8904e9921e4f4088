// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/wave_chart.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "chart/chart_figure.h"
#include "chart/chart_ticker.h"
#include "chart/wave_chart_impl.h"

namespace wave {

using chart_detail::figure_height;
using chart_detail::figure_width;
using chart_detail::shown_labels;
using chart_detail::sum_name;

WaveChart::WaveChart(QWidget* parent) : WaveChart(ChartUse::on_screen, parent) {}

WaveChart::WaveChart(ChartUse use, QWidget* parent) : QWidget(parent), impl_(std::make_unique<Impl>(this, use)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(impl_->plot);

    Impl& d = *impl_;
    d.install_accessibility();
    d.show_empty(sum_name());
    d.replot();
    d.describe();

    // Copying and saving the picture, from the context menu and by keyboard.
    // The context menu lists the chart's actions.
    copy_action_ = new QAction(QStringLiteral("画像をコピー"), this);
    copy_action_->setShortcut(QKeySequence::Copy);
    copy_action_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy_action_, &QAction::triggered, this, &WaveChart::copy_image);
    save_action_ = new QAction(QStringLiteral("画像を保存..."), this);
    connect(save_action_, &QAction::triggered, this, &WaveChart::save_image);
    addAction(copy_action_);
    addAction(save_action_);
    if (has_spectrum_view()) {
        spectrum_action_ = new QAction(QStringLiteral("スペクトル表示"), this);
        spectrum_action_->setCheckable(true);
        connect(spectrum_action_, &QAction::toggled, this,
                [this](bool on) { set_view(on ? ChartView::spectrum : ChartView::time); });
        addAction(spectrum_action_);
    }
}

void WaveChart::contextMenuEvent(QContextMenuEvent* event) {
    show_menu(event);
}

void WaveChart::show_menu(QContextMenuEvent* event) {
    event->accept();
    // One key press may arrive both as a key and as a menu request.
    if (impl_->menu != nullptr && impl_->menu->isVisible()) return;
    // Opened from the keyboard, the menu appears over the plot area's
    // centre; the platform names no place then.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                          ? impl_->plot->mapToGlobal(impl_->plot->axisRect()->rect().center())
                          : event->globalPos();
    // One menu for the chart's life, never deleted on closing: an entry's
    // action may run a modal loop (the save dialog's), which delivers the
    // deletions posted before it, while the menu is still handling the
    // click that chose the entry. Filled anew, for actions added since.
    if (impl_->menu == nullptr) impl_->menu = new QMenu(this);
    QMenu* menu = impl_->menu;
    menu->clear();
    menu->addActions(actions());
    menu->popup(at);
}

void WaveChart::set_services(ChartServices services) {
    // A service left out is the standard one.
    const ChartServices standard = ChartServices::standard();
    if (!services.copy_image) services.copy_image = standard.copy_image;
    if (!services.ask_save_path) services.ask_save_path = standard.ask_save_path;
    if (!services.show_message) services.show_message = standard.show_message;
    if (!services.run_long_work) services.run_long_work = standard.run_long_work;
    impl_->services = std::move(services);
}

void WaveChart::reset_view() {
    impl_->navigation.reset();
}

void WaveChart::keyPressEvent(QKeyEvent* event) {
    // The plot passes on keys it does not use; Ctrl+C and the menu keys are ours.
    if (event->matches(QKeySequence::Copy)) {
        copy_image();
        return;
    }
    const bool menu_key = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shift_f10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (menu_key || shift_f10) {
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint(), event->modifiers());
        show_menu(&request);
        return;
    }
    if (impl_->navigation.explore_by_key(*event)) return;
    QWidget::keyPressEvent(event);
}

WaveChart::~WaveChart() = default;

QSize WaveChart::sizeHint() const {
    return {figure_width, figure_height};
}

std::optional<std::string> WaveChart::plot_wave(std::span<const double> time, std::span<const double> combined_wave,
                                                double graph_start, double graph_end) {
    return plot_wave(time, combined_wave, graph_start, graph_end, {});
}

std::optional<std::string> WaveChart::plot_wave(std::span<const double> time, std::span<const double> combined_wave,
                                                double graph_start, double graph_end,
                                                std::span<const SineComponent> rows) {
    Impl& d = *impl_;
    d.source = Impl::Source{time, combined_wave, graph_start, graph_end, {rows.begin(), rows.end()}};
#if defined(WAVE_SPECTRUM_VIEW)
    d.spectra.take_source(combined_wave, graph_start, graph_end);
#endif
    return d.draw();
}

void WaveChart::prepare_drawing(std::span<const double> time, std::span<const double> combined_wave, double graph_start,
                                double graph_end, Progress* progress) {
#if defined(WAVE_SPECTRUM_VIEW)
    Impl& d = *impl_;
    if (d.view != ChartView::spectrum) {
        d.spectra.forget_prepared();
        return;
    }
    d.spectra.prepare(time, combined_wave, graph_start, graph_end, progress);
#else
    (void)time, (void)combined_wave, (void)graph_start, (void)graph_end, (void)progress;
#endif
}

void WaveChart::set_view(ChartView view) {
    Impl& d = *impl_;
    if (!has_spectrum_view()) view = ChartView::time;
    // The menu's mark follows the view shown, whatever became of the switch.
    auto mark_the_view = [&] {
        if (spectrum_action_ == nullptr) return;
        const QSignalBlocker quiet(spectrum_action_);
        spectrum_action_->setChecked(d.view == ChartView::spectrum);
    };
    if (view == d.view) {
        mark_the_view();
        return;
    }
#if defined(WAVE_SPECTRUM_VIEW)
    // The spectrum is the long part of the switch: computed first, as a
    // generation prepares it, with progress; a cancelled switch leaves the
    // view shown as it was.
    if (view == ChartView::spectrum && d.source && !d.spectra.known()) {
        const Impl::Source& s = *d.source;
        std::optional<Spectrum> spectrum;
        const bool done =
            d.services.run_long_work(this, QStringLiteral("スペクトルを計算しています…"), [&](Progress* progress) {
                spectrum = chart_detail::SpectrumCache::compute(s.time, s.values, s.graph_start, s.graph_end, progress);
            });
        if (!done) {
            mark_the_view();
            return;
        }
        d.spectra.keep(std::move(spectrum));
    }
#endif
    d.view = view;
    mark_the_view();
    if (!d.source) {
        d.show_empty(d.empty_title());
        d.replot();
        d.describe();
        return;
    }
    if (const std::optional<std::string> failure = d.draw()) {
        d.services.show_message(this, action_failure("表示の切り替え", *failure));
    }
}

ChartView WaveChart::view() const {
    return impl_->view;
}

bool WaveChart::has_spectrum_view() {
#if defined(WAVE_SPECTRUM_VIEW)
    return true;
#else
    return false;
#endif
}

ChartSnapshot WaveChart::snapshot() const {
    const Impl& d = *impl_;
    const QCustomPlot& plot = *d.plot;
    const QPoint at = d.plot->pos();
    ChartSnapshot shown;
    shown.title.full = d.title_text;
    shown.title.shown = d.title->text();
    const int title_width = QFontMetrics(d.title->font()).horizontalAdvance(d.title->text());
    const QRect row = d.title->rect();
    shown.title.area = QRect(row.center().x() - title_width / 2, row.top(), title_width, row.height()).translated(at);
    auto axis_of = [](const QCPAxis& axis) {
        ChartSnapshot::Axis shown_axis;
        shown_axis.label = axis.label();
        shown_axis.range = {axis.range().lower, axis.range().upper};
        const QVector<double> ticks = axis.tickVector();
        shown_axis.ticks.assign(ticks.begin(), ticks.end());
        shown_axis.tick_labels = shown_labels(axis.tickVectorLabels());
        return shown_axis;
    };
    shown.x_axis = axis_of(*plot.xAxis);
    shown.y_axis = axis_of(*plot.yAxis);
    shown.grid.visible = plot.xAxis->grid()->visible() && plot.yAxis->grid()->visible();
    shown.grid.opacity = plot.xAxis->grid()->pen().color().alphaF();
    shown.legend.visible = d.legend.visible();
    if (shown.legend.visible) {
        if (d.line.graph != nullptr) shown.legend.label = d.line.graph->name();
        shown.legend.place = d.legend.chosen_place();
        shown.legend.area = d.legend.area().translated(at);
    }
    shown.plot.area = plot.axisRect()->rect().translated(at);
    shown.plot.line_point_count = d.line.samples;
    for (std::size_t k = 0; k < d.marks.size(); ++k) {
        const QRect area = d.marks.label_area(k);
        shown.spectrum.peak_marks.push_back({d.marks.mark(k).x, d.marks.mark(k).y, d.marks.mark(k).label,
                                             area.isEmpty() ? QRect() : area.translated(at)});
    }
    shown.spectrum.uncertain_bands = d.limits.bands();
    shown.spectrum.notes = d.limits.notes();
    return shown;
}

QImage WaveChart::render_image() {
    // The screen's drawing is painted from the layers, which such a chart
    // has not drawn.
    if (impl_->use == ChartUse::pictures_only) impl_->plot->replot();
    return grab().toImage();
}

}  // namespace wave
