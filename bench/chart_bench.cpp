// SPDX-License-Identifier: GPL-3.0-or-later

// Speed of the waveform chart: drawing a result from scratch into a
// 1000 x 700 picture, offscreen. The drawn wave is the sum of ten sines over
// one second.
//
// Counters: `retained_B_per_point` is the heap the chart keeps per drawn
// sample after drawing (its one copy of the selected samples is 16 bytes a
// point); `peak_rss_MiB` is the process' peak resident memory so far, the
// input vectors included.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QWheelEvent>
#include <QtGlobal>

#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "bench/ten_sines.h"
#include "chart/legend_placement.h"
#include "chart/toolkit.h"
#include "chart/wave_chart.h"
#include "engine/memory.h"

namespace {

using bench::Samples;
using bench::ten_sines;

// The rows of ten_sines, for the spectrum view's marks.
std::vector<wave::SineComponent> ten_rows() {
    std::vector<wave::SineComponent> rows;
    for (std::size_t row = 0; row < 10; ++row) {
        const double frequency = 100.0 * static_cast<double>(row + 1);
        rows.push_back({row, 1.0, frequency, 2.0 * std::numbers::pi * frequency, 0.0, 0.0});
    }
    return rows;
}

std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void show(wave::WaveChart& chart) {
    chart.resize(1000, 700);
    chart.show();
    QApplication::processEvents();
}

// What a chart keeps once it has drawn `samples`, per sample.
double retained_bytes_per_point(const Samples& samples) {
    wave::WaveChart chart;
    show(chart);
    const std::size_t before = heap_in_use();
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);
    const double retained = static_cast<double>(heap_in_use()) - static_cast<double>(before);
    return retained / static_cast<double>(samples.time.size());
}

// Draws `samples` from scratch (plot_wave replots the whole chart into
// QCustomPlot's 1000 x 700 buffer) and, when `grab` is set, copies the
// picture out into a QImage as well.
void draw(wave::WaveChart& chart, const Samples& samples, bool grab) {
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);
    if (grab) {
        QImage image = chart.render_image();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// A user generating the same length again and again.
void BM_PlotWave(benchmark::State& state) {
    const Samples& samples = ten_sines(static_cast<std::size_t>(state.range(0)));
    const bool grab = state.range(1) != 0;
    {
        wave::WaveChart chart;
        show(chart);
        for (auto _ : state) {
            draw(chart, samples, grab);
        }
    }
    state.counters["retained_B_per_point"] = retained_bytes_per_point(samples);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_PlotWave)
    ->ArgNames({"points", "grab"})
    ->ArgsProduct({{44'100, 10'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first drawing of a chart that was just shown: its buffers and the
// grabbed image are fresh memory, which costs page faults.
void BM_PlotWaveFirstTime(benchmark::State& state) {
    const Samples& samples = ten_sines(static_cast<std::size_t>(state.range(0)));
    const bool grab = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto chart = std::make_unique<wave::WaveChart>();
        show(*chart);
        state.ResumeTiming();
        draw(*chart, samples, grab);
        state.PauseTiming();
        chart.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlotWaveFirstTime)
    ->ArgNames({"points", "grab"})
    ->ArgsProduct({{44'100, 10'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Redrawing a drawn chart, as when its window is resized.
void BM_Redraw(benchmark::State& state) {
    const Samples& samples = ten_sines(static_cast<std::size_t>(state.range(0)));
    wave::WaveChart chart;
    show(chart);
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);
    int width = 1000;
    for (auto _ : state) {
        width = width == 1000 ? 999 : 1000;
        chart.resize(width, 700);
        QApplication::processEvents();
        QImage image = chart.render_image();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Redraw)->Arg(44'100)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of the mouse wheel over a drawn chart, in and out in turn, until
// the chart is drawn again: the samples in view are picked, thinned and
// drawn, and the value axis follows them.
void BM_WheelStep(benchmark::State& state) {
    const Samples& samples = ten_sines(static_cast<std::size_t>(state.range(0)));
    wave::WaveChart chart;
    show(chart);
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0);
    QWidget* plot = chart.childAt(chart.snapshot().plot.area.center());
    const QPointF at = plot->mapFrom(&chart, chart.snapshot().plot.area.center());
    int direction = 1;
    for (auto _ : state) {
        QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120 * direction), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &wheel);
        QApplication::processEvents();  // the chart redraws once control is back in the event loop
        QImage image = chart.render_image();
        benchmark::DoNotOptimize(image.constBits());
        direction = -direction;
    }
    state.counters["points_in_view"] = static_cast<double>(chart.snapshot().plot.line_point_count);
}
BENCHMARK(BM_WheelStep)->Arg(44'100)->Arg(10'000'000)->Arg(100'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A result drawn from scratch in the spectrum view: the display window's
// spectrum computed, drawn and its peaks marked.
void BM_PlotSpectrum(benchmark::State& state) {
    if (!wave::WaveChart::has_spectrum_view()) {
        state.SkipWithError("this build draws no spectra");
        return;
    }
    const Samples& samples = ten_sines(static_cast<std::size_t>(state.range(0)));
    const std::vector<wave::SineComponent> rows = ten_rows();
    wave::WaveChart chart;
    show(chart);
    chart.set_view(wave::ChartView::spectrum);
    for (auto _ : state) {
        chart.plot_wave(samples.time, samples.values, 0.0, 1.0, rows);
        QImage image = chart.render_image();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PlotSpectrum)->Arg(44'100)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Switching between the views of a drawn result, as 「スペクトル表示」 does,
// until the chart is drawn again; the spectrum was computed once before.
void BM_SwitchView(benchmark::State& state) {
    if (!wave::WaveChart::has_spectrum_view()) {
        state.SkipWithError("this build draws no spectra");
        return;
    }
    const Samples& samples = ten_sines(static_cast<std::size_t>(state.range(0)));
    const std::vector<wave::SineComponent> rows = ten_rows();
    wave::WaveChart chart;
    show(chart);
    chart.plot_wave(samples.time, samples.values, 0.0, 1.0, rows);
    chart.set_view(wave::ChartView::spectrum);
    chart.set_view(wave::ChartView::time);
    bool spectrum = false;
    for (auto _ : state) {
        spectrum = !spectrum;
        chart.set_view(spectrum ? wave::ChartView::spectrum : wave::ChartView::time);
        QImage image = chart.render_image();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SwitchView)->Arg(44'100)->Arg(10'000'000)->Arg(100'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Point {
    double x;
    double y;
};

// The legend's choice on its own, over every sample of the line.
void BM_ChooseLegendPlace(benchmark::State& state) {
    const Samples& samples = ten_sines(static_cast<std::size_t>(state.range(0)));
    std::vector<Point> line(samples.time.size());
    for (std::size_t k = 0; k < line.size(); ++k) {
        line[k] = {samples.time[k], samples.values[k]};
    }
    // About the legend's size in a 1000 x 700 chart.
    const wave::Box area{0.013, 0.987, -11.0, 11.0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            wave::choose_legend_place(std::span<const Point>(line), &Point::x, &Point::y, area, 0.165, 1.1));
    }
}
BENCHMARK(BM_ChooseLegendPlace)->Arg(44'100)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The window program's memory setting: freed memory stays with the process.
    wave::keep_freed_memory_for_reuse();
    QApplication app(argc, argv);
    // And its drawing helpers, which the window starts before it draws.
    if (!wave::start_drawing_helpers()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
