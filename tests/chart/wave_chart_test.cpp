// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/wave_chart.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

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
    EXPECT_EQ(chart.title(), QStringLiteral("重ね合わせ波形"));
    EXPECT_EQ(chart.x_label(), QStringLiteral("時間 (秒)"));
    EXPECT_EQ(chart.y_label(), QStringLiteral("振幅"));
    EXPECT_TRUE(chart.grid_visible());
    EXPECT_NEAR(chart.grid_opacity(), 0.3, 0.002);
    EXPECT_EQ(chart.x_range(), (AxisRange{0.0, 1.0}));
    EXPECT_EQ(chart.y_range(), (AxisRange{-1.0, 1.0}));
    EXPECT_EQ(chart.line_point_count(), 0u);
    EXPECT_FALSE(chart.legend_visible());
    EXPECT_FALSE(chart.legend_place().has_value());
    EXPECT_TRUE(chart.legend_area().isEmpty());
    const QImage image = chart.render_image();
    EXPECT_EQ(count_pixels(image, image.rect(), is_line_blue), 0);
}

TEST_F(WaveChartTest, DrawsASecondOfA100HzSine) {
    // 44100 samples over one second: the time step is 1/44099.
    const Samples samples = sine(44100, 100.0, 1.0);
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);

    EXPECT_EQ(chart.title(), start_title);
    EXPECT_EQ(chart.x_label(), QStringLiteral("時間 (秒)"));
    EXPECT_EQ(chart.y_label(), QStringLiteral("振幅"));
    EXPECT_EQ(chart.line_point_count(), 44100u);
    EXPECT_EQ(chart.x_range(), (AxisRange{0.0, 1.0}));
    EXPECT_NEAR(chart.y_range().lower, -1.2, 1e-4);
    EXPECT_NEAR(chart.y_range().upper, 1.2, 1e-4);
    EXPECT_TRUE(chart.grid_visible());
    EXPECT_NEAR(chart.grid_opacity(), 0.3, 0.002);
    EXPECT_TRUE(chart.legend_visible());
    EXPECT_EQ(chart.legend_label(), QStringLiteral("重ね合わせ波形"));
    EXPECT_TRUE(chart.legend_place().has_value());
    EXPECT_TRUE(chart.plot_area().contains(chart.legend_area()));
}

struct WindowCase {
    double start;
    double end;
    const char* title;
};

class WaveChartWindow : public WaveChartTest, public ::testing::WithParamInterface<WindowCase> {};

INSTANTIATE_TEST_SUITE_P(Windows, WaveChartWindow,
                         ::testing::Values(WindowCase{0.0, 1.0, "重ね合わせ波形 (表示範囲: 0.000～1.000秒)"},
                                           WindowCase{0.25, 0.5, "重ね合わせ波形 (表示範囲: 0.250～0.500秒)"},
                                           WindowCase{0.1234567, 0.9876543,
                                                      "重ね合わせ波形 (表示範囲: 0.123～0.988秒)"},
                                           // Just below and just above a half thousandth as exact doubles.
                                           WindowCase{1.0005, 2.0005, "重ね合わせ波形 (表示範囲: 1.000～2.001秒)"}));

TEST_P(WaveChartWindow, TitlesAndBoundsTheWindowExactly) {
    const Samples samples = sine(3001, 5.0, 3.0);
    chart.plot_wave(samples.time, samples.values, GetParam().start, GetParam().end);
    EXPECT_EQ(chart.title(), QString::fromUtf8(GetParam().title));
    EXPECT_EQ(chart.x_range(), (AxisRange{GetParam().start, GetParam().end}));
}

TEST_F(WaveChartTest, TitleIgnoresTheDefaultLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const Samples samples = sine(3001, 5.0, 3.0);
    chart.plot_wave(samples.time, samples.values, 0.25, 0.5);
    QLocale::setDefault(before);
    EXPECT_EQ(chart.title(), QStringLiteral("重ね合わせ波形 (表示範囲: 0.250～0.500秒)"));
}

TEST_F(WaveChartTest, FlatSumGetsATenthAboveAndBelow) {
    const Samples samples = shaped(1000, [](double) { return 0.5; });
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(chart.y_range().lower, 0.4);
    EXPECT_DOUBLE_EQ(chart.y_range().upper, 0.6);
    EXPECT_EQ(chart.line_point_count(), 1000u);
}

TEST_F(WaveChartTest, SamplesAtTheWindowEndsAreDrawn) {
    // The extremes lie outside the window; 1 and 3 lie exactly at its ends.
    const std::vector<double> time{0.0, 0.25, 0.5, 0.75, 1.0};
    const std::vector<double> values{10.0, 1.0, 2.0, 3.0, 20.0};
    chart.plot_wave(time, values, 0.25, 0.75);
    EXPECT_EQ(chart.line_point_count(), 3u);
    EXPECT_DOUBLE_EQ(chart.y_range().lower, 0.8);
    EXPECT_DOUBLE_EQ(chart.y_range().upper, 3.2);
    EXPECT_EQ(chart.x_range(), (AxisRange{0.25, 0.75}));
}

TEST_F(WaveChartTest, OnlyTheWindowsValuesMustBeFinite) {
    const std::vector<double> time{0.0, 0.25, 0.5, 0.75, 1.0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> values{nan, 1.0, 2.0, 3.0, std::numeric_limits<double>::infinity()};
    chart.plot_wave(time, values, 0.2, 0.8);
    EXPECT_EQ(chart.line_point_count(), 3u);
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
    ASSERT_TRUE(chart.legend_visible());
    EXPECT_EQ(chart.legend_place(), GetParam().place);

    const QRect plot = chart.plot_area();
    const QRect legend = chart.legend_area();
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

TEST_P(WaveChartFailure, ReportsAndLeavesTheClearedAreaWithTheNewTitle) {
    // A drawn line first, so that a stale one would show.
    const Samples drawn = sine(44100, 100.0, 1.0);
    chart.plot_wave(drawn.time, drawn.values, 0.0, 1.0);
    ASSERT_GT(chart.line_point_count(), 0u);

    const FailureCase& c = GetParam();
    const std::optional<UserMessage> failure = chart.plot_wave(c.time, c.values, c.start, c.end);
    ASSERT_TRUE(failure.has_value()) << "no failure reported";
    EXPECT_EQ(failure->kind, MessageKind::error);
    EXPECT_EQ(failure->text.rfind("波形生成中にエラーが発生しました: ", 0), 0u) << failure->text;
    EXPECT_NE(failure->text.find(c.description_part), std::string::npos) << failure->text;
    EXPECT_EQ(chart.title(), QString::fromStdString(window_title(c.start, c.end)));
    EXPECT_EQ(chart.x_label(), QStringLiteral("時間 (秒)"));
    EXPECT_EQ(chart.y_label(), QStringLiteral("振幅"));
    EXPECT_EQ(chart.line_point_count(), 0u);
    EXPECT_FALSE(chart.legend_visible());
    EXPECT_FALSE(chart.legend_place().has_value());
    EXPECT_FALSE(chart.grid_visible());
    EXPECT_EQ(chart.x_range(), (AxisRange{0.0, 1.0}));
    EXPECT_EQ(chart.y_range(), (AxisRange{0.0, 1.0}));
    const QImage image = chart.render_image();
    EXPECT_EQ(count_pixels(image, image.rect(), is_line_blue), 0);
}

TEST_F(WaveChartTest, DrawsAFailedWindowsSuccessorNormally) {
    const std::vector<double> two_samples{0.0, 1.0};
    EXPECT_TRUE(chart.plot_wave(two_samples, two_samples, 0.2, 0.8).has_value());
    const Samples samples = sine(44100, 100.0, 1.0);
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);
    EXPECT_EQ(chart.title(), start_title);
    EXPECT_EQ(chart.line_point_count(), 44100u);
    EXPECT_TRUE(chart.legend_visible());
    EXPECT_TRUE(chart.grid_visible());
}

TEST_F(WaveChartTest, SingleSamplePeakOfAMillionIsDrawn) {
    // A flat line with one sample of 5 in the middle: drawing may thin the
    // line, but not lose the peak.
    Samples samples = shaped(1'000'000, [](double) { return 0.0; });
    samples.values[500'001] = 5.0;
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);
    EXPECT_EQ(chart.line_point_count(), 1'000'000u);
    EXPECT_DOUBLE_EQ(chart.y_range().lower, -0.5);
    EXPECT_DOUBLE_EQ(chart.y_range().upper, 5.5);

    // The peak's row lies a twelfth of the plot's height below its top.
    const QImage image = chart.render_image();
    const QRect plot = chart.plot_area();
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
    const QRect plot = chart.plot_area();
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

class WaveChartInteraction : public WaveChartTest {
protected:
    void SetUp() override {
        WaveChartTest::SetUp();
        ChartServices services;
        services.copy_image = [this](const QImage& image) { copied_.push_back(image); };
        services.ask_save_path = [this](QWidget*, const QString& filters, QString* selected) {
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
    QWidget* plot() { return chart.childAt(chart.plot_area().center()); }

    void wheel(int steps) {
        const QPointF at = plot()->mapFrom(&chart, chart.plot_area().center());
        QWheelEvent event(at, plot()->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot(), &event);
    }

    QAction* action(const QString& text) {
        for (QAction* candidate : chart.actions()) {
            if (candidate->text() == text) return candidate;
        }
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }

    const Samples ramp_ = shaped(10'001, [](double t) { return t; });
    std::vector<QImage> copied_;
    std::vector<UserMessage> messages_;
    QString offered_filters_;
    QString next_path_;
    QString next_filter_;
    test_support::TempFolder folder_;
};

TEST_F(WaveChartInteraction, WheelZoomsTheTimeAxisAndDoubleClickRestoresTheWindow) {
    const AxisRange drawn_y = chart.y_range();
    wheel(2);
    const AxisRange zoomed = chart.x_range();
    EXPECT_GT(zoomed.lower, 0.0);
    EXPECT_LT(zoomed.upper, 1.0);
    EXPECT_LT(zoomed.upper - zoomed.lower, 0.8);
    // The value axis follows the samples in view, a tenth of their spread free.
    const double spread = zoomed.upper - zoomed.lower;
    EXPECT_NEAR(chart.y_range().lower, zoomed.lower - 0.1 * spread, 2e-4);
    EXPECT_NEAR(chart.y_range().upper, zoomed.upper + 0.1 * spread, 2e-4);
    EXPECT_LT(chart.line_point_count(), ramp_.time.size());
    EXPECT_EQ(chart.title(), start_title) << "zooming never changes the title";

    // Zooming out stops at the samples' ends.
    wheel(-20);
    EXPECT_EQ(chart.x_range(), (AxisRange{0.0, 1.0}));

    wheel(3);
    QTest::mouseDClick(plot(), Qt::LeftButton, Qt::NoModifier, plot()->rect().center());
    EXPECT_EQ(chart.x_range(), (AxisRange{0.0, 1.0}));
    EXPECT_EQ(chart.y_range(), drawn_y);
    EXPECT_EQ(chart.line_point_count(), ramp_.time.size());
    EXPECT_EQ(chart.title(), start_title);
}

TEST_F(WaveChartInteraction, DragPansAlongTheTimeAxisWithinTheSamples) {
    wheel(4);
    const AxisRange before = chart.x_range();
    const QPoint centre = plot()->rect().center();
    QTest::mousePress(plot(), Qt::LeftButton, Qt::NoModifier, centre);
    QMouseEvent move(QEvent::MouseMove, centre - QPoint(100, 0), plot()->mapToGlobal(centre - QPoint(100, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot(), &move);
    QTest::mouseRelease(plot(), Qt::LeftButton, Qt::NoModifier, centre - QPoint(100, 0));
    const AxisRange after = chart.x_range();
    // Dragged to the left: later times come into view, the width stays.
    EXPECT_GT(after.lower, before.lower);
    EXPECT_NEAR(after.upper - after.lower, before.upper - before.lower, 1e-12);

    // Far past the last sample: the view stops there.
    for (int i = 0; i < 20; ++i) {
        QTest::mousePress(plot(), Qt::LeftButton, Qt::NoModifier, centre);
        QMouseEvent far(QEvent::MouseMove, centre - QPoint(400, 0), plot()->mapToGlobal(centre - QPoint(400, 0)),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(plot(), &far);
        QTest::mouseRelease(plot(), Qt::LeftButton, Qt::NoModifier, centre - QPoint(400, 0));
    }
    EXPECT_DOUBLE_EQ(chart.x_range().upper, 1.0);
    EXPECT_NEAR(chart.x_range().upper - chart.x_range().lower, before.upper - before.lower, 1e-9);
}

TEST_F(WaveChartInteraction, CopyGivesThePictureAsOnScreen) {
    EXPECT_EQ(chart.contextMenuPolicy(), Qt::ActionsContextMenu);
    action(QStringLiteral("画像をコピー"))->trigger();
    ASSERT_EQ(copied_.size(), 1u);
    EXPECT_EQ(copied_[0].size(), chart.size() * chart.devicePixelRatio());
    EXPECT_GT(count_pixels(copied_[0], copied_[0].rect(), is_bluish), 300);

    // Ctrl+C with the chart in focus does the same.
    QTest::keyClick(plot(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copied_.size(), 2u);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(WaveChartInteraction, SavesPngSvgAndPdfAtTheOnScreenSize) {
    struct Case {
        QString name;
        QString filter;
        QString saved_as;
        QByteArray starts_with;
    };
    const Case cases[] = {
        {"chart.png", "PNG 画像 (*.png)", "chart.png", "\x89PNG"},
        {"chart", "PNG 画像 (*.png)", "chart.png", "\x89PNG"},
        {"vector", "SVG 画像 (*.svg)", "vector.svg", "<?xml"},
        {"printed.pdf", "PNG 画像 (*.png)", "printed.pdf", "%PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        next_path_ = QString::fromStdString(test_support::utf8_of(folder_.path())) + "/" + c.name;
        next_filter_ = c.filter;
        action(QStringLiteral("画像を保存..."))->trigger();
        EXPECT_TRUE(offered_filters_.contains("*.png") && offered_filters_.contains("*.svg"));
        const std::string bytes = test_support::read_file(folder_.path() / c.saved_as.toStdString());
        EXPECT_EQ(QByteArray::fromStdString(bytes).left(c.starts_with.size()), c.starts_with);
    }
    const QImage png(QString::fromStdString(test_support::utf8_of(folder_.path() / "chart.png")));
    EXPECT_EQ(png.size(), plot()->size());
    EXPECT_GT(count_pixels(png, png.rect(), is_bluish), 300);
    const std::string svg = test_support::read_file(folder_.path() / "vector.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(test_support::folder_entries(folder_.path()).size(), 3u) << "no temporary file may stay";
}

TEST_F(WaveChartInteraction, FailedSaveIsReportedAndLeavesNothing) {
    next_path_ = QString::fromStdString(test_support::utf8_of(folder_.path() / "missing" / "chart.png"));
    next_filter_ = "PNG 画像 (*.png)";
    action(QStringLiteral("画像を保存..."))->trigger();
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
    action(QStringLiteral("画像を保存..."))->trigger();
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(test_support::folder_entries(folder_.path()).empty());
}

struct TickCase {
    double start;
    double end;
    QString last_label;
};

class WaveChartTicks : public WaveChartTest, public ::testing::WithParamInterface<TickCase> {};

INSTANTIATE_TEST_SUITE_P(Windows, WaveChartTicks,
                         ::testing::Values(TickCase{0.0, 0.3, "0.3"}, TickCase{0.0, 0.05, "0.05"},
                                           TickCase{0.0, 0.005, "0.005"}, TickCase{0.1, 0.7, "0.7"},
                                           TickCase{0.0, 1.0, "1"}, TickCase{0.0, 10.0, "10"}));

TEST_P(WaveChartTicks, ReachBothEndsOfTheTimeAxis) {
    const TickCase& c = GetParam();
    const Samples samples = sine(200'001, 3.0, 10.0);
    ASSERT_FALSE(chart.plot_wave(samples.time, samples.values, c.start, c.end).has_value());
    const std::vector<double> ticks = chart.x_ticks();
    const QStringList labels = chart.x_tick_labels();
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), c.start);
    EXPECT_EQ(ticks.back(), c.end);
    EXPECT_EQ(labels.back(), c.last_label);
}

TEST_F(WaveChartTest, TicksReachBothEndsOfTheValueAxis) {
    // A flat sum of 0.5: the value axis runs from 0.4 to 0.6.
    const Samples flat = shaped(1000, [](double) { return 0.5; });
    chart.plot_wave(flat.time, flat.values, 0.0, 1.0);
    const std::vector<double> ticks = chart.y_ticks();
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), chart.y_range().lower);
    EXPECT_EQ(ticks.back(), chart.y_range().upper);
    EXPECT_EQ(chart.y_tick_labels().back(), QStringLiteral("0.6"));
}

}  // namespace
}  // namespace wave
