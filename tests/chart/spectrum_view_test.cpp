// SPDX-License-Identifier: GPL-3.0-or-later

// The chart's spectrum view, reached and used as a user does: the context
// menu opened by a right-click on the plot, its 「スペクトル表示」 clicked, the
// wheel, a drag, a double-click, Ctrl+C.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "chart/wave_chart.h"
#include "tests/chart/chart_gestures.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

const QString spectrum_entry = QStringLiteral("スペクトル表示");
const QString start_spectrum_title = QStringLiteral("振幅スペクトル (表示範囲: 0.000～1.000秒)");

// A generation's arrays and rows, made the engine's way: `count` samples over
// `duration` seconds, both ends included, of the rows' sum.
struct Drawn {
    std::vector<double> time;
    std::vector<double> values;
    std::vector<SineComponent> rows;
};

SineComponent row(std::size_t index, double amplitude, double frequency) {
    return {index, amplitude, frequency, 2.0 * std::numbers::pi * frequency, 0.0, 0.0};
}

Drawn sum_of(std::size_t count, double duration, std::vector<SineComponent> rows) {
    Drawn drawn;
    drawn.rows = std::move(rows);
    for (std::size_t k = 0; k < count; ++k) {
        const double t = duration * static_cast<double>(k) / static_cast<double>(count - 1);
        double sum = 0.0;
        for (const SineComponent& r : drawn.rows) sum += r.amplitude * std::sin(r.omega * t + r.phi) + r.offset;
        drawn.time.push_back(t);
        drawn.values.push_back(sum);
    }
    return drawn;
}

// The start values with rows 1 to 3: 44,100 samples over a second.
Drawn start_rows_one_to_three() {
    return sum_of(44'100, 1.0, {row(0, 1.0, 100.0), row(1, 1.0, 200.0), row(2, 1.0, 300.0)});
}

int count_pixels(const QImage& image, const QRect& area, auto predicate) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) count += predicate(image.pixel(x, y));
    }
    return count;
}

bool is_bluish(QRgb pixel) {
    return qBlue(pixel) > 200 && qRed(pixel) < 120 && qGreen(pixel) < 120;
}
bool is_mark_red(QRgb pixel) {
    return qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

class SpectrumView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!WaveChart::has_spectrum_view()) GTEST_SKIP() << "this build draws no spectra";
        chart_.resize(1000, 700);
        chart_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart_));
        ChartServices services;
        services.copy_image = [this](const QImage& image) { copied_.push_back(image); };
        services.ask_save_path = [this](QWidget*, const QString&, const QString&, QString* selected) {
            *selected = QString();
            return save_path_;
        };
        services.show_message = [this](QWidget*, const UserMessage& message) { messages_.push_back(message); };
        chart_.set_services(services);
    }

    void draw(const Drawn& drawn, double start = 0.0, double end = 1.0) {
        drawn_ = &drawn;
        failure_ = chart_.plot_wave(drawn.time, drawn.values, start, end, drawn.rows);
    }

    QWidget* plot() { return chart_.childAt(chart_.snapshot().plot.area.center()); }
    static QMenu* open_menu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

    // The menu a right-click on the plot opens.
    QMenu* right_click() {
        const QPoint at = plot()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, plot()->mapToGlobal(at));
        QApplication::sendEvent(plot(), &event);
        return open_menu();
    }

    QAction* entry(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }

    // Right-click, then a click on the menu's entry `text`.
    void choose(const QString& text) {
        QMenu* menu = right_click();
        ASSERT_NE(menu, nullptr) << "no menu opened";
        QAction* action = entry(menu, text);
        ASSERT_NE(action, nullptr) << "no menu entry " << text.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        EXPECT_EQ(open_menu(), nullptr) << "the menu stayed open";
    }

    void wheel(int steps, QPoint at) {
        QWheelEvent event(at, plot()->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot(), &event);
    }

    // What the time view shows, to compare after a round trip.
    struct Shown {
        QString title;
        QString x_label;
        AxisRange x;
        AxisRange y;
        std::size_t points;
    };
    Shown shown() const {
        return {chart_.snapshot().title.full, chart_.snapshot().x_axis.label, chart_.snapshot().x_axis.range,
                chart_.snapshot().y_axis.range, chart_.snapshot().plot.line_point_count};
    }

    WaveChart chart_;
    const Drawn* drawn_ = nullptr;
    std::optional<std::string> failure_;  // why the last drawing failed
    std::vector<QImage> copied_;
    std::vector<UserMessage> messages_;
    QString save_path_;
};

TEST_F(SpectrumView, MenuSwitchesToTheSpectrumOfTheWindowAndBack) {
    const Drawn drawn = start_rows_one_to_three();
    draw(drawn);
    ASSERT_FALSE(failure_.has_value());
    const Shown time_view = shown();

    QMenu* menu = right_click();
    ASSERT_NE(menu, nullptr);
    QAction* action = entry(menu, spectrum_entry);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isCheckable());
    EXPECT_FALSE(action->isChecked()) << "the time view is the start view";
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());

    EXPECT_EQ(chart_.snapshot().title.full, start_spectrum_title);
    EXPECT_EQ(chart_.snapshot().x_axis.label, QStringLiteral("周波数 (Hz)"));
    EXPECT_EQ(chart_.snapshot().y_axis.label, QStringLiteral("振幅"));
    // 44,100 samples 1/44,099 s apart: 22,051 frequencies up to 22,049.5 Hz.
    EXPECT_EQ(chart_.snapshot().plot.line_point_count, 22'051u);
    EXPECT_EQ(chart_.snapshot().x_axis.range.lower, 0.0);
    EXPECT_NEAR(chart_.snapshot().x_axis.range.upper, 22'049.5, 1e-6);
    // The time view's rule: a tenth of the spread free above and below.
    EXPECT_NEAR(chart_.snapshot().y_axis.range.upper, 1.1, 1e-3);
    EXPECT_NEAR(chart_.snapshot().y_axis.range.lower, -0.1, 1e-3);
    EXPECT_TRUE(chart_.snapshot().grid.visible);
    EXPECT_NEAR(chart_.snapshot().grid.opacity, 0.3, 0.002);
    EXPECT_TRUE(chart_.snapshot().legend.visible);
    EXPECT_EQ(chart_.snapshot().legend.label, QStringLiteral("重ね合わせ波形の振幅スペクトル"))
        << "the line is the spectrum of the sum";

    const std::vector<PeakMark> marks = chart_.snapshot().spectrum.peak_marks;
    ASSERT_EQ(marks.size(), 3u);
    const QStringList labels{QStringLiteral("100.0 Hz: 1.000"), QStringLiteral("200.0 Hz: 1.000"),
                             QStringLiteral("300.0 Hz: 1.000")};
    for (std::size_t k = 0; k < marks.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(marks[k].label, labels[static_cast<qsizetype>(k)]);
        EXPECT_NEAR(marks[k].frequency, 100.0 * static_cast<double>(k + 1), 1e-9);
        EXPECT_NEAR(marks[k].amplitude, 1.0, 0.01);
        // Three peaks a few pixels apart: their labels are each readable,
        // inside the plot, clear of each other and of the legend.
        EXPECT_TRUE(chart_.snapshot().plot.area.contains(marks[k].label_area)) << marks[k].label.toStdString();
        EXPECT_FALSE(marks[k].label_area.intersects(chart_.snapshot().legend.area));
        for (std::size_t other = 0; other < k; ++other) {
            EXPECT_FALSE(marks[k].label_area.intersects(marks[other].label_area));
        }
    }
    const QImage image = chart_.render_image();
    EXPECT_GT(count_pixels(image, chart_.snapshot().plot.area, is_bluish), 300);
    EXPECT_GT(count_pixels(image, chart_.snapshot().plot.area, is_mark_red), 10);
    EXPECT_TRUE(messages_.empty());

    // Checked now; a second click returns to the time view as it was.
    menu = right_click();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(entry(menu, spectrum_entry)->isChecked());
    menu->close();
    choose(spectrum_entry);
    const Shown back = shown();
    EXPECT_EQ(back.title, time_view.title);
    EXPECT_EQ(back.x_label, QStringLiteral("時間 (秒)"));
    EXPECT_EQ(back.x, time_view.x);
    EXPECT_EQ(back.y, time_view.y);
    EXPECT_EQ(back.points, 44'100u);
    EXPECT_EQ(chart_.snapshot().legend.label, QStringLiteral("重ね合わせ波形"));
    EXPECT_TRUE(chart_.snapshot().spectrum.peak_marks.empty());
}

TEST_F(SpectrumView, LaterResultsAreDrawnInTheChosenView) {
    const Drawn first = start_rows_one_to_three();
    draw(first);
    choose(spectrum_entry);
    // 10,000 samples over 2 s, the window its second quarter: 2,500 samples,
    // so 1,251 frequencies.
    const Drawn second = sum_of(10'000, 2.0, {row(4, 0.25, 500.0)});
    draw(second, 0.5, 1.0);
    ASSERT_FALSE(failure_.has_value()) << *failure_;
    EXPECT_EQ(chart_.snapshot().title.full, QStringLiteral("振幅スペクトル (表示範囲: 0.500～1.000秒)"));
    EXPECT_EQ(chart_.snapshot().plot.line_point_count, 1'251u);
    const std::vector<PeakMark> marks = chart_.snapshot().spectrum.peak_marks;
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].label, QStringLiteral("500.0 Hz: 0.250"));
}

TEST_F(SpectrumView, ARowAboveHalfTheSamplingFrequencyIsMarkedWhereItShows) {
    // 30 kHz among samples 1/44,099 s apart shows at 44,099 - 30,000 Hz.
    const Drawn drawn = sum_of(44'100, 1.0, {row(0, 0.5, 30'000.0), row(1, 0.25, 1'000.0)});
    draw(drawn);
    choose(spectrum_entry);
    const std::vector<PeakMark> marks = chart_.snapshot().spectrum.peak_marks;
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].label, QStringLiteral("1000.0 Hz: 0.250"));
    EXPECT_EQ(marks[1].label, QStringLiteral("14099.0 Hz: 0.500 (折り返し)"));
    EXPECT_FALSE(marks[1].label_area.isEmpty());
}

TEST_F(SpectrumView, ScreenReadersHearItsPeaksFoldsAndNotes) {
    // 30 kHz among samples 1/44,099 s apart shows at 44,099 - 30,000 Hz.
    const Drawn folded = sum_of(44'100, 1.0, {row(0, 0.5, 30'000.0), row(1, 0.25, 1'000.0)});
    draw(folded);
    choose(spectrum_entry);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(plot());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Chart);
    EXPECT_EQ(read->text(QAccessible::Name), start_spectrum_title);
    const QString described = read->text(QAccessible::Description);
    EXPECT_TRUE(
        described.startsWith(QStringLiteral("重ね合わせ波形の振幅スペクトルの折れ線グラフ。表示範囲 "
                                            "0.000～1.000秒の 44100 サンプルから、0～22049.5 Hz、")))
        << described.toStdString();
    EXPECT_TRUE(described.contains(QStringLiteral("ピーク: 1000.0 Hz: 0.250、14099.0 Hz: 0.500 (折り返し)。")))
        << described.toStdString();
    EXPECT_TRUE(described.endsWith(QStringLiteral("正弦波1 (30000 Hz、振幅 0.5)、正弦波2 (1000 Hz、振幅 0.25) の和。")))
        << described.toStdString();

    // The notes under the plot are read too.
    const Drawn close = sum_of(1'000, 1.0, {row(0, 0.5, 100.0), row(1, 0.5, 101.0)});
    draw(close);
    const QString with_notes = read->text(QAccessible::Description);
    ASSERT_EQ(chart_.snapshot().spectrum.notes.size(), 1);
    EXPECT_TRUE(with_notes.contains(QStringLiteral("ピーク: 100.0 / 101.0 Hz: 分離できません。") +
                                    chart_.snapshot().spectrum.notes.front()))
        << with_notes.toStdString();

    // Back in the time view, the time view's words.
    choose(spectrum_entry);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("重ね合わせ波形 (表示範囲: 0.000～1.000秒)"));
    EXPECT_TRUE(read->text(QAccessible::Description)
                    .startsWith(QStringLiteral("重ね合わせ波形の折れ線グラフ。表示範囲 0.000～1.000秒、1000 点。")));
}

TEST_F(SpectrumView, SaysWhatItCannotTellUnderThePlotAndShadesTheEdges) {
    // 1,000 samples over a second, 1/999 s apart: the window reaches
    // 5 x 999 / 1000 Hz to either side of a component.
    const Drawn close = sum_of(1'000, 1.0, {row(0, 0.5, 100.0), row(1, 0.5, 101.0), row(2, 0.25, 300.0)});
    draw(close);
    const QRect time_plot = chart_.snapshot().plot.area;
    EXPECT_TRUE(chart_.snapshot().spectrum.notes.isEmpty()) << "the time view has no notes";
    EXPECT_TRUE(chart_.snapshot().spectrum.uncertain_bands.empty());
    choose(spectrum_entry);
    const ChartSnapshot shown = chart_.snapshot();
    ASSERT_EQ(shown.spectrum.peak_marks.size(), 2u);
    EXPECT_EQ(shown.spectrum.peak_marks[0].label, QStringLiteral("100.0 / 101.0 Hz: 分離できません"));
    EXPECT_EQ(shown.spectrum.peak_marks[1].label, QStringLiteral("300.0 Hz: 0.250"));
    EXPECT_EQ(shown.spectrum.notes,
              QStringList{QStringLiteral("正弦波1 と 正弦波2 はスペクトル上で 1.0 Hz "
                                         "しか離れていないため、分けて読めません "
                                         "(この表示範囲で分けるには 5.0 Hz 以上の差が必要です)。")});
    const double reach = 5.0 * 999.0 / 1000.0;
    ASSERT_EQ(shown.spectrum.uncertain_bands.size(), 2u);
    EXPECT_NEAR(shown.spectrum.uncertain_bands[0].lower, 0.0, 1e-12);
    EXPECT_NEAR(shown.spectrum.uncertain_bands[0].upper, reach, 1e-9);
    EXPECT_NEAR(shown.spectrum.uncertain_bands[1].lower, 499.5 - reach, 1e-9);
    EXPECT_NEAR(shown.spectrum.uncertain_bands[1].upper, 499.5, 1e-9);
    // The notes take a row under the plot, which is drawn and readable.
    EXPECT_LT(shown.plot.area.height(), time_plot.height());
    const QImage image = chart_.render_image();
    const QRect under(0, shown.plot.area.bottom() + 40, image.width(), image.height() - shown.plot.area.bottom() - 40);
    EXPECT_GT(count_pixels(image, under, [](QRgb pixel) { return qGray(pixel) < 120; }), 50) << "no note drawn";
    // The band next to 0 Hz is shaded: greyer than the plot beside it.
    const int band_x = shown.plot.area.left() + 2;
    const int row_y = shown.plot.area.top() + shown.plot.area.height() / 3;
    EXPECT_LT(qGray(image.pixel(band_x, row_y)), qGray(image.pixel(shown.plot.area.center().x() + 37, row_y)));

    // Back in the time view, the notes' row is gone.
    choose(spectrum_entry);
    EXPECT_TRUE(chart_.snapshot().spectrum.notes.isEmpty());
    EXPECT_EQ(chart_.snapshot().plot.area, time_plot);
    EXPECT_TRUE(chart_.snapshot().spectrum.uncertain_bands.empty());
}

TEST_F(SpectrumView, NotesThatGoLeaveNothingOfThemBehind) {
    // The picture after notes were shown and went, strip under the plot
    // included, is the picture of a chart that never had any: back in the
    // time view, and in the spectrum view of a result that needs none.
    const Drawn close = sum_of(1'000, 1.0, {row(0, 0.5, 100.0), row(1, 0.5, 101.0)});
    const Drawn apart = sum_of(1'000, 1.0, {row(0, 0.5, 100.0), row(1, 0.5, 200.0)});
    auto never_noted = [](const Drawn& drawn, bool spectrum) {
        WaveChart fresh;
        fresh.resize(1000, 700);
        fresh.show();
        if (spectrum) fresh.set_view(ChartView::spectrum);
        fresh.plot_wave(drawn.time, drawn.values, 0.0, 1.0, drawn.rows);
        return fresh.render_image();
    };
    auto strip_under_the_plot = [](const QImage& image, const ChartSnapshot& shown) {
        return image.copy(0, shown.plot.area.bottom(), image.width(), image.height() - shown.plot.area.bottom());
    };

    draw(close);
    choose(spectrum_entry);
    ASSERT_EQ(chart_.snapshot().spectrum.notes.size(), 1);
    choose(spectrum_entry);  // back to the time view
    ASSERT_TRUE(chart_.snapshot().spectrum.notes.isEmpty());
    const QImage time_view = chart_.render_image();
    const QImage fresh_time_view = never_noted(close, false);
    EXPECT_EQ(strip_under_the_plot(time_view, chart_.snapshot()),
              strip_under_the_plot(fresh_time_view, chart_.snapshot()))
        << "the time axis' strip shows what the notes left";
    EXPECT_EQ(time_view, fresh_time_view);

    choose(spectrum_entry);
    ASSERT_EQ(chart_.snapshot().spectrum.notes.size(), 1);
    draw(apart);  // a new generation, drawn in the spectrum view, that needs no note
    ASSERT_TRUE(chart_.snapshot().spectrum.notes.isEmpty());
    const QImage spectrum_view = chart_.render_image();
    EXPECT_EQ(spectrum_view, never_noted(apart, true));
}

// Ten rows, three of them at full height side by side near 0 Hz, two a
// hundred hertz apart, one folded: on the chart as wide as a 1024 x 600
// screen leaves it and on the figure's own size, every label stays clear of
// the others, of every dot and of the legend, the legend covers no dot, and
// the frequencies along the axis keep a gap between them.
TEST_F(SpectrumView, PeakMarksAndFrequencyLabelsKeepTheirRoom) {
    const Drawn many = sum_of(
        44'100, 1.0,
        {row(0, 1.0, 100.0), row(1, 1.0, 200.0), row(2, 1.0, 300.0), row(3, 0.5, 400.0), row(4, 0.8, 1000.0),
         row(5, 0.3, 1200.0), row(6, 0.9, 5000.0), row(7, 0.4, 5100.0), row(8, 0.2, 30000.0), row(9, 0.6, 21000.0)});
    draw(many);
    choose(spectrum_entry);
    for (const QSize size : {QSize(470, 430), QSize(1000, 700)}) {
        SCOPED_TRACE(size.width());
        chart_.resize(size);
        QApplication::processEvents();
        const QImage image = chart_.render_image();
        const ChartSnapshot shown = chart_.snapshot();
        ASSERT_EQ(shown.spectrum.peak_marks.size(), 10u);
        const QRect plot = shown.plot.area;
        const auto dot_of = [&](const PeakMark& mark) {
            return QPointF(plot.left() + (mark.frequency - shown.x_axis.range.lower) /
                                             (shown.x_axis.range.upper - shown.x_axis.range.lower) * plot.width(),
                           plot.top() + (shown.y_axis.range.upper - mark.amplitude) /
                                            (shown.y_axis.range.upper - shown.y_axis.range.lower) * plot.height());
        };
        const QRect legend = shown.legend.area;
        for (std::size_t k = 0; k < shown.spectrum.peak_marks.size(); ++k) {
            const QRect label = shown.spectrum.peak_marks[k].label_area;
            SCOPED_TRACE(shown.spectrum.peak_marks[k].label.toStdString());
            ASSERT_FALSE(label.isEmpty());
            EXPECT_TRUE(plot.contains(label));
            EXPECT_FALSE(label.adjusted(-1, -1, 1, 1).intersects(legend)) << "a label touches the legend";
            for (std::size_t j = 0; j < shown.spectrum.peak_marks.size(); ++j) {
                const QPointF dot = dot_of(shown.spectrum.peak_marks[j]);
                EXPECT_FALSE(QRectF(label).adjusted(-4, -4, 4, 4).contains(dot)) << "over the dot of mark " << j;
                if (k == 0) {
                    // The dot's radius and a clear gap.
                    EXPECT_FALSE(QRectF(legend).adjusted(-8, -8, 8, 8).contains(dot)) << "the legend touches dot " << j;
                }
                if (j > k) {
                    EXPECT_FALSE(label.adjusted(-1, -1, 1, 1).intersects(shown.spectrum.peak_marks[j].label_area))
                        << "touches the label of mark " << j;
                }
            }
        }
        // The tick labels under the plot: columns with ink, and the widest
        // run of blank columns between two labels' ink.
        const int top = plot.bottom() + 6;
        const int bottom = top + 14;
        std::vector<int> inked;
        for (int x = 0; x < image.width(); ++x) {
            bool ink = false;
            for (int y = top; y <= bottom && !ink; ++y) ink = qGray(image.pixel(x, y)) < 128;
            if (ink) inked.push_back(x);
        }
        ASSERT_GE(inked.size(), 2u);
        std::vector<int> gaps;
        for (std::size_t k = 1; k < inked.size(); ++k) {
            // Within a label the digits are a few pixels apart.
            if (inked[k] - inked[k - 1] > 6) gaps.push_back(inked[k] - inked[k - 1] - 1);
        }
        ASSERT_EQ(gaps.size() + 1, static_cast<std::size_t>(shown.x_axis.tick_labels.size()));
        EXPECT_GE(*std::min_element(gaps.begin(), gaps.end()), 12) << "frequency labels run together";
    }
}

TEST_F(SpectrumView, WheelDragAndDoubleClickExploreTheFrequencyAxis) {
    const Drawn drawn = start_rows_one_to_three();
    draw(drawn);
    choose(spectrum_entry);
    const AxisRange whole_x = chart_.snapshot().x_axis.range;
    const AxisRange whole_y = chart_.snapshot().y_axis.range;

    // Towards the peaks at the left: the labels spread out as they zoom in.
    const QPoint near_peaks(plot()->mapFrom(&chart_, chart_.snapshot().plot.area.topLeft()) + QPoint(5, 100));
    const int spread_before = chart_.snapshot().spectrum.peak_marks[2].label_area.left() -
                              chart_.snapshot().spectrum.peak_marks[0].label_area.left();
    wheel(12, near_peaks);
    const AxisRange zoomed = chart_.snapshot().x_axis.range;
    EXPECT_GE(zoomed.lower, 0.0);
    EXPECT_LT(zoomed.upper - zoomed.lower, 0.25 * (whole_x.upper - whole_x.lower));
    EXPECT_LT(chart_.snapshot().plot.line_point_count, 22'051u);
    EXPECT_EQ(chart_.snapshot().title.full, start_spectrum_title) << "zooming never changes the title";
    const std::vector<PeakMark> marks = chart_.snapshot().spectrum.peak_marks;
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_GT(marks[2].label_area.left() - marks[0].label_area.left(), spread_before);

    // A drag to the left moves the view to higher frequencies.
    test_support::drag_left(plot(), 100);
    EXPECT_GT(chart_.snapshot().x_axis.range.lower, zoomed.lower);
    const QPoint centre = plot()->rect().center();

    // Out as far as it goes: never past 0 Hz or half the sampling frequency.
    wheel(-40, centre);
    EXPECT_EQ(chart_.snapshot().x_axis.range, whole_x);

    wheel(5, centre);
    QTest::mouseDClick(plot(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(chart_.snapshot().x_axis.range, whole_x);
    EXPECT_EQ(chart_.snapshot().y_axis.range, whole_y);
    EXPECT_EQ(chart_.snapshot().plot.line_point_count, 22'051u);
}

TEST_F(SpectrumView, CopiesAndSavesWhatItShows) {
    const test_support::TempFolder folder;
    const Drawn drawn = start_rows_one_to_three();
    draw(drawn);
    choose(spectrum_entry);
    plot()->setFocus();
    QTest::keyClick(plot(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(copied_.size(), 1u);
    EXPECT_GT(count_pixels(copied_[0], copied_[0].rect(), is_mark_red), 10);

    if (image_format_available(ImageFormat::svg)) {
        save_path_ = QString::fromStdString(test_support::utf8_of(folder.path() / "spectrum.svg"));
        choose(QStringLiteral("画像を保存..."));
        EXPECT_TRUE(messages_.empty());
        const std::string svg = test_support::read_file(folder.path() / "spectrum.svg");
        EXPECT_NE(svg.find("振幅スペクトル (表示範囲: 0.000～1.000秒)"), std::string::npos);
    } else {
        save_path_ = QString::fromStdString(test_support::utf8_of(folder.path() / "spectrum.png"));
        choose(QStringLiteral("画像を保存..."));
        EXPECT_TRUE(messages_.empty());
        const QImage saved(save_path_);
        EXPECT_GT(count_pixels(saved, saved.rect(), is_mark_red), 10);
    }
}

TEST_F(SpectrumView, ChosenBeforeAnyResultShowsTheEmptySpectrumChart) {
    choose(spectrum_entry);
    EXPECT_EQ(chart_.snapshot().title.full, QStringLiteral("振幅スペクトル"));
    EXPECT_EQ(chart_.snapshot().x_axis.label, QStringLiteral("周波数 (Hz)"));
    EXPECT_EQ(chart_.snapshot().x_axis.range, (AxisRange{0.0, 1.0}));
    EXPECT_EQ(chart_.snapshot().y_axis.range, (AxisRange{-1.0, 1.0}));
    EXPECT_FALSE(chart_.snapshot().legend.visible);
    choose(spectrum_entry);
    EXPECT_EQ(chart_.snapshot().title.full, QStringLiteral("重ね合わせ波形"));
    EXPECT_EQ(chart_.snapshot().x_axis.label, QStringLiteral("時間 (秒)"));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SpectrumView, AViewThatCannotBeDrawnShowsItsEmptyChartAndSaysWhy) {
    // A value that is not a number in the window: neither view can draw it.
    Drawn broken = sum_of(1'000, 1.0, {row(0, 1.0, 10.0)});
    broken.values[500] = std::numeric_limits<double>::quiet_NaN();
    draw(broken);
    ASSERT_TRUE(failure_.has_value());
    choose(spectrum_entry);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].kind, MessageKind::error);
    EXPECT_EQ(messages_[0].text.rfind("表示の切り替え中にエラーが発生しました: ", 0), 0u) << messages_[0].text;
    EXPECT_NE(messages_[0].text.find("有限でない値"), std::string::npos) << messages_[0].text;
    EXPECT_EQ(chart_.snapshot().title.full, start_spectrum_title);
    EXPECT_EQ(chart_.snapshot().x_axis.label, QStringLiteral("周波数 (Hz)"));
    EXPECT_EQ(chart_.snapshot().plot.line_point_count, 0u);
    EXPECT_FALSE(chart_.snapshot().legend.visible);
    EXPECT_EQ(chart_.snapshot().x_axis.range, (AxisRange{0.0, 1.0}));

    // One sample in the window: it has no spacing, so no frequencies; the
    // generation is told so.
    const Drawn coarse = sum_of(3, 1.0, {row(0, 1.0, 0.25)});
    draw(coarse, 0.4, 0.6);
    ASSERT_TRUE(failure_.has_value());
    EXPECT_NE(failure_->find("1点"), std::string::npos) << *failure_;
    EXPECT_EQ(chart_.snapshot().title.full, QStringLiteral("振幅スペクトル (表示範囲: 0.400～0.600秒)"));

    // Two samples draw.
    draw(coarse, 0.0, 0.5);
    EXPECT_FALSE(failure_.has_value());
    EXPECT_EQ(chart_.snapshot().plot.line_point_count, 2u);
}

}  // namespace
}  // namespace wave
