// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QContextMenuEvent;
class QKeyEvent;

#include "chart/display_window.h"
#include "chart/legend_placement.h"
#include "engine/picture_format.h"
#include "engine/user_message.h"
#include "engine/wave_synthesis.h"

namespace wave {

// The line chart of the sum of the sine waves: one plot area showing the
// display window of the latest result. It is always redrawn from scratch:
// empty when it is made, then once after every successful generation.
// What the chart asks of the world outside when the user copies or saves its
// picture. The defaults use the clipboard, the toolkit's file dialog and a
// modal message box; tests put recorders in their place.
struct ChartServices {
    std::function<void(const QImage&)> copy_image;
    // The file to save into, empty when the user cancels; the dialog starts
    // at `proposed_path` (folder and name) with the first of `filters`, and
    // `selected_filter` receives the filter the user chose.
    std::function<QString(QWidget* parent, const QString& proposed_path, const QString& filters,
                          QString* selected_filter)>
        ask_save_path;
    std::function<void(QWidget* parent, const UserMessage&)> show_message;
    // Runs `work`, the long part of a step the user started in the chart
    // (the spectrum a switch of view needs), with a Progress the user
    // follows and may cancel, described by `text`; false when the user
    // cancelled (`work` threw Cancelled). The standard one runs it without.
    std::function<bool(QWidget* parent, const QString& text, const std::function<void(Progress*)>& work)> run_long_work;

    static ChartServices standard();
};

// The image files the chart's picture can be saved as.
using ImageFormat = PictureFormat;

// The format a file name's suffix names (png, svg or pdf, in any case);
// nothing for any other suffix (picture_format_of).
std::optional<ImageFormat> image_format_of(const QString& path);
// Whether this build writes pictures in `format`: SVG needs Qt's SVG module,
// which not every build has (the Windows build has none). A format it lacks
// is not offered, and a name with its suffix is refused with a message.
bool image_format_available(ImageFormat format);
// "png", "svg" or "pdf".
QString image_suffix(ImageFormat format);

// A row's peak as the spectrum view marks it.
struct PeakMark {
    double frequency = 0.0;  // Hz, where the row shows
    double amplitude = 0.0;  // as read from the spectrum
    QString label;           // "1200.0 Hz: 0.300", "(折り返し)" added for a row that folds back
    QRect label_area;        // in pixels; empty while the peak is out of view
};

// What a chart shows at one moment: its texts, ranges, grid, legend, line,
// ticks and peak marks, grouped by the part of the chart they describe.
struct ChartSnapshot {
    // The title in full; on a narrow chart it is drawn smaller and, if need
    // be, shortened before the display range (shown), within area (in
    // pixels).
    struct Title {
        QString full;
        QString shown;
        QRect area;
    };
    // An axis: its label, its range, and its ticks: positions and their
    // labels as drawn ("-0.5·10⁶").
    struct Axis {
        QString label;
        AxisRange range;
        std::vector<double> ticks;
        QStringList tick_labels;
    };
    struct Grid {
        bool visible = false;
        double opacity = 0.0;
    };
    struct Legend {
        bool visible = false;
        QString label;                     // empty while no legend is shown
        std::optional<LegendPlace> place;  // empty while no legend is shown
        QRect area;                        // in pixels; empty while no legend is shown
    };
    struct Plot {
        QRect area;                        // the axes' rectangle, in pixels
        std::size_t line_point_count = 0;  // samples drawn; 0 while no line is
    };
    // What the spectrum view adds: the marked peaks, lowest frequency first;
    // the stretches next to 0 Hz and half the sampling frequency where
    // readings are less certain, shaded (Hz); and the notes under the plot
    // on what the spectrum cannot tell. All empty in the time view.
    struct SpectrumMarks {
        std::vector<PeakMark> peak_marks;
        std::vector<AxisRange> uncertain_bands;
        QStringList notes;
    };

    Title title;
    Axis x_axis;
    Axis y_axis;
    Grid grid;
    Legend legend;
    Plot plot;
    SpectrumMarks spectrum;
};

// Where a chart's drawings go. On a screen (the window's chart) every
// change is drawn at once, ready for the next paint. A chart that is only
// ever turned into pictures (wavegen's, never shown on a screen) is laid
// out at every change and drawn once, when its picture is asked for: the
// same picture without the drawings nobody sees.
enum class ChartUse { on_screen, pictures_only };

class WaveChart : public QWidget {
public:
    explicit WaveChart(QWidget* parent = nullptr);
    explicit WaveChart(ChartUse use, QWidget* parent = nullptr);
    ~WaveChart() override;

    WaveChart(const WaveChart&) = delete;
    WaveChart& operator=(const WaveChart&) = delete;

    // A figure of 10 x 7 inches at 100 dpi.
    QSize sizeHint() const override;

    // Draws the samples of `time` / `combined_wave` whose time lies in
    // [graph_start, graph_end] as one blue line, with labels, a title naming
    // the window, a legend placed where it hides least of the line, a grid,
    // the window as x range and the values' range plus a margin as y range.
    // `time` is sorted ascending; the caller has checked 0 <= graph_start < graph_end.
    // Returns nothing when drawn, or the description (for the user) of why
    // not, for the caller to report as its action's failure: the lengths
    // differ, no sample lies in the window, a value or the y range is not
    // finite, or a range lies beyond what an axis can show. The chart then
    // shows the empty chart (x from 0 to 1, y from -1 to 1, labels and grid,
    // no line) under the new title.
    std::optional<std::string> plot_wave(std::span<const double> time, std::span<const double> combined_wave,
                                         double graph_start, double graph_end);
    // The same, knowing the used rows that made the wave, whose peaks the
    // spectrum view marks.
    std::optional<std::string> plot_wave(std::span<const double> time, std::span<const double> combined_wave,
                                         double graph_start, double graph_end, std::span<const SineComponent> rows);
    // The long part of drawing the samples in the present view, done ahead,
    // while the caller's stored result and the chart are still the earlier
    // ones: in the spectrum view, the window's spectrum, reporting to
    // `progress` and throwing Cancelled when it asks to stop (the chart is
    // then as it was). The next plot_wave of the same arrays and window
    // uses it. A failure is left for that plot_wave to report.
    void prepare_drawing(std::span<const double> time, std::span<const double> combined_wave, double graph_start,
                         double graph_end, Progress* progress);

    // The view, as the context menu's checkable 「スペクトル表示」 switches
    // it: the last result is drawn again in it, and later ones too, for the
    // chart's whole life. The spectrum view shows the amplitude spectrum of
    // the display window's samples, taken at their own spacing, from 0 Hz to
    // half their sampling frequency: title 「振幅スペクトル (表示範囲: a～b秒)」,
    // the frequency as x axis, the time view's line, legend and grid rules,
    // and each used row's peak marked. Zooming, panning, copying and saving
    // work in both views. A view that cannot be drawn shows its empty chart
    // under its title, and why as a message.
    void set_view(ChartView view);
    ChartView view() const;
    // Whether this build has the spectrum view (it needs FFTW); without it
    // the menu offers no 「スペクトル表示」.
    static bool has_spectrum_view();

    // Exploring a drawn chart: the mouse wheel zooms and a drag pans along
    // the time axis, within the samples; the value axis follows the samples
    // in view by the same rule as a drawing. A double-click (or this call)
    // returns to the display window exactly as drawn. From the keyboard,
    // with the plot focused (a click or Tab), '+' and '-' zoom around the
    // centre by the wheel's step, the left and right arrows move the view by
    // a tenth, and '0' or Home returns. The title, and what the caller
    // holds, never change. The chart keeps views of the arrays handed
    // to plot_wave for this: they must stay alive and unchanged until the next
    // plot_wave or the chart's end.
    void reset_view();

    // The picture as on screen to the clipboard ("画像をコピー", Ctrl+C), or
    // into a PNG, SVG or PDF file the user picks ("画像を保存..."), who is
    // offered the CSV file's name for this moment as a PNG
    // ("wave_data_YYYYMMDD_HHMMSS.png") in the folder a picture was last
    // saved to by this chart, at first the working folder. The
    // context menu (right-click, the Menu key, Shift+F10) lists the chart's
    // actions, these two first; an action added to the chart joins it. A
    // failed save is reported as a message.
    void copy_image();
    void save_image();
    // The picture as the bytes of an image file, at the size shown: PNG, or
    // SVG and PDF drawn afresh as lines and text. Empty when it cannot be
    // drawn; std::bad_alloc where memory runs out on the way.
    QByteArray image_bytes(ImageFormat format);
    void set_services(ChartServices services);

    // What the chart shows now, read at once. Assistive technology reads
    // the plot as a chart named by its title, with a description of what
    // is drawn, renewed whenever that changes.
    ChartSnapshot snapshot() const;

    // The chart as it is on screen (drawn first where it is drawn only into
    // pictures).
    QImage render_image();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Opens the context menu for `event`, a request by mouse or keyboard.
    void show_menu(QContextMenuEvent* event);

    QAction* copy_action_ = nullptr;
    QAction* save_action_ = nullptr;
    QAction* spectrum_action_ = nullptr;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wave
