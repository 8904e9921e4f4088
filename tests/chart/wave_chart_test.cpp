// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/wave_chart.h"
#include "tests/chart/chart_gestures.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "chart/chart_fonts.h"
#include "chart/toolkit.h"
#include "engine/clock.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

struct Samples {
    std::vector<double> time;
    std::vector<double> values;
};

// `count` samples of a sine of `frequency` Hz over `duration` seconds, both ends included.
Samples sine(std::size_t count, double frequency, double duration) {
    Samples samples;
    for (std::size_t k = 0; k < count; ++k) {
        const double t = duration * static_cast<double>(k) / static_cast<double>(count - 1);
        samples.time.push_back(t);
        samples.values.push_back(std::sin(2.0 * std::numbers::pi * frequency * t));
    }
    return samples;
}

// `count` samples over one second of `shape(t)`.
template <class Shape>
Samples shaped(std::size_t count, Shape shape) {
    Samples samples;
    for (std::size_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(count - 1);
        samples.time.push_back(t);
        samples.values.push_back(shape(t));
    }
    return samples;
}

int count_pixels(const QImage& image, const QRect& area, auto predicate) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += predicate(image.pixel(x, y));
        }
    }
    return count;
}

bool is_line_blue(QRgb pixel) {
    return (pixel & 0xffffff) == 0x0000ff;
}

const QString start_title = QStringLiteral("重ね合わせ波形 (表示範囲: 0.000～1.000秒)");

class WaveChartTest : public ::testing::Test {
protected:
    void show_at(int width, int height) {
        chart.resize(width, height);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }
    void SetUp() override { show_at(1000, 700); }

    WaveChart chart;
};

TEST(WaveChartSize, IsAFigureOfTenBySevenInchesAt100DpiThatFillsItsGroup) {
    const WaveChart chart;
    EXPECT_EQ(chart.sizeHint(), QSize(1000, 700));
    EXPECT_EQ(chart.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(chart.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

TEST_F(WaveChartTest, StartsAsAnEmptyChart) {
    EXPECT_EQ(chart.snapshot().title.full, QStringLiteral("重ね合わせ波形"));
    EXPECT_EQ(chart.snapshot().x_axis.label, QStringLiteral("時間 (秒)"));
    EXPECT_EQ(chart.snapshot().y_axis.label, QStringLiteral("振幅"));
    EXPECT_TRUE(chart.snapshot().grid.visible);
    EXPECT_NEAR(chart.snapshot().grid.opacity, 0.3, 0.002);
    EXPECT_EQ(chart.snapshot().x_axis.range, (AxisRange{0.0, 1.0}));
    EXPECT_EQ(chart.snapshot().y_axis.range, (AxisRange{-1.0, 1.0}));
    EXPECT_EQ(chart.snapshot().plot.line_point_count, 0u);
    EXPECT_FALSE(chart.snapshot().legend.visible);
    EXPECT_FALSE(chart.snapshot().legend.place.has_value());
    EXPECT_TRUE(chart.snapshot().legend.area.isEmpty());
    const QImage image = chart.render_image();
    EXPECT_EQ(count_pixels(image, image.rect(), is_line_blue), 0);
}

TEST_F(WaveChartTest, DrawsASecondOfA100HzSine) {
    // 44100 samples over one second: the time step is 1/44099.
    const Samples samples = sine(44100, 100.0, 1.0);
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);

    EXPECT_EQ(chart.snapshot().title.full, start_title);
    EXPECT_EQ(chart.snapshot().x_axis.label, QStringLiteral("時間 (秒)"));
    EXPECT_EQ(chart.snapshot().y_axis.label, QStringLiteral("振幅"));
    EXPECT_EQ(chart.snapshot().plot.line_point_count, 44100u);
    EXPECT_EQ(chart.snapshot().x_axis.range, (AxisRange{0.0, 1.0}));
    EXPECT_NEAR(chart.snapshot().y_axis.range.lower, -1.2, 1e-4);
    EXPECT_NEAR(chart.snapshot().y_axis.range.upper, 1.2, 1e-4);
    EXPECT_TRUE(chart.snapshot().grid.visible);
    EXPECT_NEAR(chart.snapshot().grid.opacity, 0.3, 0.002);
    EXPECT_TRUE(chart.snapshot().legend.visible);
    EXPECT_EQ(chart.snapshot().legend.label, QStringLiteral("重ね合わせ波形"));
    EXPECT_TRUE(chart.snapshot().legend.place.has_value());
    EXPECT_TRUE(chart.snapshot().plot.area.contains(chart.snapshot().legend.area));
}

struct WindowCase {
    const char* name;
    double start;
    double end;
    const char* title;
};

class WaveChartWindow : public WaveChartTest, public ::testing::WithParamInterface<WindowCase> {};

INSTANTIATE_TEST_SUITE_P(
    Windows, WaveChartWindow,
    ::testing::Values(WindowCase{"TheWholeSecond", 0.0, 1.0, "重ね合わせ波形 (表示範囲: 0.000～1.000秒)"},
                      WindowCase{"FromAQuarterToAHalf", 0.25, 0.5, "重ね合わせ波形 (表示範囲: 0.250～0.500秒)"},
                      WindowCase{"RoundedToThreeDecimals", 0.1234567, 0.9876543,
                                 "重ね合わせ波形 (表示範囲: 0.123～0.988秒)"},
                      // Just below and just above a half thousandth as exact doubles.
                      WindowCase{"EndsJustBelowAndAboveAHalfThousandth", 1.0005, 2.0005,
                                 "重ね合わせ波形 (表示範囲: 1.000～2.001秒)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WaveChartWindow, TitlesAndBoundsTheWindowExactly) {
    const Samples samples = sine(3001, 5.0, 3.0);
    chart.plot_wave(samples.time, samples.values, GetParam().start, GetParam().end);
    EXPECT_EQ(chart.snapshot().title.full, QString::fromUtf8(GetParam().title));
    EXPECT_EQ(chart.snapshot().x_axis.range, (AxisRange{GetParam().start, GetParam().end}));
}

TEST_F(WaveChartTest, TitleIgnoresTheDefaultLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const Samples samples = sine(3001, 5.0, 3.0);
    chart.plot_wave(samples.time, samples.values, 0.25, 0.5);
    QLocale::setDefault(before);
    EXPECT_EQ(chart.snapshot().title.full, QStringLiteral("重ね合わせ波形 (表示範囲: 0.250～0.500秒)"));
}

TEST_F(WaveChartTest, FlatSumGetsATenthAboveAndBelow) {
    const Samples samples = shaped(1000, [](double) { return 0.5; });
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(chart.snapshot().y_axis.range.lower, 0.4);
    EXPECT_DOUBLE_EQ(chart.snapshot().y_axis.range.upper, 0.6);
    EXPECT_EQ(chart.snapshot().plot.line_point_count, 1000u);
}

TEST_F(WaveChartTest, SamplesAtTheWindowEndsAreDrawn) {
    // The extremes lie outside the window; 1 and 3 lie exactly at its ends.
    const std::vector<double> time{0.0, 0.25, 0.5, 0.75, 1.0};
    const std::vector<double> values{10.0, 1.0, 2.0, 3.0, 20.0};
    chart.plot_wave(time, values, 0.25, 0.75);
    EXPECT_EQ(chart.snapshot().plot.line_point_count, 3u);
    EXPECT_DOUBLE_EQ(chart.snapshot().y_axis.range.lower, 0.8);
    EXPECT_DOUBLE_EQ(chart.snapshot().y_axis.range.upper, 3.2);
    EXPECT_EQ(chart.snapshot().x_axis.range, (AxisRange{0.25, 0.75}));
}

TEST_F(WaveChartTest, OnlyTheWindowsValuesMustBeFinite) {
    const std::vector<double> time{0.0, 0.25, 0.5, 0.75, 1.0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> values{nan, 1.0, 2.0, 3.0, std::numeric_limits<double>::infinity()};
    chart.plot_wave(time, values, 0.2, 0.8);
    EXPECT_EQ(chart.snapshot().plot.line_point_count, 3u);
}

struct LegendCase {
    const char* name;
    double (*shape)(double);
    LegendPlace place;
    bool top;   // the legend's side of the plot area, vertically
    bool left;  // and horizontally
};

class WaveChartLegend : public WaveChartTest, public ::testing::WithParamInterface<LegendCase> {
protected:
    // A chart small enough for the legend to reach below the 10 % margin
    // above and below the line, so the line's shape decides the corner.
    void SetUp() override { show_at(640, 360); }
};

INSTANTIATE_TEST_SUITE_P(
    Shapes, WaveChartLegend,
    ::testing::Values(LegendCase{"Rising", [](double t) { return t; }, LegendPlace::top_left, true, true},
                      LegendCase{"Falling", [](double t) { return -t; }, LegendPlace::top_right, true, false},
                      LegendCase{"Valley", [](double t) { return std::abs(2.0 * t - 1.0); }, LegendPlace::bottom_left,
                                 false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WaveChartLegend, SitsInTheCornerTheLineLeavesFree) {
    const Samples samples = shaped(1001, GetParam().shape);
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);
    ASSERT_TRUE(chart.snapshot().legend.visible);
    EXPECT_EQ(chart.snapshot().legend.place, GetParam().place);

    const QRect plot = chart.snapshot().plot.area;
    const QRect legend = chart.snapshot().legend.area;
    ASSERT_TRUE(plot.contains(legend));
    const int gap = 20;
    if (GetParam().top) {
        EXPECT_LT(legend.top() - plot.top(), gap);
    } else {
        EXPECT_LT(plot.bottom() - legend.bottom(), gap);
    }
    if (GetParam().left) {
        EXPECT_LT(legend.left() - plot.left(), gap);
    } else {
        EXPECT_LT(plot.right() - legend.right(), gap);
    }
}

struct FailureCase {
    const char* name;
    std::vector<double> time;
    std::vector<double> values;
    double start;
    double end;
    const char* description_part;
};

class WaveChartFailure : public WaveChartTest, public ::testing::WithParamInterface<FailureCase> {};

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, WaveChartFailure,
    ::testing::Values(FailureCase{"WindowBetweenTwoSamples",
                                  {0.0, 1.0},
                                  {0.0, 1.0},
                                  0.2,
                                  0.8,
                                  "表示範囲 0.200～0.800 秒にサンプルがありません。"},
                      FailureCase{"EmptyResult", {}, {}, 0.0, 1.0, "表示範囲 0.000～1.000 秒にサンプルがありません。"},
                      FailureCase{"NaN", {0.0, 0.5, 1.0}, {0.0, nan, 1.0}, 0.0, 1.0, "有限"},
                      FailureCase{"PlusInfinity", {0.0, 0.5, 1.0}, {0.0, inf, 1.0}, 0.0, 1.0, "有限"},
                      FailureCase{"MinusInfinity", {0.0, 0.5, 1.0}, {-inf, 0.0, 1.0}, 0.0, 1.0, "有限"},
                      FailureCase{"SpreadOverflows", {0.0, 1.0}, {-1e308, 1e308}, 0.0, 1.0, "有限"},
                      FailureCase{"MismatchedLengths", {0.0, 0.5, 1.0}, {0.0, 1.0}, 0.0, 1.0, "長さ"},
                      // ±0.1 vanishes in rounding next to 1e17: the y range would be one point.
                      FailureCase{"FlatFarFromZero", {0.0, 1.0}, {1e17, 1e17}, 0.0, 1.0, "表示できません"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WaveChartFailure, ReportsAndShowsTheEmptyChartUnderTheNewTitle) {
    // The empty chart as it starts, for its tick labels.
    WaveChart empty;
    empty.resize(chart.size());
    empty.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));

    // A drawn line first, so that a stale one would show.
    const Samples drawn = sine(44100, 100.0, 1.0);
    chart.plot_wave(drawn.time, drawn.values, 0.0, 1.0);
    ASSERT_GT(chart.snapshot().plot.line_point_count, 0u);

    const FailureCase& c = GetParam();
    const std::optional<std::string> failure = chart.plot_wave(c.time, c.values, c.start, c.end);
    ASSERT_TRUE(failure.has_value()) << "no failure reported";
    EXPECT_NE(failure->find(c.description_part), std::string::npos) << *failure;
    // The window's title, as the failed drawing named it.
    const QString title = c.start == 0.2 ? QStringLiteral("重ね合わせ波形 (表示範囲: 0.200～0.800秒)")
                                         : QStringLiteral("重ね合わせ波形 (表示範囲: 0.000～1.000秒)");
    EXPECT_EQ(chart.snapshot().title.full, title);
    EXPECT_EQ(chart.snapshot().x_axis.label, QStringLiteral("時間 (秒)"));
    EXPECT_EQ(chart.snapshot().y_axis.label, QStringLiteral("振幅"));
    EXPECT_EQ(chart.snapshot().plot.line_point_count, 0u);
    EXPECT_FALSE(chart.snapshot().legend.visible);
    EXPECT_FALSE(chart.snapshot().legend.place.has_value());
    EXPECT_TRUE(chart.snapshot().grid.visible);
    EXPECT_NEAR(chart.snapshot().grid.opacity, 0.3, 0.002);
    EXPECT_EQ(chart.snapshot().x_axis.range, (AxisRange{0.0, 1.0}));
    EXPECT_EQ(chart.snapshot().y_axis.range, (AxisRange{-1.0, 1.0}));
    EXPECT_EQ(chart.snapshot().x_axis.tick_labels, empty.snapshot().x_axis.tick_labels);
    EXPECT_EQ(chart.snapshot().y_axis.tick_labels, empty.snapshot().y_axis.tick_labels);
    EXPECT_EQ(chart.snapshot().y_axis.tick_labels.front(), QStringLiteral("-1"));
    EXPECT_EQ(chart.snapshot().y_axis.tick_labels.back(), QStringLiteral("1"));
    const QImage image = chart.render_image();
    EXPECT_EQ(count_pixels(image, image.rect(), is_line_blue), 0);
}

TEST_F(WaveChartTest, DrawsAFailedWindowsSuccessorNormally) {
    const std::vector<double> two_samples{0.0, 1.0};
    EXPECT_TRUE(chart.plot_wave(two_samples, two_samples, 0.2, 0.8).has_value());
    const Samples samples = sine(44100, 100.0, 1.0);
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);
    EXPECT_EQ(chart.snapshot().title.full, start_title);
    EXPECT_EQ(chart.snapshot().plot.line_point_count, 44100u);
    EXPECT_TRUE(chart.snapshot().legend.visible);
    EXPECT_TRUE(chart.snapshot().grid.visible);
}

TEST_F(WaveChartTest, SingleSamplePeakOfAMillionIsDrawn) {
    // A flat line with one sample of 5 in the middle: drawing may thin the
    // line, but not lose the peak.
    Samples samples = shaped(1'000'000, [](double) { return 0.0; });
    samples.values[500'001] = 5.0;
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);
    EXPECT_EQ(chart.snapshot().plot.line_point_count, 1'000'000u);
    EXPECT_DOUBLE_EQ(chart.snapshot().y_axis.range.lower, -0.5);
    EXPECT_DOUBLE_EQ(chart.snapshot().y_axis.range.upper, 5.5);

    // The peak's row lies a twelfth of the plot's height below its top.
    const QImage image = chart.render_image();
    const QRect plot = chart.snapshot().plot.area;
    const int peak_row = plot.top() + plot.height() / 12;
    const auto bluish = [](QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 160; };
    const QRect middle_column(plot.left() + plot.width() / 2 - 3, peak_row - 2, 7, 5);
    EXPECT_GT(count_pixels(image, middle_column, bluish), 0);
    // Nothing else rises that high.
    const QRect left_part(plot.left() + plot.width() / 4, peak_row - 2, plot.width() / 5, 5);
    EXPECT_EQ(count_pixels(image, left_part, bluish), 0);
}

TEST_F(WaveChartTest, RenderedImageShowsTheBlueLineAndTheJapaneseTitle) {
    const Samples samples = sine(44100, 100.0, 1.0);
    chart.plot_wave(samples.time, samples.values, 0.0, 0.05);
    const QImage image = chart.render_image();
    ASSERT_EQ(image.size(), QSize(1000, 700));

    // The antialiased line is pure #0000FF where it covers a pixel fully, and
    // a lighter blue elsewhere along its whole length.
    const QRect plot = chart.snapshot().plot.area;
    EXPECT_GT(count_pixels(image, plot, is_line_blue), 20);
    const auto bluish = [](QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 120 && qGreen(pixel) < 120; };
    EXPECT_GT(count_pixels(image, plot, bluish), 1500);
    EXPECT_EQ(count_pixels(image, QRect(0, 0, image.width(), plot.top()), bluish), 0);

    // The title is the only thing above the plot area.
    const QRect title_band(0, 0, image.width(), plot.top());
    const auto dark = [](QRgb pixel) { return qGray(pixel) < 100; };
    EXPECT_GT(count_pixels(image, title_band, dark), 300);
}

// ---------------------------------------------------------------------------
// Exploring, copying and saving, as a user does it with mouse and keyboard.

// The ramp's diagonal is antialiased: few of its pixels are pure blue.
bool is_bluish(QRgb pixel) {
    return qBlue(pixel) > 200 && qRed(pixel) < 120 && qGreen(pixel) < 120;
}

// A name typed into the save dialog, the filter chosen there, and the file
// and format that must result.
struct SaveCase {
    QString name;
    QString filter;
    QString saved_as;
    QByteArray starts_with;
};

class WaveChartInteraction : public WaveChartTest {
protected:
    void SetUp() override {
        WaveChartTest::SetUp();
        ChartServices services;
        services.copy_image = [this](const QImage& image) { copied_.push_back(image); };
        services.ask_save_path = [this](QWidget*, const QString& proposed, const QString& filters, QString* selected) {
            proposed_paths_.push_back(proposed);
            offered_filters_ = filters;
            *selected = next_filter_;
            return next_path_;
        };
        services.show_message = [this](QWidget*, const UserMessage& message) { messages_.push_back(message); };
        chart.set_services(services);
        // A ramp: the values in view are the times in view, so the value
        // axis' range tells which samples are in view.
        chart.plot_wave(ramp_.time, ramp_.values, 0.0, 1.0);
    }

    // The plot itself, the widget under the plot area's centre.
    QWidget* plot() { return chart.childAt(chart.snapshot().plot.area.center()); }

    void wheel(int steps) {
        const QPointF at = plot()->mapFrom(&chart, chart.snapshot().plot.area.center());
        QWheelEvent event(at, plot()->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot(), &event);
    }

    // The chart's context menu, once something has opened it.
    static QMenu* open_menu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

    static QStringList entries(const QMenu* menu) {
        QStringList texts;
        for (const QAction* action : menu->actions()) texts.append(action->text());
        return texts;
    }

    // The chart's own entries, in their order: the view switch where this
    // build draws spectra.
    static QStringList own_entries() {
        QStringList texts{QStringLiteral("画像をコピー"), QStringLiteral("画像を保存...")};
        if (WaveChart::has_spectrum_view()) texts.append(QStringLiteral("スペクトル表示"));
        return texts;
    }

    // A right-click on the plot: the request a window system makes of it.
    void right_click(QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, plot()->mapToGlobal(at));
        QApplication::sendEvent(plot(), &event);
    }

    // Chooses the entry `text` of the menu a right-click opens, by clicking it.
    void choose(const QString& text) {
        right_click(plot()->rect().center());
        QMenu* menu = open_menu();
        ASSERT_NE(menu, nullptr) << "no menu opened";
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                EXPECT_EQ(open_menu(), nullptr) << "the menu stayed open";
                return;
            }
        }
        ADD_FAILURE() << "no menu entry " << text.toStdString();
    }

    // Saves through the menu, the dialog answered with the case's name (in
    // the test's folder) and filter; the first bytes of the file that must
    // result.
    QByteArray save_through_dialog(const SaveCase& c) {
        next_path_ = QString::fromStdString(test_support::utf8_of(folder_.path())) + "/" + c.name;
        next_filter_ = c.filter;
        choose(QStringLiteral("画像を保存..."));
        const std::string bytes = test_support::read_file(folder_.path() / c.saved_as.toStdU16String());
        return QByteArray::fromStdString(bytes).left(c.starts_with.size());
    }

    const Samples ramp_ = shaped(10'001, [](double t) { return t; });
    std::vector<QImage> copied_;
    std::vector<UserMessage> messages_;
    std::vector<QString> proposed_paths_;
    QString offered_filters_;
    QString next_path_;
    QString next_filter_;
    test_support::TempFolder folder_;
};

TEST_F(WaveChartInteraction, WheelZoomsTheTimeAxisAndDoubleClickRestoresTheWindow) {
    const AxisRange drawn_y = chart.snapshot().y_axis.range;
    wheel(2);
    const AxisRange zoomed = chart.snapshot().x_axis.range;
    EXPECT_GT(zoomed.lower, 0.0);
    EXPECT_LT(zoomed.upper, 1.0);
    EXPECT_LT(zoomed.upper - zoomed.lower, 0.8);
    // The value axis follows the samples in view, a tenth of their spread free.
    const double spread = zoomed.upper - zoomed.lower;
    EXPECT_NEAR(chart.snapshot().y_axis.range.lower, zoomed.lower - 0.1 * spread, 2e-4);
    EXPECT_NEAR(chart.snapshot().y_axis.range.upper, zoomed.upper + 0.1 * spread, 2e-4);
    EXPECT_LT(chart.snapshot().plot.line_point_count, ramp_.time.size());
    EXPECT_EQ(chart.snapshot().title.full, start_title) << "zooming never changes the title";

    // Zooming out stops at the samples' ends.
    wheel(-20);
    EXPECT_EQ(chart.snapshot().x_axis.range, (AxisRange{0.0, 1.0}));

    wheel(3);
    QTest::mouseDClick(plot(), Qt::LeftButton, Qt::NoModifier, plot()->rect().center());
    EXPECT_EQ(chart.snapshot().x_axis.range, (AxisRange{0.0, 1.0}));
    EXPECT_EQ(chart.snapshot().y_axis.range, drawn_y);
    EXPECT_EQ(chart.snapshot().plot.line_point_count, ramp_.time.size());
    EXPECT_EQ(chart.snapshot().title.full, start_title);
}

TEST_F(WaveChartInteraction, DragPansAlongTheTimeAxisWithinTheSamples) {
    wheel(4);
    const AxisRange before = chart.snapshot().x_axis.range;
    test_support::drag_left(plot(), 100);
    const AxisRange after = chart.snapshot().x_axis.range;
    // Dragged to the left: later times come into view, the width stays.
    EXPECT_GT(after.lower, before.lower);
    EXPECT_NEAR(after.upper - after.lower, before.upper - before.lower, 1e-12);

    // Far past the last sample: the view stops there.
    for (int i = 0; i < 20; ++i) test_support::drag_left(plot(), 400);
    EXPECT_DOUBLE_EQ(chart.snapshot().x_axis.range.upper, 1.0);
    EXPECT_NEAR(chart.snapshot().x_axis.range.upper - chart.snapshot().x_axis.range.lower, before.upper - before.lower,
                1e-9);
}

// What a screen reader reads of the chart's plot: its role, name and description.
struct Spoken {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
};

Spoken spoken(QWidget* widget) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
    if (read == nullptr) return {};
    return {read->role(), read->text(QAccessible::Name), read->text(QAccessible::Description)};
}

const QString ramp_described =
    QStringLiteral("重ね合わせ波形の折れ線グラフ。表示範囲 0.000～1.000秒、10001 点。値 0～1。");

TEST_F(WaveChartInteraction, KeysZoomAndMoveAsTheWheelAndTheDragDo) {
    QWidget* const plot_widget = plot();
    const AxisRange drawn_y = chart.snapshot().y_axis.range;
    // '+' narrows the view around its centre by the wheel's step, and the
    // value axis follows the samples in view.
    QTest::keyClick(plot_widget, Qt::Key_Plus);
    AxisRange shown = chart.snapshot().x_axis.range;
    EXPECT_NEAR(shown.lower, 0.075, 1e-12);
    EXPECT_NEAR(shown.upper, 0.925, 1e-12);
    EXPECT_NEAR(chart.snapshot().y_axis.range.lower, 0.075 - 0.1 * 0.85, 2e-4);
    wheel(1);
    EXPECT_NEAR(chart.snapshot().x_axis.range.upper - chart.snapshot().x_axis.range.lower, 0.85 * 0.85, 1e-9)
        << "a key and a notch of the wheel zoom by different steps";
    QTest::keyClick(plot_widget, Qt::Key_Minus);
    EXPECT_NEAR(chart.snapshot().x_axis.range.upper - chart.snapshot().x_axis.range.lower, 0.85, 1e-9);
    // Zooming out stops at the samples' ends, as the wheel does.
    for (int k = 0; k < 5; ++k) QTest::keyClick(plot_widget, Qt::Key_Minus);
    EXPECT_EQ(chart.snapshot().x_axis.range, (AxisRange{0.0, 1.0}));

    // The arrows move the view by a tenth of its width, within the samples.
    for (int k = 0; k < 4; ++k) QTest::keyClick(plot_widget, Qt::Key_Plus, Qt::KeypadModifier);
    shown = chart.snapshot().x_axis.range;
    const double width = shown.upper - shown.lower;
    QTest::keyClick(plot_widget, Qt::Key_Right);
    EXPECT_NEAR(chart.snapshot().x_axis.range.lower, shown.lower + width / 10, 1e-12);
    EXPECT_NEAR(chart.snapshot().x_axis.range.upper - chart.snapshot().x_axis.range.lower, width, 1e-12);
    for (int k = 0; k < 30; ++k) QTest::keyClick(plot_widget, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(chart.snapshot().x_axis.range.upper, 1.0);
    for (int k = 0; k < 30; ++k) QTest::keyClick(plot_widget, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(chart.snapshot().x_axis.range.lower, 0.0);
    EXPECT_NEAR(chart.snapshot().x_axis.range.upper, width, 1e-9);

    // With Ctrl or Alt they are other keys' business.
    shown = chart.snapshot().x_axis.range;
    QTest::keyClick(plot_widget, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(plot_widget, Qt::Key_Minus, Qt::AltModifier);
    QTest::keyClick(plot_widget, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(chart.snapshot().x_axis.range, shown);

    // 0 and Home go back to the display window as drawn.
    for (const Qt::Key back : {Qt::Key_0, Qt::Key_Home}) {
        QTest::keyClick(plot_widget, Qt::Key_Plus);
        QTest::keyClick(plot_widget, back);
        EXPECT_EQ(chart.snapshot().x_axis.range, (AxisRange{0.0, 1.0}));
        EXPECT_EQ(chart.snapshot().y_axis.range, drawn_y);
        EXPECT_EQ(spoken(plot_widget).description, ramp_described);
    }
    EXPECT_EQ(chart.snapshot().title.full, start_title) << "the keys never change the title";
}

TEST_F(WaveChartInteraction, ScreenReadersHearTheTitleAndWhatIsDrawn) {
    WaveChart fresh;
    const Spoken empty = spoken(fresh.findChild<QWidget*>());
    EXPECT_EQ(empty.role, QAccessible::Chart);
    EXPECT_EQ(empty.name, QStringLiteral("重ね合わせ波形"));
    EXPECT_EQ(empty.description, QStringLiteral("重ね合わせ波形の折れ線グラフ。まだ何も描かれていません。"));
    EXPECT_TRUE(fresh.findChild<QWidget*>()->focusPolicy() & Qt::TabFocus) << "Tab never reaches the chart";

    QWidget* const plot_widget = plot();
    EXPECT_EQ(spoken(plot_widget).name, start_title);
    EXPECT_EQ(spoken(plot_widget).description, ramp_described);
    // A zoomed or moved view says what part is in view: eleven samples,
    // 0.1 s apart, none near the ends of the view.
    const Samples coarse = shaped(11, [](double t) { return t; });
    ASSERT_FALSE(chart.plot_wave(coarse.time, coarse.values, 0.0, 1.0).has_value());
    QTest::keyClick(plot_widget, Qt::Key_Plus);
    EXPECT_EQ(
        spoken(plot_widget).description,
        QStringLiteral(
            "重ね合わせ波形の折れ線グラフ。表示範囲 0.000～1.000秒、0.075～0.925秒を表示中、9 点。値 0.1～0.9。"));
    QTest::keyClick(plot_widget, Qt::Key_Home);
    EXPECT_EQ(spoken(plot_widget).description,
              QStringLiteral("重ね合わせ波形の折れ線グラフ。表示範囲 0.000～1.000秒、11 点。値 0～1。"));

    // The rows that make the sum, as the form names them.
    const std::vector<SineComponent> rows{{0, 1.0, 100.0, 0.0, 0.0, 0.0}, {2, 0.5, 300.0, 0.0, 0.0, -0.25}};
    const Samples flat = shaped(101, [](double) { return 0.5; });
    ASSERT_FALSE(chart.plot_wave(flat.time, flat.values, 0.25, 0.5, rows).has_value());
    EXPECT_EQ(spoken(plot_widget).name, QStringLiteral("重ね合わせ波形 (表示範囲: 0.250～0.500秒)"));
    EXPECT_EQ(spoken(plot_widget).description,
              QStringLiteral("重ね合わせ波形の折れ線グラフ。表示範囲 0.250～0.500秒、26 点。値はすべて 0.5。"
                             "正弦波1 (100 Hz、振幅 1)、正弦波3 (300 Hz、振幅 0.5、オフセット -0.25) の和。"));

    // A window that cannot be drawn: why, under its title.
    const Samples two = shaped(2, [](double t) { return t; });
    const std::optional<std::string> failure = chart.plot_wave(two.time, two.values, 0.2, 0.8);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(spoken(plot_widget).name, QStringLiteral("重ね合わせ波形 (表示範囲: 0.200～0.800秒)"));
    EXPECT_EQ(spoken(plot_widget).description,
              QStringLiteral("重ね合わせ波形の折れ線グラフ。表示範囲 0.200～0.800秒は描けません: ") +
                  QString::fromStdString(*failure));
}

TEST_F(WaveChartInteraction, CopyGivesThePictureAsOnScreen) {
    choose(QStringLiteral("画像をコピー"));
    ASSERT_EQ(copied_.size(), 1u);
    EXPECT_EQ(copied_[0].size(), chart.size() * chart.devicePixelRatio());
    EXPECT_GT(count_pixels(copied_[0], copied_[0].rect(), is_bluish), 300);

    // Ctrl+C with the chart in focus does the same.
    QTest::keyClick(plot(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copied_.size(), 2u);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(WaveChartInteraction, SavesPngSvgAndPdfAtTheOnScreenSize) {
    if (!image_format_available(ImageFormat::svg)) GTEST_SKIP() << "this build draws no SVG (tested below)";
    const SaveCase cases[] = {
        {"chart.png", "PNG 画像 (*.png)", "chart.png", "\x89PNG"},
        {"chart", "PNG 画像 (*.png)", "chart.png", "\x89PNG"},
        {"vector", "SVG 画像 (*.svg)", "vector.svg", "<?xml"},
        {"printed.pdf", "PNG 画像 (*.png)", "printed.pdf", "%PDF"},
        {"波形図①", "PDF 文書 (*.pdf)", "波形図①.pdf", "%PDF"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(save_through_dialog(c), c.starts_with);
        EXPECT_TRUE(offered_filters_.contains("*.png") && offered_filters_.contains("*.svg"));
    }
    const QImage png(QString::fromStdString(test_support::utf8_of(folder_.path() / "chart.png")));
    EXPECT_EQ(png.size(), plot()->size());
    EXPECT_GT(count_pixels(png, png.rect(), is_bluish), 300);
    const std::string svg = test_support::read_file(folder_.path() / "vector.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(test_support::folder_entries(folder_.path()).size(), 4u) << "no temporary file may stay";
}

// A build without Qt's SVG module (the Windows one) offers PNG and PDF, and
// a name ending in .svg is refused with a message, leaving nothing behind.
TEST_F(WaveChartInteraction, WithoutSvgSavesPngAndPdfAndRefusesSvg) {
    if (image_format_available(ImageFormat::svg)) GTEST_SKIP() << "this build draws SVG (tested above)";
    const SaveCase cases[] = {
        {"chart", "PNG 画像 (*.png)", "chart.png", "\x89PNG"},
        {"printed", "PDF 文書 (*.pdf)", "printed.pdf", "%PDF"},
        {"波形図①.png", "PDF 文書 (*.pdf)", "波形図①.png", "\x89PNG"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(save_through_dialog(c), c.starts_with);
        EXPECT_EQ(offered_filters_, QStringLiteral("PNG 画像 (*.png);;PDF 文書 (*.pdf)"));
    }
    EXPECT_TRUE(messages_.empty());

    next_path_ = QString::fromStdString(test_support::utf8_of(folder_.path())) + "/vector.svg";
    next_filter_ = "PNG 画像 (*.png)";
    choose(QStringLiteral("画像を保存..."));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].kind, MessageKind::error);
    EXPECT_EQ(messages_[0].text,
              "画像保存中にエラーが発生しました: ファイル「vector.svg」を書き出せません "
              "(このプログラムはSVG形式で保存できません。PNGかPDFで保存してください)。");
    EXPECT_EQ(test_support::folder_entries(folder_.path()).size(), 3u) << "nothing may be left of the SVG";
}

TEST_F(WaveChartInteraction, FailedSaveIsReportedAndLeavesNothing) {
    next_path_ = QString::fromStdString(test_support::utf8_of(folder_.path() / "missing" / "chart.png"));
    next_filter_ = "PNG 画像 (*.png)";
    choose(QStringLiteral("画像を保存..."));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].kind, MessageKind::error);
    EXPECT_EQ(messages_[0].title, "エラー");
    EXPECT_EQ(messages_[0].text.rfind("画像保存中にエラーが発生しました: ファイル「chart.png」を作成できません (", 0),
              0u)
        << messages_[0].text;
    EXPECT_TRUE(test_support::folder_entries(folder_.path()).empty());

    // Cancelling the dialog saves nothing and says nothing.
    messages_.clear();
    next_path_.clear();
    choose(QStringLiteral("画像を保存..."));
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(test_support::folder_entries(folder_.path()).empty());
}

// The moment in a file name, as the CSV's name writes it: 20250102_030405.
std::string stamp_of(const LocalDateTime& when) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", when.year, when.month, when.day, when.hour,
                  when.minute, when.second);
    return text;
}

QString canonical_folder_of(const QString& path) {
    return QDir(QFileInfo(path).absolutePath()).canonicalPath();
}

TEST_F(WaveChartInteraction, SaveOffersTheCsvNameAsAPngInTheFolderLastSavedTo) {
    // Declared after the folder, the guard restores the working folder before the folder is removed.
    const test_support::TempFolder working_folder;
    const test_support::WorkingDirectoryGuard working_directory;
    std::filesystem::current_path(working_folder.path());
    const QString working = QDir(QString::fromStdString(test_support::utf8_of(working_folder.path()))).canonicalPath();
    const QString saved_to = QDir(QString::fromStdString(test_support::utf8_of(folder_.path()))).canonicalPath();

    // Cancelled: the working folder, and the CSV's name for the moment the dialog opened.
    const std::string before = stamp_of(local_now());
    next_path_.clear();
    choose(QStringLiteral("画像を保存..."));
    const std::string after = stamp_of(local_now());
    ASSERT_EQ(proposed_paths_.size(), 1u);
    EXPECT_EQ(canonical_folder_of(proposed_paths_[0]).toStdString(), working.toStdString());
    const std::string name = QFileInfo(proposed_paths_[0]).fileName().toStdString();
    ASSERT_EQ(name.size(), std::string("wave_data_YYYYMMDD_HHMMSS.png").size()) << name;
    EXPECT_EQ(name.substr(0, 10), "wave_data_");
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
    const std::string stamp = name.substr(10, 15);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    // Saved into another folder: that folder is offered from then on, but
    // not one where the save failed.
    save_through_dialog({"chart.png", "PNG 画像 (*.png)", "chart.png", "\x89PNG"});
    ASSERT_TRUE(messages_.empty());
    next_path_ = QString::fromStdString(test_support::utf8_of(working_folder.path() / "missing" / "chart.png"));
    choose(QStringLiteral("画像を保存..."));
    EXPECT_EQ(messages_.size(), 1u);
    next_path_.clear();
    choose(QStringLiteral("画像を保存..."));
    ASSERT_EQ(proposed_paths_.size(), 4u);
    EXPECT_EQ(canonical_folder_of(proposed_paths_[1]).toStdString(), working.toStdString());
    EXPECT_EQ(canonical_folder_of(proposed_paths_[2]).toStdString(), saved_to.toStdString());
    EXPECT_EQ(canonical_folder_of(proposed_paths_[3]).toStdString(), saved_to.toStdString());
    EXPECT_TRUE(QFileInfo(proposed_paths_[3]).fileName().startsWith(QStringLiteral("wave_data_")));
}

// 画像を保存... chosen in the menu with real input, the dialog answered the
// way a user may answer it. The dialog's modal loop delivers the deletions
// posted before it while the menu is still handling the click or key that
// chose the entry: a menu deleted on closing was freed under its own click.
struct MenuSave {
    const char* name;
    bool by_keys;  // Down to the entry and Return; else a click on it
    bool saved;    // the dialog answered with a name; else cancelled
};

class WaveChartMenuSave : public WaveChartInteraction, public ::testing::WithParamInterface<MenuSave> {};

INSTANTIATE_TEST_SUITE_P(Answers, WaveChartMenuSave,
                         ::testing::Values(MenuSave{"ClickThenSave", false, true},
                                           MenuSave{"ClickThenCancel", false, false},
                                           MenuSave{"KeysThenSave", true, true},
                                           MenuSave{"KeysThenCancel", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WaveChartMenuSave, TheMenuOutlivesTheDialogsDeferredDeletions) {
    const MenuSave& c = GetParam();
    const QString path = QString::fromStdString(test_support::utf8_of(folder_.path() / "chart.png"));
    int asked = 0;
    ChartServices services;
    services.copy_image = [this](const QImage& image) { copied_.push_back(image); };
    services.ask_save_path = [&](QWidget*, const QString&, const QString&, QString* selected) {
        ++asked;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        *selected = QStringLiteral("PNG 画像 (*.png)");
        return c.saved ? path : QString();
    };
    services.show_message = [this](QWidget*, const UserMessage& message) { messages_.push_back(message); };
    chart.set_services(services);

    right_click(plot()->rect().center());
    const QPointer<QMenu> menu = open_menu();
    ASSERT_FALSE(menu.isNull()) << "no menu opened";
    QAction* save = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("画像を保存...")) save = action;
    }
    ASSERT_NE(save, nullptr);
    if (c.by_keys) {
        for (qsizetype i = 0; i < menu->actions().size() && menu->activeAction() != save; ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        ASSERT_EQ(menu->activeAction(), save);
        QTest::keyClick(menu, Qt::Key_Return);
    } else {
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(save).center());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(std::filesystem::exists(folder_.path() / "chart.png"), c.saved);
    ASSERT_FALSE(menu.isNull()) << "the menu was deleted while it handled the entry's click";
    EXPECT_FALSE(menu->isVisible());

    // The menu opens again and still does what it offers.
    choose(QStringLiteral("画像をコピー"));
    EXPECT_EQ(copied_.size(), 1u);
}

// The record Qt's file dialogs keep for every Qt program of the user: on
// Windows, every key and value under <software>\QtProject, a group as its
// path with a "/" at the end.
using DialogRecord = std::map<std::string, std::string>;

void read_record_group(QSettings& settings, const std::string& prefix, DialogRecord& record) {
    for (const QString& key : settings.childKeys()) {
        const QVariant value = settings.value(key);
        const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QChar(0x1f))
                             : value.typeId() == QMetaType::QByteArray
                                 ? QString::fromLatin1(value.toByteArray().toHex())
                                 : value.toString();
        record[prefix + key.toStdString()] = std::string(value.typeName()) + ": " + text.toStdString();
    }
    for (const QString& group : settings.childGroups()) {
        const std::string path = prefix + group.toStdString() + "/";
        record[path] = "";
        settings.beginGroup(group);
        read_record_group(settings, path, record);
        settings.endGroup();
    }
}

DialogRecord read_dialog_record(const QString& software_key) {
    QSettings software(software_key, QSettings::NativeFormat);
    DialogRecord record;
    if (!software.childGroups().contains(QStringLiteral("QtProject"))) return record;
    record["QtProject/"] = "";
    software.beginGroup(QStringLiteral("QtProject"));
    read_record_group(software, "QtProject/", record);
    return record;
}

// Test programs that open a real file dialog change the user's record, and
// CTest runs two programs at once.
class DialogRecordLock {
public:
    DialogRecordLock() : lock_(QDir::temp().filePath(QStringLiteral("quillane-tests-file-dialog-record.lock"))) {
        lock_.setStaleLockTime(0);
        lock_.lock();
    }

private:
    QLockFile lock_;
};

// A registry key of the test's own, in place of HKEY_CURRENT_USER\Software.
class TestSoftwareKey {
public:
    TestSoftwareKey() : name_(QStringLiteral("Quillane tests %1").arg(std::random_device()())) {
        QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\") + name_, QSettings::NativeFormat)
            .setValue(QStringLiteral("made by a test"), 1);
    }
    ~TestSoftwareKey() {
        QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat).remove(name_);
    }
    TestSoftwareKey(const TestSoftwareKey&) = delete;
    TestSoftwareKey& operator=(const TestSoftwareKey&) = delete;

    QString path() const { return QStringLiteral("HKEY_CURRENT_USER\\Software\\") + name_; }

private:
    QString name_;
};

struct RecordCase {
    const char* name;
    // Values under QtProject before the dialog, by their paths there.
    std::vector<std::pair<QString, QVariant>> values;
    // Keys under QtProject that hold nothing, by their paths ("" is QtProject itself).
    std::vector<QString> empty_keys;
};

void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

class FileDialogRecord : public ::testing::TestWithParam<RecordCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, FileDialogRecord,
    ::testing::Values(RecordCase{"NothingThere", {}, {}}, RecordCase{"AnEmptyKeyOfQt", {}, {QString()}},
                      RecordCase{"OtherSettingsOfQt", {{"OrganizationDefaults/Qt/customColors/0", 4278190080U}}, {}},
                      RecordCase{"AnotherProgramsSettings", {{"Another program/size", 3}}, {"Another program/empty"}},
                      RecordCase{"TheDialogsEarlierRecord",
                                 {{"OrganizationDefaults/FileDialog/lastVisited", "file:///C:/earlier"},
                                  {"OrganizationDefaults/FileDialog/history",
                                   QStringList{"file:///C:/earlier", "file:///C:/before"}},
                                  {"OrganizationDefaults/FileDialog/viewMode", "List"},
                                  {"OrganizationDefaults/FileDialog/qtVersion", "6.4.2"}},
                                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What Qt's dialog writes when it goes (with the widgets' side bar too) is
// taken away again, and whatever was there stays as it was.
TEST_P(FileDialogRecord, IsAsItWasFoundOnceTheDialogHasGone) {
#if !defined(_WIN32)
    GTEST_SKIP() << "the record is kept as it is found on Windows only, where it is the registry's";
#endif
    const RecordCase& c = GetParam();
    const TestSoftwareKey software;
    const QString organisation = software.path() + QStringLiteral("\\QtProject");
    for (const QString& key : c.empty_keys) {
        // Settings opened at a key make it.
        QSettings(key.isEmpty() ? organisation : organisation + "\\" + QString(key).replace('/', '\\'),
                  QSettings::NativeFormat)
            .childKeys();
    }
    for (const auto& [key, value] : c.values) QSettings(organisation, QSettings::NativeFormat).setValue(key, value);
    const DialogRecord before = read_dialog_record(software.path());
    for (const QString& key : c.empty_keys) {
        ASSERT_EQ(before.count("QtProject/" + (key.isEmpty() ? std::string() : key.toStdString() + "/")), 1u)
            << "no empty key " << key.toStdString() << " to start from";
    }
    {
        const FileDialogRecordKept kept(software.path());
        QSettings dialogs(organisation + QStringLiteral("\\OrganizationDefaults"), QSettings::NativeFormat);
        dialogs.setValue("FileDialog/lastVisited", "file:///C:/chosen");
        dialogs.setValue("FileDialog/history", QStringList{"file:///C:/earlier", "file:///C:/chosen"});
        dialogs.setValue("FileDialog/viewMode", "Detail");
        dialogs.setValue("FileDialog/qtVersion", "6.4.2");
        dialogs.setValue("FileDialog/sidebarWidth", 48);
        dialogs.setValue("FileDialog/treeViewHeader", QByteArray("\0\1header", 8));
    }
    EXPECT_EQ(read_dialog_record(software.path()), before);
}

// Qt's own dialog writes where the record is looked for, and what it wrote
// is gone once the record's keeper has gone.
TEST(FileDialogRecordOfQt, IsAsItWasFoundOnceTheDialogHasGone) {
#if !defined(_WIN32)
    GTEST_SKIP() << "the record is kept as it is found on Windows only, where it is the registry's";
#endif
    const DialogRecordLock lock;
    const QString software = QStringLiteral("HKEY_CURRENT_USER\\Software");
    const test_support::TempFolder visited;
    const DialogRecord before = read_dialog_record(software);
    {
        const FileDialogRecordKept kept;
        {
            QFileDialog dialog;
            dialog.setDirectory(QString::fromStdString(test_support::utf8_of(visited.path())));
        }
        const DialogRecord written = read_dialog_record(software);
        const auto last = written.find("QtProject/OrganizationDefaults/FileDialog/lastVisited");
        ASSERT_NE(last, written.end()) << "Qt's dialog wrote no record where it is looked for";
        const std::string url = last->second.substr(last->second.find(": ") + 2);
        std::error_code error;
        EXPECT_TRUE(std::filesystem::equivalent(QUrl(QString::fromStdString(url)).toLocalFile().toStdU16String(),
                                                visited.path(), error))
            << url;
    }
    EXPECT_EQ(read_dialog_record(software), before);
}

// The save dialog itself: it starts at the name it is given, and choosing
// another format gives the name that format's suffix.
TEST(ImageSaveDialog, StartsAtTheProposedNameAndTheChosenFilterSetsTheSuffix) {
    const DialogRecordLock lock;
    const test_support::TempFolder folder;
    const QString dir = QString::fromStdString(test_support::utf8_of(folder.path()));
    QString shown_name;
    QString name_after_filter;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<QFileDialog*>(window); candidate != nullptr && candidate->isVisible()) {
                dialog = candidate;
            }
        }
        ASSERT_NE(dialog, nullptr) << "no file dialog opened";
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (name == nullptr || types == nullptr) {
            dialog->reject();
            FAIL() << "the dialog has no name field or no list of formats";
        }
        shown_name = name->text();
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        name_after_filter = name->text();
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return);
        // A dialog that took no name stays open; closed, the checks below say why.
        if (dialog->isVisible()) dialog->reject();
    });
    QString selected;
    const QString path =
        ChartServices::standard().ask_save_path(nullptr, dir + "/wave_data_20250102_030405.png",
                                                QStringLiteral("PNG 画像 (*.png);;PDF 文書 (*.pdf)"), &selected);
    EXPECT_EQ(shown_name.toStdString(), "wave_data_20250102_030405.png");
    EXPECT_EQ(name_after_filter.toStdString(), "wave_data_20250102_030405.pdf");
    EXPECT_EQ(QFileInfo(path).fileName().toStdString(), "wave_data_20250102_030405.pdf");
    EXPECT_EQ(canonical_folder_of(path).toStdString(), QDir(dir).canonicalPath().toStdString());
    EXPECT_EQ(selected.toStdString(), "PDF 文書 (*.pdf)");
}

struct TickCase {
    const char* name;
    double start;
    double end;
    QString last_label;
};

class WaveChartTicks : public WaveChartTest, public ::testing::WithParamInterface<TickCase> {};

INSTANTIATE_TEST_SUITE_P(Windows, WaveChartTicks,
                         ::testing::Values(TickCase{"ThreeTenths", 0.0, 0.3, "0.3"},
                                           TickCase{"FiveHundredths", 0.0, 0.05, "0.05"},
                                           TickCase{"FiveThousandths", 0.0, 0.005, "0.005"},
                                           TickCase{"FromATenthToSevenTenths", 0.1, 0.7, "0.7"},
                                           TickCase{"OneSecond", 0.0, 1.0, "1"},
                                           TickCase{"TenSeconds", 0.0, 10.0, "10"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WaveChartTicks, ReachBothEndsOfTheTimeAxis) {
    const TickCase& c = GetParam();
    const Samples samples = sine(200'001, 3.0, 10.0);
    ASSERT_FALSE(chart.plot_wave(samples.time, samples.values, c.start, c.end).has_value());
    const std::vector<double> ticks = chart.snapshot().x_axis.ticks;
    const QStringList labels = chart.snapshot().x_axis.tick_labels;
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), c.start);
    EXPECT_EQ(ticks.back(), c.end);
    EXPECT_EQ(labels.back(), c.last_label);
}

TEST_F(WaveChartTest, TicksReachBothEndsOfTheValueAxis) {
    // A flat sum of 0.5: the value axis runs from 0.4 to 0.6.
    const Samples flat = shaped(1000, [](double) { return 0.5; });
    chart.plot_wave(flat.time, flat.values, 0.0, 1.0);
    const std::vector<double> ticks = chart.snapshot().y_axis.ticks;
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), chart.snapshot().y_axis.range.lower);
    EXPECT_EQ(ticks.back(), chart.snapshot().y_axis.range.upper);
    EXPECT_EQ(chart.snapshot().y_axis.tick_labels.back(), QStringLiteral("0.6"));
}

// ---------------------------------------------------------------------------
// The context menu, opened the ways a user opens it.

struct MenuOpening {
    const char* name;
    bool by_mouse;  // opens where the pointer is; from the keyboard over the plot area
    void (*open)(QWidget* plot, QPoint at);
};

class WaveChartMenu : public WaveChartInteraction, public ::testing::WithParamInterface<MenuOpening> {};

INSTANTIATE_TEST_SUITE_P(
    Ways, WaveChartMenu,
    ::testing::Values(MenuOpening{"RightClick", true,
                                  [](QWidget* plot, QPoint at) {
                                      QContextMenuEvent event(QContextMenuEvent::Mouse, at, plot->mapToGlobal(at));
                                      QApplication::sendEvent(plot, &event);
                                  }},
                      // The window system turns the Menu key into a request from the keyboard.
                      MenuOpening{"MenuKeyRequest", false,
                                  [](QWidget* plot, QPoint) {
                                      QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QPoint());
                                      QApplication::sendEvent(plot, &event);
                                  }},
                      MenuOpening{"MenuKey", false, [](QWidget* plot, QPoint) { QTest::keyClick(plot, Qt::Key_Menu); }},
                      MenuOpening{
                          "ShiftF10", false,
                          [](QWidget* plot, QPoint) { QTest::keyClick(plot, Qt::Key_F10, Qt::ShiftModifier); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WaveChartMenu, OpensWithCopyAndSaveAndCopies) {
    const QPoint at = plot()->rect().center() + QPoint(40, 30);
    GetParam().open(plot(), at);
    QMenu* menu = open_menu();
    ASSERT_NE(menu, nullptr) << "no menu opened";
    EXPECT_EQ(entries(menu), own_entries());
    if (GetParam().by_mouse) {
        EXPECT_EQ(menu->pos(), plot()->mapToGlobal(at));
    } else {
        const QRect plot_area(chart.mapToGlobal(chart.snapshot().plot.area.topLeft()),
                              chart.snapshot().plot.area.size());
        EXPECT_TRUE(plot_area.contains(menu->pos()));
    }

    // Asked again while it is open, the chart opens no second menu.
    GetParam().open(plot(), at);
    EXPECT_EQ(open_menu(), menu);

    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(menu->actions().front()).center());
    EXPECT_EQ(open_menu(), nullptr);
    ASSERT_EQ(copied_.size(), 1u);
    EXPECT_GT(count_pixels(copied_[0], copied_[0].rect(), is_bluish), 300);
}

TEST_F(WaveChartInteraction, MenuListsActionsAddedToTheChart) {
    auto* extra = new QAction(QStringLiteral("追加の項目"), &chart);
    extra->setCheckable(true);
    chart.addAction(extra);
    right_click(plot()->rect().center());
    QMenu* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), own_entries() + QStringList{QStringLiteral("追加の項目")});
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(extra).center());
    EXPECT_TRUE(extra->isChecked());
}

// ---------------------------------------------------------------------------
// Tick labels: they differ, with the fewest digits, one notation per axis,
// and each fits into the room its axis gives it.

// The value a shown label stands for: "-0.5·10⁶" is -500000.
double label_value(const QString& label) {
    const qsizetype times = label.indexOf(QStringLiteral("·10"));
    if (times < 0) return label.toDouble();
    QString exponent = label.mid(times + 3);
    const QString superscripts = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    for (int digit = 0; digit < 10; ++digit) exponent.replace(superscripts[digit], QChar(u'0' + digit));
    exponent.replace(QStringLiteral("⁻"), QStringLiteral("-"));
    return label.left(times).toDouble() * std::pow(10.0, exponent.toInt());
}

// The power of ten a label carries ("·10⁶"), empty for a plain one.
QString label_power(const QString& label) {
    const qsizetype times = label.indexOf(QStringLiteral("·10"));
    return times < 0 ? QString() : label.mid(times);
}

// The checks every axis passes, whatever its case.
void expect_readable_axis(const std::vector<double>& ticks, const QStringList& labels) {
    ASSERT_EQ(static_cast<std::size_t>(labels.size()), ticks.size());
    ASSERT_GE(labels.size(), 2);
    const double step = ticks[1] - ticks[0];
    for (qsizetype k = 0; k < labels.size(); ++k) {
        SCOPED_TRACE(labels[k].toStdString());
        if (k > 0) {
            EXPECT_NE(labels[k], labels[k - 1]) << "neighbouring labels are equal";
        }
        // Zero is "0" on every axis; every other label shares one notation.
        const qsizetype other = labels[0] == QStringLiteral("0") ? labels.size() - 1 : 0;
        if (labels[k] != QStringLiteral("0")) {
            EXPECT_EQ(label_power(labels[k]), label_power(labels[other])) << "two notations on one axis";
        }
        // Shows its tick exactly, and without a digit it does not need.
        EXPECT_NEAR(label_value(labels[k]), ticks[static_cast<std::size_t>(k)], 1e-6 * step);
        const QString mantissa = labels[k].left(labels[k].indexOf(QStringLiteral("·10")));
        if (mantissa.contains(QLatin1Char('.'))) {
            EXPECT_FALSE(mantissa.endsWith(QLatin1Char('0')));
        }
    }
}

// The pixel column of `value` on the time axis.
double x_pixel(const WaveChart& chart, double value) {
    const QRect area = chart.snapshot().plot.area;
    const AxisRange x = chart.snapshot().x_axis.range;
    return area.left() + (value - x.lower) / (x.upper - x.lower) * area.width();
}

// QCustomPlot leaves out a label that would cross the chart's border: the
// time axis' labels, centred on their ticks, stay inside it.
void expect_time_labels_inside(const WaveChart& chart) {
    // The chart's tick labels: 10 points at 100 dpi.
    const QFontMetrics metrics(chart_font(14));
    const std::vector<double> ticks = chart.snapshot().x_axis.ticks;
    const QStringList labels = chart.snapshot().x_axis.tick_labels;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const double half = metrics.horizontalAdvance(labels[static_cast<qsizetype>(k)]) / 2.0;
        EXPECT_GE(x_pixel(chart, ticks[k]) - half, 0.0) << labels[static_cast<qsizetype>(k)].toStdString();
        EXPECT_LE(x_pixel(chart, ticks[k]) + half, chart.width()) << labels[static_cast<qsizetype>(k)].toStdString();
    }
}

struct AxisLabelCase {
    const char* name;
    double amplitude;
    double offset;
    double start;  // the display window; the samples run from 0 to 1001 s
    double end;
    QStringList x_labels;  // empty: not checked
    QStringList y_labels;
};

class WaveChartTickLabels : public WaveChartTest, public ::testing::WithParamInterface<AxisLabelCase> {};

// One period per second, sampled where its peaks and troughs lie, so that the
// value axis runs from offset - 1.2 amplitude to offset + 1.2 amplitude with
// ticks half an amplitude apart (the step QCustomPlot calls readable).
INSTANTIATE_TEST_SUITE_P(
    Cases, WaveChartTickLabels,
    ::testing::Values(
        AxisLabelCase{
            "StartValues", 1.0, 0.0, 0.0, 1.0, {"0", "0.2", "0.4", "0.6", "0.8", "1"}, {"-1", "-0.5", "0", "0.5", "1"}},
        AxisLabelCase{
            "SmallRippleOnAnOffset", 1e-6, 1.0, 0.0, 1.0, {}, {"0.999999", "0.9999995", "1", "1.0000005", "1.000001"}},
        AxisLabelCase{"LargeNegativeOffset",
                      0.01,
                      -12345.678,
                      0.0,
                      1.0,
                      {},
                      {"-12345.69", "-12345.685", "-12345.68", "-12345.675", "-12345.67"}},
        AxisLabelCase{"Million", 1e6, 0.0, 0.0, 1.0, {}, {"-1·10⁶", "-0.5·10⁶", "0", "0.5·10⁶", "1·10⁶"}},
        AxisLabelCase{"Nano", 1e-9, 0.0, 0.0, 1.0, {}, {"-1·10⁻⁹", "-0.5·10⁻⁹", "0", "0.5·10⁻⁹", "1·10⁻⁹"}},
        AxisLabelCase{"MillisecondAtASecondThousand",
                      1.0,
                      0.0,
                      1000.0,
                      1000.001,
                      {"1000", "1000.0002", "1000.0004", "1000.0006", "1000.0008", "1000.001"},
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WaveChartTickLabels, DifferWithTheFewestDigitsInOneNotation) {
    const AxisLabelCase& c = GetParam();
    // 4000 samples a second: a quarter period is a whole number of samples.
    Samples samples;
    const std::size_t per_second = 4000;
    const std::size_t first = static_cast<std::size_t>(c.start) * per_second;
    const std::size_t last = static_cast<std::size_t>(std::ceil(c.end)) * per_second;
    for (std::size_t k = first; k <= last; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(per_second);
        samples.time.push_back(t);
        samples.values.push_back(c.offset + c.amplitude * std::sin(2.0 * std::numbers::pi * t));
    }
    ASSERT_FALSE(chart.plot_wave(samples.time, samples.values, c.start, c.end).has_value());
    // The ranges are those of the drawing rule; only the labels' text changed.
    EXPECT_EQ(chart.snapshot().x_axis.range, (AxisRange{c.start, c.end}));
    // The smallest and largest sample in the window, a tenth of their spread beyond.
    double low = INFINITY;
    double high = -INFINITY;
    for (std::size_t k = 0; k < samples.time.size(); ++k) {
        if (samples.time[k] < c.start || samples.time[k] > c.end) continue;
        low = std::min(low, samples.values[k]);
        high = std::max(high, samples.values[k]);
    }
    const AxisRange y = chart.snapshot().y_axis.range;
    EXPECT_DOUBLE_EQ(y.lower, low - 0.1 * (high - low));
    EXPECT_DOUBLE_EQ(y.upper, high + 0.1 * (high - low));

    if (!c.x_labels.isEmpty()) {
        EXPECT_EQ(chart.snapshot().x_axis.tick_labels, c.x_labels);
    }
    if (!c.y_labels.isEmpty()) {
        EXPECT_EQ(chart.snapshot().y_axis.tick_labels, c.y_labels);
    }
    expect_readable_axis(chart.snapshot().x_axis.ticks, chart.snapshot().x_axis.tick_labels);
    expect_readable_axis(chart.snapshot().y_axis.ticks, chart.snapshot().y_axis.tick_labels);
    expect_time_labels_inside(chart);
}

TEST_F(WaveChartTest, TimeLabelsOfANarrowChartKeepClearOfEachOther) {
    // The width a 1024 x 600 screen leaves the chart, and narrower.
    for (const int width : {330, 240}) {
        SCOPED_TRACE(width);
        show_at(width, 450);
        // A microsecond apart around the window.
        Samples samples;
        for (int k = -100; k <= 1100; ++k) {
            samples.time.push_back(1000.0 + k * 1e-6);
            samples.values.push_back(std::sin(k * 0.01));
        }
        ASSERT_FALSE(chart.plot_wave(samples.time, samples.values, 1000.0, 1000.001).has_value());
        const std::vector<double> ticks = chart.snapshot().x_axis.ticks;
        const QStringList labels = chart.snapshot().x_axis.tick_labels;
        expect_readable_axis(ticks, labels);
        EXPECT_EQ(ticks.front(), 1000.0);
        EXPECT_EQ(ticks.back(), 1000.001);
        expect_time_labels_inside(chart);
        // The chart's tick labels: 10 points at 100 dpi.
        const QFontMetrics metrics(chart_font(14));
        for (std::size_t k = 1; k < ticks.size(); ++k) {
            const double room = x_pixel(chart, ticks[k]) - x_pixel(chart, ticks[k - 1]);
            const double half_widths = (metrics.horizontalAdvance(labels[static_cast<qsizetype>(k - 1)]) +
                                        metrics.horizontalAdvance(labels[static_cast<qsizetype>(k)])) /
                                       2.0;
            EXPECT_GT(room, half_widths) << labels[static_cast<qsizetype>(k)].toStdString();
        }
    }
}

// ---------------------------------------------------------------------------
// Small screens: the title is never cut and the legend keeps off the wave.

struct NarrowCase {
    const char* name;
    int width;
    int height;
    bool whole;  // the title fits whole, at most in a smaller font
};

class WaveChartNarrow : public WaveChartTest, public ::testing::WithParamInterface<NarrowCase> {};

INSTANTIATE_TEST_SUITE_P(Sizes, WaveChartNarrow,
                         ::testing::Values(NarrowCase{"Figure", 1000, 700, true},
                                           // What the window gives the chart on a 1024 x 600 screen.
                                           NarrowCase{"Screen1024x600", 330, 450, true},
                                           NarrowCase{"Narrower", 180, 300, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WaveChartNarrow, TitleStaysWithinTheChartWithItsRangeReadable) {
    show_at(GetParam().width, GetParam().height);
    const Samples samples = sine(44100, 100.0, 1.0);
    ASSERT_FALSE(chart.plot_wave(samples.time, samples.values, 0.0, 1.0).has_value());
    EXPECT_EQ(chart.snapshot().title.full, start_title);

    const QRect title = chart.snapshot().title.area;
    EXPECT_GE(title.left(), 0);
    EXPECT_LE(title.right(), chart.width() - 1);
    EXPECT_LT(title.bottom(), chart.snapshot().plot.area.top());
    EXPECT_TRUE(chart.snapshot().title.shown.endsWith(QStringLiteral("0.000～1.000秒)")))
        << chart.snapshot().title.shown.toStdString();
    EXPECT_EQ(chart.snapshot().title.shown == start_title, GetParam().whole)
        << chart.snapshot().title.shown.toStdString();

    // What is drawn: the title's ink lies inside the chart with a free
    // column at each side.
    const QImage image = chart.render_image();
    const auto dark = [](QRgb pixel) { return qGray(pixel) < 128; };
    const QRect band(0, 0, image.width(), chart.snapshot().plot.area.top() - 2);
    EXPECT_GT(count_pixels(image, band, dark), 100);
    EXPECT_EQ(count_pixels(image, QRect(0, 0, 2, band.height()), dark), 0);
    EXPECT_EQ(count_pixels(image, QRect(image.width() - 2, 0, 2, band.height()), dark), 0);
}

TEST_F(WaveChartTest, LegendOfASmallChartKeepsOffTheWave) {
    // A wave that fills the height between its peaks: only the tenth left
    // free above and below it can hold the legend without covering it.
    show_at(330, 450);
    const Samples samples = sine(44100, 100.0, 1.0);
    ASSERT_FALSE(chart.plot_wave(samples.time, samples.values, 0.0, 1.0).has_value());
    ASSERT_TRUE(chart.snapshot().legend.visible);
    const QRect plot = chart.snapshot().plot.area;
    const QRect legend = chart.snapshot().legend.area;
    ASSERT_TRUE(plot.contains(legend));
    const AxisRange y = chart.snapshot().y_axis.range;
    const auto row_of = [&](double value) {
        return plot.top() + (y.upper - value) / (y.upper - y.lower) * plot.height();
    };
    EXPECT_TRUE(legend.bottom() < row_of(1.0) || legend.top() > row_of(-1.0))
        << "legend rows " << legend.top() << "-" << legend.bottom() << ", wave rows " << row_of(1.0) << "-"
        << row_of(-1.0);
}

}  // namespace
}  // namespace wave
