// SPDX-License-Identifier: GPL-3.0-or-later

// A chart drawn only into pictures (wavegen's) gives the very pictures and
// layout of a chart drawn on a screen, over generated waves, windows, views
// and sizes.
#include "chart/wave_chart.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace wave {
namespace {

struct Drawing {
    std::vector<double> time;
    std::vector<double> values;
    std::vector<SineComponent> rows;
    double graph_start = 0.0;
    double graph_end = 1.0;
    ChartView view = ChartView::time;
    QSize size;
};

std::ostream& operator<<(std::ostream& out, const Drawing& d) {
    return out << d.time.size() << " samples, " << d.rows.size() << " rows, window " << d.graph_start << " to "
               << d.graph_end << (d.view == ChartView::spectrum ? ", spectrum" : ", time") << ", " << d.size.width()
               << "x" << d.size.height();
}

// A sum of up to ten sines of amplitudes from a thousandth to a million,
// sampled over one second, in a window inside it, at a size from a narrow
// one to the figure's.
Drawing generated(std::uint32_t seed) {
    std::mt19937 random(seed);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto whole = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Drawing d;
    const auto count = static_cast<std::size_t>(whole(64, 30000));
    const double rate = static_cast<double>(count - 1);
    const int row_count = whole(1, 10);
    for (int r = 0; r < row_count; ++r) {
        const double amplitude = std::pow(10.0, uniform(-3.0, 6.0));
        const double frequency = uniform(1.0, rate / 2.0);
        d.rows.push_back({static_cast<std::size_t>(r), amplitude, frequency, 2.0 * std::numbers::pi * frequency,
                          uniform(-3.0, 3.0), uniform(-1.0, 1.0) * amplitude});
    }
    for (std::size_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) / rate;
        double sum = 0.0;
        for (const SineComponent& row : d.rows) sum += row.amplitude * std::sin(row.omega * t + row.phi) + row.offset;
        d.time.push_back(t);
        d.values.push_back(sum);
    }
    d.graph_start = uniform(0.0, 0.9);
    d.graph_end = std::min(1.0, d.graph_start + std::pow(10.0, uniform(-2.5, 0.0)));
    const bool spectrum = WaveChart::has_spectrum_view() && whole(0, 2) == 0;
    d.view = spectrum ? ChartView::spectrum : ChartView::time;
    auto size = [&] { return QSize(whole(180, 1000), whole(300, 700)); };
    d.size = whole(0, 1) == 0 ? QSize(1000, 700) : size();
    return d;
}

// What a picture and a layout are made of, for comparing two charts.
struct Shown {
    QByteArray png;
    QByteArray svg;
    QImage image;
    ChartSnapshot snapshot;
};

// Drawn as wavegen draws: sized and shown (on no screen), then drawn; then
// resized to `resized` where one is given.
Shown draw(ChartUse use, const Drawing* d, QSize size, std::optional<QSize> resized = std::nullopt) {
    WaveChart chart(use);
    chart.setAttribute(Qt::WA_DontShowOnScreen);
    chart.resize(size);
    chart.show();
    if (d != nullptr) {
        chart.set_view(d->view);
        static_cast<void>(chart.plot_wave(d->time, d->values, d->graph_start, d->graph_end, d->rows));
    }
    if (resized) chart.resize(*resized);
    // What a chart on a screen has queued runs, as it would in the window;
    // wavegen runs no event loop.
    if (use == ChartUse::on_screen) {
        for (int pass = 0; pass < 8; ++pass) QCoreApplication::processEvents();
    }
    Shown shown;
    shown.png = chart.image_bytes(ImageFormat::png);
    if (image_format_available(ImageFormat::svg)) shown.svg = chart.image_bytes(ImageFormat::svg);
    shown.image = chart.render_image();
    shown.snapshot = chart.snapshot();
    return shown;
}

void expect_same(const Shown& screen, const Shown& pictures) {
    EXPECT_FALSE(screen.png.isEmpty());
    EXPECT_TRUE(screen.png == pictures.png) << "the PNG files differ";
    EXPECT_TRUE(screen.svg == pictures.svg) << "the SVG files differ";
    EXPECT_TRUE(screen.image == pictures.image) << "the pictures as on screen differ";
    const ChartSnapshot& a = screen.snapshot;
    const ChartSnapshot& b = pictures.snapshot;
    EXPECT_EQ(a.title.shown, b.title.shown);
    EXPECT_EQ(a.title.area, b.title.area);
    EXPECT_EQ(a.x_axis.ticks, b.x_axis.ticks);
    EXPECT_EQ(a.x_axis.tick_labels, b.x_axis.tick_labels);
    EXPECT_EQ(a.y_axis.ticks, b.y_axis.ticks);
    EXPECT_EQ(a.y_axis.tick_labels, b.y_axis.tick_labels);
    EXPECT_EQ(a.legend.area, b.legend.area);
    EXPECT_EQ(a.plot.area, b.plot.area);
    EXPECT_EQ(a.spectrum.notes, b.spectrum.notes);
}

TEST(PicturesOnlyChart, EmptyChartIsTheScreensAtEverySize) {
    for (const QSize size : {QSize(1000, 700), QSize(330, 450), QSize(180, 300)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        expect_same(draw(ChartUse::on_screen, nullptr, size), draw(ChartUse::pictures_only, nullptr, size));
    }
}

TEST(PicturesOnlyChart, DrawsWhatTheScreensChartDrawsOverGeneratedCases) {
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        const Drawing d = generated(seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        SCOPED_TRACE(::testing::PrintToString(d));
        expect_same(draw(ChartUse::on_screen, &d, d.size), draw(ChartUse::pictures_only, &d, d.size));
    }
}

TEST(PicturesOnlyChart, IsLaidOutAgainForANewSize) {
    // The title of the figure's width is too wide for the narrow chart:
    // drawn in it as it was laid out before, it would be cut.
    Drawing d;
    for (std::size_t k = 0; k < 44100; ++k) {
        const double t = static_cast<double>(k) / 44099.0;
        d.time.push_back(t);
        d.values.push_back(std::sin(2.0 * std::numbers::pi * 100.0 * t));
    }
    for (const QSize narrow : {QSize(330, 450), QSize(180, 300)}) {
        SCOPED_TRACE(std::to_string(narrow.width()) + "x" + std::to_string(narrow.height()));
        const Shown screen = draw(ChartUse::on_screen, &d, QSize(1000, 700), narrow);
        const Shown pictures = draw(ChartUse::pictures_only, &d, QSize(1000, 700), narrow);
        EXPECT_EQ(QImage::fromData(pictures.png).size(), narrow);
        expect_same(screen, pictures);
    }
}

}  // namespace
}  // namespace wave
