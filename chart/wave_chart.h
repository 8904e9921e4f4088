#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include "chart/display_window.h"
#include "chart/legend_placement.h"
#include "engine/user_message.h"

namespace wave {

// The line chart of the sum of the sine waves: one plot area showing the
// display window of the latest result. It is always redrawn from scratch:
// empty when it is made, then once after every successful generation.
class WaveChart : public QWidget {
public:
    explicit WaveChart(QWidget* parent = nullptr);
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
    // Returns nothing when drawn, or the generation failure that names why
    // not: the lengths differ, no sample lies in the window, a value or the
    // y range is not finite, or a range lies beyond what an axis can show.
    // The chart then shows the empty plot area (both ranges 0 to 1, no grid)
    // with the labels and the new title, and no line.
    std::optional<UserMessage> plot_wave(std::span<const double> time, std::span<const double> combined_wave,
                                         double graph_start, double graph_end);

    // What the chart shows now.
    QString title() const;
    QString x_label() const;
    QString y_label() const;
    AxisRange x_range() const;
    AxisRange y_range() const;
    bool grid_visible() const;
    double grid_opacity() const;
    bool legend_visible() const;
    QString legend_label() const;
    std::optional<LegendPlace> legend_place() const;  // empty while no legend is shown
    std::size_t line_point_count() const;             // samples drawn; 0 while no line is
    QRect plot_area() const;                          // the axes' rectangle, in pixels
    QRect legend_area() const;                        // in pixels; empty while no legend is shown

    // The chart as it is on screen.
    QImage render_image();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wave
