// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The parts the chart widget is made of, shared by its drawing, navigation
// and image export (wave_chart.cpp, chart_drawing.cpp, chart_navigation.cpp,
// chart_export.cpp); nothing outside the chart includes it.

#include <qcustomplot.h>

#include "chart/wave_chart.h"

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
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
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
namespace chart_detail {

// The chart is laid out like a figure of 10 x 7 inches printed at 100 dpi:
// sizes are thought of in points and turned into pixels at that resolution.
constexpr double figure_dpi = 100.0;
constexpr int figure_width = 1000;
constexpr int figure_height = 700;

inline int points_to_pixels(double points) {
    return static_cast<int>(std::lround(points * figure_dpi / 72.0));
}

inline QString sum_name() {
    return QStringLiteral("重ね合わせ波形");
}
inline QString time_label() {
    return QStringLiteral("時間 (秒)");
}
inline QString amplitude_label() {
    return QStringLiteral("振幅");
}
inline QString spectrum_name() {
    return QStringLiteral("振幅スペクトル");
}
inline QString frequency_label() {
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
inline std::string shortest(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

// QCustomPlot silently keeps an axis' old range when asked for one it cannot
// represent (bounds beyond ±1e250, a span under 1e-280, or equal bounds, as a
// flat line far from zero gives once ±0.1 is lost to rounding). Such a window
// is refused instead, so the chart never shows a range it was not asked for.
inline void require_showable(const AxisRange& range, const char* axis_name) {
    if (!(range.lower < range.upper) || !QCPRange::validRange(range.lower, range.upper)) {
        throw std::runtime_error(std::string(axis_name) + "の範囲 " + shortest(range.lower) + "～" +
                                 shortest(range.upper) + " は表示できません。");
    }
}

// The ticks and labels of one axis. Ticks computed as multiples of the step
// land a rounding error away from where they belong: 6 x 0.05 is
// 0.30000000000000004, just past a range that ends at 0.3, and QCustomPlot
// drops that tick with its label. Far from zero the step's own rounding,
// times the multiple, adds a few units in the last place of the ends'
// values, and how many depends on the platform's pow and log that chose the
// step (a range ending at 1000.001 lost its last tick on Windows only). A
// tick this close to an end (a billionth of the step, or eight units in the
// last place of the ends) is put on the end itself. The labels are
// tick_labels', and the axis gets fewer ticks until each label fits into the
// room between its neighbours on screen.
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
        const double magnitude = std::max(std::abs(range.lower), std::abs(range.upper));
        const double tolerance = std::max(1e-9 * tick_step, 8.0 * magnitude * std::numeric_limits<double>::epsilon());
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
inline QSharedPointer<QCPGraphDataContainer> make_line_data(std::span<const double> time,
                                                            std::span<const double> values, const AxisRange& window) {
    QVector<QCPGraphData> points;
    if (time.size() <= whole_line_limit) {
        points.reserve(static_cast<qsizetype>(time.size()));
        for (std::size_t k = 0; k < time.size(); ++k) {
            points.emplaceBack(time[k], values[k]);
        }
    } else {
        thin_line_on_threads(
            time.size(), [&](std::size_t k) { return time[k]; }, [&](std::size_t k) { return values[k]; }, window.lower,
            static_cast<double>(envelope_buckets) / (window.upper - window.lower),
            [&](std::size_t k) { return QCPGraphData(time[k], values[k]); }, points, 0);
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
inline const LegendLook smaller_legend_looks[] = {
    {points_to_pixels(8.5), QMargins(5, 3, 5, 2), 6},
    {points_to_pixels(7), QMargins(3, 1, 3, 1), 3},
};

// The room kept right of the plot area for half of the time axis' last label
// at least: QCustomPlot leaves out a tick label that would cross the
// widget's border.
inline const int end_label_room = points_to_pixels(22);

// The title's text size, and the smallest it is shrunk to on a narrow chart
// before its name is shortened.
inline const int title_pixels = points_to_pixels(12);
inline const int smallest_title_pixels = points_to_pixels(8);

// `title` as it fits into `room` pixels at `font`: whole if it can be, else
// cut in the middle, between the name and the display range, so that the
// range stays readable: "重ね合…: 0.000～1.000秒)".
inline QString fitted_title(const QString& title, const QFont& font, int room) {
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

// The range a drawing goes on with; where there is none, its description
// ends the drawing (draw() turns it into the caller's failure).
inline AxisRange drawable(const std::variant<AxisRange, std::string>& range) {
    if (const auto* why = std::get_if<std::string>(&range)) throw std::runtime_error(*why);
    return std::get<AxisRange>(range);
}

// Tick labels as drawn: QCustomPlot writes the power of ten of "-0.5e6" as "·10⁶".
inline QStringList shown_labels(const QVector<QString>& labels) {
    QStringList shown;
    for (const QString& label : labels) shown.append(QString::fromStdString(shown_tick_label(label.toStdString())));
    return shown;
}

inline Qt::Alignment alignment_of(LegendPlace place) {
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

}  // namespace chart_detail

using namespace chart_detail;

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

}  // namespace wave
