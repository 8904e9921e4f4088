// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/wave_chart.h"

#include <qcustomplot.h>

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPageSize>
#include <QPdfWriter>
#include <QPointer>
#include <QSignalBlocker>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "chart/chart_fonts.h"
#include "chart/line_thinning.h"
#include "chart/peak_marks.h"
#include "chart/tick_labels.h"
#include "engine/files.h"
#include "engine/wave_synthesis.h"
#if defined(WAVE_SPECTRUM_VIEW)
#include "spectrum/amplitude_spectrum.h"
#include "spectrum/spectrum_peaks.h"
#endif

namespace wave {
namespace {

// The chart is laid out like a figure of 10 x 7 inches printed at 100 dpi:
// sizes are thought of in points and turned into pixels at that resolution.
constexpr double figure_dpi = 100.0;
constexpr int figure_width = 1000;
constexpr int figure_height = 700;

int points_to_pixels(double points) {
    return static_cast<int>(std::lround(points * figure_dpi / 72.0));
}

QString sum_name() {
    return QStringLiteral("重ね合わせ波形");
}
QString time_label() {
    return QStringLiteral("時間 (秒)");
}
QString amplitude_label() {
    return QStringLiteral("振幅");
}
QString spectrum_name() {
    return QStringLiteral("振幅スペクトル");
}
QString frequency_label() {
    return QStringLiteral("周波数 (Hz)");
}

constexpr double grid_opacity_value = 0.3;

// The line is 0.8 pt wide, 1.11 px at 100 dpi. Qt's raster engine strokes an
// antialiased pen of fractional width through its general path stroker, about
// a hundred times slower than a 1 px pen, which goes through the cosmetic line
// rasteriser (QCustomPlot hands 1 px pens to it as cosmetic pens). The 0.11 px
// difference is below what the pixel grid can show, so 1 px is drawn.
constexpr double line_width_px = 1.0;

// Shortest decimal form of `value` that reads back exactly, for messages.
std::string shortest(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

// QCustomPlot silently keeps an axis' old range when asked for one it cannot
// represent (bounds beyond ±1e250, a span under 1e-280, or equal bounds, as a
// flat line far from zero gives once ±0.1 is lost to rounding). Such a window
// is refused instead, so the chart never shows a range it was not asked for.
void require_showable(const AxisRange& range, const char* axis_name) {
    if (!(range.lower < range.upper) || !QCPRange::validRange(range.lower, range.upper)) {
        throw std::runtime_error(std::string(axis_name) + "の範囲 " + shortest(range.lower) + "～" +
                                 shortest(range.upper) + " は表示できません。");
    }
}

// The ticks and labels of one axis. Ticks computed as multiples of the step
// land a rounding error away from where they belong: 6 x 0.05 is
// 0.30000000000000004, just past a range that ends at 0.3, and QCustomPlot
// drops that tick with its label. A tick this close to an end (relative to
// the step) is put on the end itself. The labels are tick_labels', and the
// axis gets fewer ticks until each label fits into the room between its
// neighbours on screen.
class ChartTicker final : public QCPAxisTicker {
public:
    explicit ChartTicker(QCPAxis* axis) : axis_(axis) {}

    void generate(const QCPRange& range, const QLocale& locale, QChar format_char, int precision,
                  QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* labels) override {
        length_ = axis_length();
        for (int count = preferred_tick_count;; --count) {
            setTickCount(count);
            QCPAxisTicker::generate(range, locale, format_char, precision, ticks, sub_ticks, labels);
            if (count == 1 || labels == nullptr || labels_fit(range, *labels)) break;
        }
    }

    // The axis' length in pixels when the ticks were last made: the axis
    // rectangle's size comes from the layout before, which may have changed.
    int length_used() const { return length_; }
    int axis_length() const {
        const QCPAxisRect* rect = axis_->axisRect();
        return axis_->orientation() == Qt::Horizontal ? rect->width() : rect->height();
    }

protected:
    double getTickStep(const QCPRange& range) override {
        step_ = QCPAxisTicker::getTickStep(range);
        return step_;
    }

    QVector<double> createTickVector(double tick_step, const QCPRange& range) override {
        QVector<double> ticks = QCPAxisTicker::createTickVector(tick_step, range);
        const double tolerance = 1e-9 * tick_step;
        for (double& tick : ticks) {
            if (std::abs(tick - range.upper) <= tolerance) tick = range.upper;
            if (std::abs(tick - range.lower) <= tolerance) tick = range.lower;
        }
        return ticks;
    }

    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale&, QChar, int) override {
        QVector<QString> labels;
        for (const std::string& label : tick_labels(std::span(ticks.constData(), ticks.size()), step_)) {
            labels.append(QString::fromStdString(label));
        }
        return labels;
    }

private:
    static constexpr int preferred_tick_count = 5;

    // Whether neighbouring labels keep a gap of half a character: across
    // the time axis by their widths, along the value axis by their height.
    bool labels_fit(const QCPRange& range, const QVector<QString>& labels) const {
        if (length_ <= 0 || labels.size() < 2 || !(range.size() > 0.0)) return true;
        const QFontMetricsF metrics(axis_->tickLabelFont());
        double extent = metrics.height();
        if (axis_->orientation() == Qt::Horizontal) {
            extent = 0.0;
            for (const QString& label : labels) {
                const QString shown = QString::fromStdString(shown_tick_label(label.toStdString()));
                extent = std::max(extent, metrics.horizontalAdvance(shown));
            }
        }
        const double spacing = step_ * length_ / range.size();
        return extent + 0.5 * metrics.averageCharWidth() <= spacing;
    }

    QCPAxis* axis_;
    double step_ = 1.0;
    int length_ = 0;
};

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
                              const QCPGraphDataContainer::const_iterator& end) const override {
        constexpr double columns_per_pixel = 4.0;
        const QCPAxis* const axis = keyAxis();
        if (axis == nullptr || begin == end) {
            return;
        }
        const auto count = static_cast<std::size_t>(end - begin);
        const double columns = columns_per_pixel * axis->axisRect()->width();
        const QCPGraphData* const points = &*begin;
        if (static_cast<double>(count) <= 4.0 * columns) {
            *line = QVector<QCPGraphData>(points, points + count);
            return;
        }
        line->reserve(static_cast<qsizetype>(4.0 * columns) + 8);
        thin_line(
            count, [points](std::size_t k) { return points[k].key; },
            [points](std::size_t k) { return points[k].value; }, axis->range().lower, columns / axis->range().size(),
            [&](std::size_t k) { line->append(points[k]); });
    }
};

// A line of more samples than `whole_line_limit` is kept as its envelope over
// `envelope_buckets` equal stretches of the window (see thin_line): a
// stretch is a 65536th of the window, a sixtieth of a pixel in a 1000-pixel
// chart, so the picture is the same at any size a screen gives it, and the
// chart's copy stays under 5 MB however long the line: a first drawing of
// ten million samples would otherwise spend most of its time having the
// system clear fresh memory for 160 MB.
constexpr std::size_t envelope_buckets = std::size_t{1} << 16;
constexpr std::size_t whole_line_limit = 4 * envelope_buckets;

// The samples of the window as QCustomPlot data. The container adopts the
// vector built here through implicit sharing, without copying it.
QSharedPointer<QCPGraphDataContainer> make_line_data(std::span<const double> time, std::span<const double> values,
                                                     const AxisRange& window) {
    QVector<QCPGraphData> points;
    const auto keep = [&](std::size_t k) { points.emplaceBack(time[k], values[k]); };
    if (time.size() <= whole_line_limit) {
        points.reserve(static_cast<qsizetype>(time.size()));
        for (std::size_t k = 0; k < time.size(); ++k) {
            keep(k);
        }
    } else {
        points.reserve(static_cast<qsizetype>(whole_line_limit + 4));
        thin_line(
            time.size(), [&](std::size_t k) { return time[k]; }, [&](std::size_t k) { return values[k]; }, window.lower,
            static_cast<double>(envelope_buckets) / (window.upper - window.lower), keep);
    }
    auto data = QSharedPointer<QCPGraphDataContainer>::create();
    data->set(points, true);
    return data;
}

// The plot widget. QCustomPlot stops mouse events from reaching the widgets
// around it, the context-menu request among them, so the plot hands that
// request on itself.
class ChartPlot final : public QCustomPlot {
public:
    ChartPlot(QWidget* parent, std::function<void(QContextMenuEvent*)> on_menu_request)
        : QCustomPlot(parent), on_menu_request_(std::move(on_menu_request)) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override { on_menu_request_(event); }

private:
    std::function<void(QContextMenuEvent*)> on_menu_request_;
};

// How large the legend is drawn: its text, its inner padding and its distance
// from the plot area's edges, in pixels.
struct LegendLook {
    int font_pixels;
    QMargins padding;
    int inset;
};

// Smaller legends, tried in turn on a chart that a small screen leaves
// short: its free band above or below the line may then be too low for the
// legend a figure of 10 x 7 inches shows.
const LegendLook smaller_legend_looks[] = {
    {points_to_pixels(8.5), QMargins(5, 3, 5, 2), 6},
    {points_to_pixels(7), QMargins(3, 1, 3, 1), 3},
};

// The room kept right of the plot area for half of the time axis' last label
// at least: QCustomPlot leaves out a tick label that would cross the
// widget's border.
const int end_label_room = points_to_pixels(22);

// The title's text size, and the smallest it is shrunk to on a narrow chart
// before its name is shortened.
const int title_pixels = points_to_pixels(12);
const int smallest_title_pixels = points_to_pixels(8);

// `title` as it fits into `room` pixels at `font`: whole if it can be, else
// cut in the middle, between the name and the display range, so that the
// range stays readable: "重ね合…: 0.000～1.000秒)".
QString fitted_title(const QString& title, const QFont& font, int room) {
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(title) <= room) return title;
    const qsizetype range_at = title.lastIndexOf(QStringLiteral(": "));
    if (range_at >= 0) {
        const QString range = title.mid(range_at);
        const int name_room = room - metrics.horizontalAdvance(range);
        if (name_room >= metrics.horizontalAdvance(title.left(1) + QStringLiteral("…"))) {
            return metrics.elidedText(title.left(range_at), Qt::ElideRight, name_room) + range;
        }
    }
    return metrics.elidedText(title, Qt::ElideMiddle, room);
}

// Tick labels as drawn: QCustomPlot writes the power of ten of "-0.5e6" as "·10⁶".
QStringList shown_labels(const QVector<QString>& labels) {
    QStringList shown;
    for (const QString& label : labels) shown.append(QString::fromStdString(shown_tick_label(label.toStdString())));
    return shown;
}

Qt::Alignment alignment_of(LegendPlace place) {
    switch (place) {
        case LegendPlace::top_left:
            return Qt::AlignTop | Qt::AlignLeft;
        case LegendPlace::top_right:
            return Qt::AlignTop | Qt::AlignRight;
        case LegendPlace::bottom_left:
            return Qt::AlignBottom | Qt::AlignLeft;
        case LegendPlace::bottom_right:
            return Qt::AlignBottom | Qt::AlignRight;
        case LegendPlace::top_center:
            return Qt::AlignTop | Qt::AlignHCenter;
        case LegendPlace::bottom_center:
            return Qt::AlignBottom | Qt::AlignHCenter;
        case LegendPlace::center_left:
            return Qt::AlignVCenter | Qt::AlignLeft;
        case LegendPlace::center_right:
            return Qt::AlignVCenter | Qt::AlignRight;
        case LegendPlace::center:
            break;
    }
    return Qt::AlignCenter;
}

}  // namespace

struct WaveChart::Impl {
    explicit Impl(WaveChart* owner);

    void clear();
    // The title of the empty chart, and of a drawn window, in the view.
    QString empty_title() const;
    QString window_title_text() const;
    // Draws the source in the view; the description of why not, if it cannot.
    std::optional<std::string> draw();
    void draw_time();
    void draw_spectrum();
    // The line through (x, y), with legend and grid, in the ranges given.
    void show_line(std::span<const double> x, std::span<const double> y, const AxisRange& x_range,
                   const AxisRange& y_range);
    void set_texts(const QString& text);
    void set_grid(bool visible);
    // The empty chart: both labels, the grid, x from 0 to 1 and y from -1
    // to 1, no line, under the title `text`.
    void show_empty(const QString& text);
    void draw_line(std::span<const double> time, std::span<const double> values, const AxisRange& window);
    void fit_title();
    void place_legend();
    void set_legend_look(const LegendLook& look);
    Box legend_area_box() const;
    std::pair<double, double> legend_size() const;  // in axis units
    std::span<const QCPGraphData> line_points() const;
    LegendPlace choose_legend_place_now() const;
    // How many of the line's points and segments the legend covers at `place`.
    std::size_t legend_cover(LegendPlace place) const;
    // Whether the last layout can stand: its ticks were chosen for the axes'
    // present lengths, and the time axis' last label has room at the right.
    // Otherwise it makes that room and asks for another layout.
    bool settle_layout();
    // Redraws, laying the chart out again while a layout does not settle.
    void replot();
    // Shows the samples between the x range's ends, for a view the user
    // zoomed or dragged to, with the value axis following them.
    void follow_view(const QCPRange& range);
    void reset_view();
    QByteArray image_bytes(ImageFormat format);
    std::optional<UserMessage> save_image(const QString& path, const QString& selected_filter);

    QCustomPlot* plot;
    PeakMarks marks;
    QCPTextElement* title = nullptr;
    QString title_text;  // the title in full; the chart may show it shrunk or shortened
    LegendLook full_legend{};
    QPointer<QMenu> menu;
    QCPGraph* graph = nullptr;
    std::size_t line_samples = 0;  // the samples the line stands for
    std::optional<LegendPlace> legend_place;

    // The drawn result, viewed (not copied) for zooming: the window keeps it
    // alive and unchanged until it hands the chart the next one.
    std::span<const double> time;
    std::span<const double> values;
    AxisRange drawn_x;  // the display window as drawn
    AxisRange drawn_y;
    bool adjusting_view = false;  // set while the chart itself moves the x range
    bool unsettled = false;       // set when a layout asked for another
    ChartServices services = ChartServices::standard();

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
    ChartView view = ChartView::time;
#if defined(WAVE_SPECTRUM_VIEW)
    // The source window's spectrum, computed when first shown and kept
    // until the next result, so that switching views redraws at once.
    std::optional<Spectrum> spectrum;
#endif
};

WaveChart::Impl::Impl(WaveChart* owner)
    : plot(new ChartPlot(owner, [owner](QContextMenuEvent* event) { owner->show_menu(event); })), marks(plot) {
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
    // The wheel zooms and a drag pans along the time axis; the value axis
    // follows what is in view, so the wave always fills the height.
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->axisRect()->setRangeDrag(Qt::Horizontal);
    plot->axisRect()->setRangeZoom(Qt::Horizontal);
    QObject::connect(plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot,
                     [this](const QCPRange& range) { follow_view(range); });
    QObject::connect(plot, &QCustomPlot::mouseDoubleClick, plot, [this] { reset_view(); });
    // The plot area is framed on all four sides.
    for (QCPAxis* axis : {plot->xAxis2, plot->yAxis2}) {
        axis->setVisible(true);
        axis->setTicks(false);
        axis->setTickLabels(false);
    }
    title = new QCPTextElement(plot, QString(), chart_font(title_pixels));
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, title);
    plot->legend->setFont(text_font);
    full_legend = {text_font.pixelSize(), plot->legend->margins(), plot->axisRect()->insetLayout()->margins().left()};
    plot->legend->setBrush(QColor(255, 255, 255, 204));
    plot->legend->setBorderPen(QPen(QColor(0xcc, 0xcc, 0xcc)));
    // The title is fitted to the chart's width before it is laid out; the
    // legend's best place depends on the plot area's size in pixels, so it
    // is chosen anew whenever the chart is laid out, just before drawing.
    QObject::connect(plot, &QCustomPlot::beforeReplot, plot, [this] { fit_title(); });
    QObject::connect(plot, &QCustomPlot::afterLayout, plot, [this] {
        place_legend();
        marks.lay_out(plot->legend->visible() ? plot->legend->outerRect() : QRect());
        if (!settle_layout()) {
            unsettled = true;
            plot->replot(QCustomPlot::rpQueuedReplot);
        }
    });
}

// Empties the plot area, leaving both ranges 0 to 1.
void WaveChart::Impl::clear() {
    plot->clearGraphs();
    marks.clear();
    graph = nullptr;
    line_samples = 0;
    time = {};
    values = {};
    adjusting_view = true;
    plot->legend->setVisible(false);
    legend_place.reset();
    plot->xAxis->setLabel(QString());
    plot->yAxis->setLabel(QString());
    title_text.clear();
    title->setText(QString());
    set_grid(false);
    plot->xAxis->setRange(0.0, 1.0);
    plot->yAxis->setRange(0.0, 1.0);
    adjusting_view = false;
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
    // A window that cannot be drawn still names itself, above the empty chart.
    auto failed = [&](const std::string& description) {
        show_empty(text);
        replot();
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
    } catch (const std::exception& failure) {
        // The helpers describe each failure in the user's words.
        return failed(failure.what());
    }
    replot();
    return std::nullopt;
}

void WaveChart::Impl::show_line(std::span<const double> x, std::span<const double> y, const AxisRange& x_range,
                                const AxisRange& y_range) {
    draw_line(x, y, x_range);
    plot->legend->setVisible(true);
    set_grid(true);
    adjusting_view = true;
    plot->xAxis->setRange(x_range.lower, x_range.upper);
    adjusting_view = false;
    plot->yAxis->setRange(y_range.lower, y_range.upper);
    drawn_x = x_range;
    drawn_y = y_range;
}

void WaveChart::Impl::draw_time() {
    const Source& s = *source;
    if (s.time.size() != s.values.size()) {
        throw std::runtime_error("時間軸 (" + std::to_string(s.time.size()) + " 点) と波形 (" +
                                 std::to_string(s.values.size()) + " 点) の長さが一致しません。");
    }
    const AxisRange x{s.graph_start, s.graph_end};
    require_showable(x, "横軸");
    const SampleRange samples = select_window(s.time, s.graph_start, s.graph_end);
    if (samples.empty()) {
        throw std::runtime_error("表示範囲 " + format_fixed3(s.graph_start) + "～" + format_fixed3(s.graph_end) +
                                 " 秒にサンプルがありません。");
    }
    const auto shown = s.values.subspan(samples.first, samples.size());
    const AxisRange y = amplitude_range(shown);
    require_showable(y, "縦軸");
    show_line(s.time.subspan(samples.first, samples.size()), shown, x, y);
    time = s.time;
    values = s.values;
}

void WaveChart::Impl::draw_spectrum() {
#if defined(WAVE_SPECTRUM_VIEW)
    const Source& s = *source;
    if (!spectrum) spectrum = display_window_spectrum(s.time, s.values, s.graph_start, s.graph_end);
    const std::span<const double> frequency = spectrum->frequency;
    const std::span<const double> amplitude = spectrum->amplitude;
    // From 0 Hz to half the sampling frequency, the value axis by the time
    // view's rule.
    const AxisRange x{frequency.front(), frequency.back()};
    require_showable(x, "横軸");
    const AxisRange y = amplitude_range(amplitude);
    require_showable(y, "縦軸");
    show_line(frequency, amplitude, x, y);
    time = frequency;
    values = amplitude;
    std::vector<PeakMarks::Mark> peaks;
    for (const SpectrumPeak& peak : find_row_peaks(*spectrum, s.rows)) {
        peaks.push_back({peak.frequency, peak.amplitude, QString::fromStdString(peak.label)});
    }
    marks.show(peaks);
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

void WaveChart::Impl::draw_line(std::span<const double> time, std::span<const double> values, const AxisRange& window) {
    const auto data = make_line_data(time, values, window);
    graph = new ThinnedGraph(plot->xAxis, plot->yAxis);
    graph->setData(data);
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setPen(QPen(QColor(0x00, 0x00, 0xff), line_width_px));
    graph->setName(sum_name());
    line_samples = time.size();
}

void WaveChart::Impl::place_legend() {
    if (graph == nullptr || !plot->legend->visible()) {
        return;
    }
    QCPAxisRect* const axes = plot->axisRect();
    if (axes->width() <= 0 || axes->height() <= 0) {
        return;
    }
    set_legend_look(full_legend);
    legend_place = choose_legend_place_now();
    // On a chart shorter than the figure, a smaller legend may find a
    // place that covers nothing where the full one cannot.
    if (legend_cover(*legend_place) > 0 && plot->height() < figure_height) {
        bool found = false;
        for (const LegendLook& look : smaller_legend_looks) {
            set_legend_look(look);
            const LegendPlace place = choose_legend_place_now();
            if (legend_cover(place) == 0) {
                legend_place = place;
                found = true;
                break;
            }
        }
        if (!found) set_legend_look(full_legend);
    }
    // The legend is the inset layout's only element.
    axes->insetLayout()->setInsetAlignment(0, alignment_of(*legend_place));
    axes->insetLayout()->update(QCPLayoutElement::upLayout);
}

void WaveChart::Impl::set_legend_look(const LegendLook& look) {
    plot->legend->setFont(chart_font(look.font_pixels));
    plot->legend->setMargins(look.padding);
    plot->axisRect()->insetLayout()->setMargins(QMargins(look.inset, look.inset, look.inset, look.inset));
}

// The legend is aligned inside the inset layout's rectangle; both it and the
// legend's size are turned from pixels into axis units, where the line is. A
// long line is counted through its stored envelope, which passes through the
// same places.
Box WaveChart::Impl::legend_area_box() const {
    const QRect area_px = plot->axisRect()->insetLayout()->rect();
    return {plot->xAxis->pixelToCoord(area_px.left()), plot->xAxis->pixelToCoord(area_px.left() + area_px.width()),
            plot->yAxis->pixelToCoord(area_px.top() + area_px.height()), plot->yAxis->pixelToCoord(area_px.top())};
}

std::pair<double, double> WaveChart::Impl::legend_size() const {
    const QCPAxisRect* const axes = plot->axisRect();
    const QSize legend_px = plot->legend->minimumOuterSizeHint();
    return {legend_px.width() * plot->xAxis->range().size() / axes->width(),
            legend_px.height() * plot->yAxis->range().size() / axes->height()};
}

std::span<const QCPGraphData> WaveChart::Impl::line_points() const {
    const QSharedPointer<QCPGraphDataContainer> data = graph->data();
    return {&*data->constBegin(), static_cast<std::size_t>(data->size())};
}

LegendPlace WaveChart::Impl::choose_legend_place_now() const {
    const auto [width, height] = legend_size();
    return choose_legend_place(line_points(), &QCPGraphData::key, &QCPGraphData::value, legend_area_box(), width,
                               height);
}

std::size_t WaveChart::Impl::legend_cover(LegendPlace place) const {
    const auto [width, height] = legend_size();
    return covered_count(line_points(), &QCPGraphData::key, &QCPGraphData::value,
                         legend_box(place, legend_area_box(), width, height));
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
        plot->replot();
        if (!unsettled) break;
    }
}

void WaveChart::Impl::follow_view(const QCPRange& range) {
    if (adjusting_view || graph == nullptr || time.empty()) {
        return;
    }
    // The view stays on the samples: never wider than all of them, never
    // past the first or the last.
    const double first = time.front();
    const double last = time.back();
    QCPRange view = range;
    if (view.size() >= last - first) {
        view = QCPRange(first, last);
    } else if (view.lower < first) {
        view = QCPRange(first, first + range.size());
    } else if (view.upper > last) {
        view = QCPRange(last - range.size(), last);
    }
    if (!(view.lower < view.upper) || !QCPRange::validRange(view.lower, view.upper)) {
        return;
    }
    if (view != range) {
        adjusting_view = true;
        plot->xAxis->setRange(view);
        adjusting_view = false;
    }

    // One sample beyond each end carries the line to the plot's edges.
    const SampleRange in_view = select_window(time, view.lower, view.upper);
    const std::size_t begin = in_view.first > 0 ? in_view.first - 1 : 0;
    const std::size_t end = std::min(in_view.last + 1, time.size());
    if (begin >= end) {
        return;
    }
    try {
        graph->setData(make_line_data(time.subspan(begin, end - begin), values.subspan(begin, end - begin),
                                      {view.lower, view.upper}));
        line_samples = in_view.size();
        const SampleRange shown = in_view.empty() ? SampleRange{begin, end} : in_view;
        const AxisRange y = amplitude_range(values.subspan(shown.first, shown.size()));
        if (y.lower < y.upper && QCPRange::validRange(y.lower, y.upper)) {
            plot->yAxis->setRange(y.lower, y.upper);
        }
    } catch (const std::exception&) {
        // A view whose values cannot be ranged keeps the value axis as it was.
    }
}

void WaveChart::Impl::reset_view() {
    if (graph == nullptr) {
        return;
    }
    // Back to the display window exactly as it was drawn.
    adjusting_view = true;
    plot->xAxis->setRange(drawn_x.lower, drawn_x.upper);
    adjusting_view = false;
    const SampleRange samples = select_window(time, drawn_x.lower, drawn_x.upper);
    graph->setData(make_line_data(time.subspan(samples.first, samples.size()),
                                  values.subspan(samples.first, samples.size()), drawn_x));
    line_samples = samples.size();
    plot->yAxis->setRange(drawn_y.lower, drawn_y.upper);
    replot();
}

QByteArray WaveChart::Impl::image_bytes(ImageFormat format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const int width = plot->width();
    const int height = plot->height();
    // Vector formats get the plot drawn afresh, lines and text as such.
    auto paint_into = [&](QPaintDevice* device) {
        QCPPainter painter;
        if (!painter.begin(device)) return false;
        plot->toPainter(&painter, width, height);
        return painter.end();
    };
    bool drawn = true;
    switch (format) {
        case ImageFormat::png:
            drawn = plot->toPixmap(width, height).save(&buffer, "PNG");
            break;
        case ImageFormat::svg: {
            QSvgGenerator generator;
            generator.setOutputDevice(&buffer);
            generator.setSize(QSize(width, height));
            generator.setViewBox(QRect(0, 0, width, height));
            generator.setTitle(title->text());
            drawn = paint_into(&generator);
            break;
        }
        case ImageFormat::pdf: {
            QPdfWriter writer(&buffer);
            writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setResolution(72);
            writer.setTitle(title->text());
            drawn = paint_into(&writer);
            break;
        }
    }
    buffer.close();
    return drawn ? bytes : QByteArray();
}

std::optional<UserMessage> WaveChart::Impl::save_image(const QString& path, const QString& selected_filter) {
    // The format follows the name's suffix, else the filter the user chose,
    // whose suffix the name then gets.
    QString file_path = path;
    std::optional<ImageFormat> format = image_format_of(path);
    if (!format) {
        format = selected_filter.contains(QLatin1String("*.svg"))   ? ImageFormat::svg
                 : selected_filter.contains(QLatin1String("*.pdf")) ? ImageFormat::pdf
                                                                    : ImageFormat::png;
        if (QFileInfo(path).suffix().isEmpty()) file_path += QLatin1Char('.') + image_suffix(*format);
    }
    const OutputTarget target = OutputTarget::file(std::filesystem::path(file_path.toStdU16String()));
    auto failure = [](const std::string& description) {
        return UserMessage{MessageKind::error, error_title, "画像保存中にエラーが発生しました: " + description};
    };
    const QByteArray bytes = image_bytes(*format);
    if (bytes.isEmpty()) return failure(target.subject() + "を書き出せません (画像を描画できません)。");
    // Through the programs' one writer: a file of its own moved over the
    // target at the end, so a failure leaves neither a partial image nor a
    // damaged earlier file.
    const WriteOutcome outcome =
        write_output(target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (const auto* written = std::get_if<WriteFailure>(&outcome)) return failure(written->description);
    return std::nullopt;
}

ChartServices ChartServices::standard() {
    ChartServices services;
    services.copy_image = [](const QImage& image) { QGuiApplication::clipboard()->setImage(image); };
    services.ask_save_path = [](QWidget* parent, const QString& filters, QString* selected_filter) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("画像を保存"), QString(), filters, selected_filter);
    };
    services.show_message = [](QWidget* parent, const UserMessage& message) {
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(message.title),
                        QString::fromStdString(message.text), QMessageBox::Ok, parent);
        box.exec();
    };
    return services;
}

WaveChart::WaveChart(QWidget* parent) : QWidget(parent), impl_(std::make_unique<Impl>(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(impl_->plot);

    Impl& d = *impl_;
    d.show_empty(sum_name());
    d.replot();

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
    // A click gives the chart the keyboard, for Ctrl+C and the menu keys.
    d.plot->setFocusPolicy(Qt::ClickFocus);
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
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions(actions());
    impl_->menu = menu;
    menu->popup(at);
}

void WaveChart::set_services(ChartServices services) {
    impl_->services = std::move(services);
}

void WaveChart::reset_view() {
    impl_->reset_view();
}

void WaveChart::copy_image() {
    impl_->services.copy_image(render_image());
}

void WaveChart::save_image() {
    QString selected_filter;
    const QString filters = QStringLiteral("PNG 画像 (*.png);;SVG 画像 (*.svg);;PDF 文書 (*.pdf)");
    const QString path = impl_->services.ask_save_path(this, filters, &selected_filter);
    if (path.isEmpty()) {
        return;
    }
    if (const std::optional<UserMessage> failure = impl_->save_image(path, selected_filter)) {
        impl_->services.show_message(this, *failure);
    }
}

std::optional<UserMessage> WaveChart::save_image_as(const QString& path, const QString& filter) {
    return impl_->save_image(path, filter);
}

QByteArray WaveChart::image_bytes(ImageFormat format) {
    return impl_->image_bytes(format);
}

std::optional<ImageFormat> image_format_of(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) return ImageFormat::png;
    if (suffix == QLatin1String("svg")) return ImageFormat::svg;
    if (suffix == QLatin1String("pdf")) return ImageFormat::pdf;
    return std::nullopt;
}

QString image_suffix(ImageFormat format) {
    switch (format) {
        case ImageFormat::png:
            return QStringLiteral("png");
        case ImageFormat::svg:
            return QStringLiteral("svg");
        case ImageFormat::pdf:
            break;
    }
    return QStringLiteral("pdf");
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
    QWidget::keyPressEvent(event);
}

WaveChart::~WaveChart() = default;

QSize WaveChart::sizeHint() const {
    return {figure_width, figure_height};
}

std::optional<UserMessage> WaveChart::plot_wave(std::span<const double> time, std::span<const double> combined_wave,
                                                double graph_start, double graph_end) {
    return plot_wave(time, combined_wave, graph_start, graph_end, {});
}

std::optional<UserMessage> WaveChart::plot_wave(std::span<const double> time, std::span<const double> combined_wave,
                                                double graph_start, double graph_end,
                                                std::span<const SineComponent> rows) {
    Impl& d = *impl_;
    d.source = Impl::Source{time, combined_wave, graph_start, graph_end, {rows.begin(), rows.end()}};
#if defined(WAVE_SPECTRUM_VIEW)
    d.spectrum.reset();
#endif
    if (const std::optional<std::string> failure = d.draw()) return generation_failure(*failure);
    return std::nullopt;
}

void WaveChart::set_view(ChartView view) {
    Impl& d = *impl_;
    if (!has_spectrum_view()) view = ChartView::time;
    if (spectrum_action_ != nullptr) {
        const QSignalBlocker quiet(spectrum_action_);
        spectrum_action_->setChecked(view == ChartView::spectrum);
    }
    if (view == d.view) return;
    d.view = view;
    if (!d.source) {
        d.show_empty(d.empty_title());
        d.replot();
        return;
    }
    if (const std::optional<std::string> failure = d.draw()) {
        d.services.show_message(
            this, {MessageKind::error, error_title, "表示の切り替え中にエラーが発生しました: " + *failure});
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

std::vector<PeakMark> WaveChart::peak_marks() const {
    std::vector<PeakMark> marks;
    const PeakMarks& shown = impl_->marks;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const QRect area = shown.label_area(k);
        marks.push_back({shown.mark(k).x, shown.mark(k).y, shown.mark(k).label,
                         area.isEmpty() ? QRect() : area.translated(impl_->plot->pos())});
    }
    return marks;
}

QString WaveChart::title() const {
    return impl_->title_text;
}

QString WaveChart::shown_title() const {
    return impl_->title->text();
}

QRect WaveChart::title_area() const {
    const QCPTextElement* const title = impl_->title;
    const int width = QFontMetrics(title->font()).horizontalAdvance(title->text());
    const QRect row = title->rect();
    return QRect(row.center().x() - width / 2, row.top(), width, row.height()).translated(impl_->plot->pos());
}

QString WaveChart::x_label() const {
    return impl_->plot->xAxis->label();
}
QString WaveChart::y_label() const {
    return impl_->plot->yAxis->label();
}

AxisRange WaveChart::x_range() const {
    const QCPRange range = impl_->plot->xAxis->range();
    return {range.lower, range.upper};
}

AxisRange WaveChart::y_range() const {
    const QCPRange range = impl_->plot->yAxis->range();
    return {range.lower, range.upper};
}

bool WaveChart::grid_visible() const {
    return impl_->plot->xAxis->grid()->visible() && impl_->plot->yAxis->grid()->visible();
}

double WaveChart::grid_opacity() const {
    return impl_->plot->xAxis->grid()->pen().color().alphaF();
}

bool WaveChart::legend_visible() const {
    return impl_->plot->legend->visible();
}

QString WaveChart::legend_label() const {
    return impl_->graph != nullptr && legend_visible() ? impl_->graph->name() : QString();
}

std::optional<LegendPlace> WaveChart::legend_place() const {
    return impl_->legend_place;
}

std::size_t WaveChart::line_point_count() const {
    return impl_->line_samples;
}

std::vector<double> WaveChart::x_ticks() const {
    const QVector<double> ticks = impl_->plot->xAxis->tickVector();
    return {ticks.begin(), ticks.end()};
}

QStringList WaveChart::x_tick_labels() const {
    return shown_labels(impl_->plot->xAxis->tickVectorLabels());
}

std::vector<double> WaveChart::y_ticks() const {
    const QVector<double> ticks = impl_->plot->yAxis->tickVector();
    return {ticks.begin(), ticks.end()};
}

QStringList WaveChart::y_tick_labels() const {
    return shown_labels(impl_->plot->yAxis->tickVectorLabels());
}

QRect WaveChart::plot_area() const {
    return impl_->plot->axisRect()->rect().translated(impl_->plot->pos());
}

QRect WaveChart::legend_area() const {
    return legend_visible() ? impl_->plot->legend->outerRect().translated(impl_->plot->pos()) : QRect();
}

QImage WaveChart::render_image() {
    return grab().toImage();
}

}  // namespace wave
