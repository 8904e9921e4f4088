// SPDX-License-Identifier: GPL-3.0-or-later

// How soon the window answers during a long generation, as a user meets it:
// the time from the click on 波形生成 to the progress dialog on the screen,
// and from a click on its キャンセル to the window taking input again. The
// window runs offscreen; the clicks are real mouse events, the cancel one
// posted from another thread at the moment a user would make it, whatever
// the window's thread is doing then.
//
// Arguments: the count of samples (one row, sampling frequency = count, one
// second), when キャンセル is clicked after the dialog shows, in
// milliseconds (negative: never; the work runs to the end), and the chart's
// view (0 the time view, 1 the spectrum view, whose drawing computes the
// spectrum of every sample).
//
// A second benchmark does the same for the switch to the spectrum view from
// the chart's menu.
//
// Counters: `click_to_dialog_ms`; `cancel_to_idle_ms` (with a cancel) or
// `click_to_idle_ms` (without one); `longest_pause_ms`, the longest time the
// window's events went unprocessed between the click and the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "app/wave_generator.h"
#include "chart/toolkit.h"
#include "chart/wave_chart.h"
#include "engine/memory.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Notes when the progress dialog shows, and how long the window's events
// wait between two passes of its event loop (a zero-length timer fires on
// every pass).
class Watcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched) != nullptr && !shown) {
            shown = Clock::now();
            dialog = static_cast<QProgressDialog*>(watched);
        }
        return false;
    }

    void pass() {
        const auto now = Clock::now();
        if (last_pass) longest_pause = std::max(longest_pause, ms_since(*last_pass, now));
        last_pass = now;
    }

    std::optional<Clock::time_point> shown;
    QProgressDialog* dialog = nullptr;
    std::optional<Clock::time_point> last_pass;
    double longest_pause = 0.0;
};

QPushButton* button(QWidget* root, const QString& text) {
    for (QPushButton* candidate : root->findChildren<QPushButton*>()) {
        if (candidate->text() == text) return candidate;
    }
    return nullptr;
}

// A press and a release on `target`'s centre, posted: they are handled when
// the window's thread next processes its events.
void post_click(QWidget* target) {
    const QPointF at = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void BM_GenerateInTheWindow(benchmark::State& state) {
    const auto samples = static_cast<std::int64_t>(state.range(0));
    const auto cancel_after = std::chrono::milliseconds(state.range(1));
    QMainWindow root;
    wave::AppServices services;
    services.show_message = [](QWidget*, const wave::UserMessage&) {};
    wave::WaveGeneratorApp app(&root, services);
    root.show();
    root.findChild<QLineEdit*>(QStringLiteral("sampling_freq"))->setText(QString::number(samples));
    root.findChild<QCheckBox*>(QStringLiteral("sine_vars_1"))->setChecked(true);
    QPushButton* generate = button(&root, QStringLiteral("波形生成"));
    if (state.range(2) == 1) {
        auto* chart = root.findChild<wave::WaveChart*>(QStringLiteral("canvas"));
        if (chart == nullptr || !wave::WaveChart::has_spectrum_view()) {
            state.SkipWithError("no spectrum view in this build");
            return;
        }
        chart->set_view(wave::ChartView::spectrum);
    }
    double dialog_ms = 0.0;
    double end_ms = 0.0;
    double pause_ms = 0.0;
    for (auto _ : state) {
        Watcher watcher;
        qApp->installEventFilter(&watcher);
        QTimer passes;
        QObject::connect(&passes, &QTimer::timeout, &watcher, [&watcher] { watcher.pass(); });
        passes.start(0);
        // The user's click on キャンセル, made from outside the window's thread.
        std::atomic<bool> done{false};
        std::optional<Clock::time_point> cancelled;
        std::thread user;
        if (cancel_after.count() >= 0) {
            user = std::thread([&] {
                while (!done && !watcher.shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (done) return;
                std::this_thread::sleep_until(*watcher.shown + cancel_after);
                if (done) return;
                QWidget* cancel = button(watcher.dialog, QStringLiteral("キャンセル"));
                if (cancel == nullptr) return;
                cancelled = Clock::now();
                post_click(cancel);
            });
        }
        const auto clicked = Clock::now();
        watcher.last_pass = clicked;
        QTest::mouseClick(generate, Qt::LeftButton);
        const auto idle = Clock::now();
        done = true;
        if (user.joinable()) user.join();
        passes.stop();
        qApp->removeEventFilter(&watcher);
        dialog_ms = watcher.shown ? ms_since(clicked, *watcher.shown) : -1.0;
        end_ms = cancelled ? ms_since(*cancelled, idle) : ms_since(clicked, idle);
        pause_ms = watcher.longest_pause;
        state.SetIterationTime(std::chrono::duration<double>(idle - clicked).count());
        if (cancel_after.count() >= 0 && !cancelled) state.SkipWithError("the work ended before キャンセル");
        if (cancelled && app.stored_result()) state.SkipWithError("a cancelled generation stored a result");
        if (!cancelled && !app.stored_result()) state.SkipWithError("the generation stored no result");
    }
    state.counters["click_to_dialog_ms"] = dialog_ms;
    state.counters[cancel_after.count() >= 0 ? "cancel_to_idle_ms" : "click_to_idle_ms"] = end_ms;
    state.counters["longest_pause_ms"] = pause_ms;
}

BENCHMARK(BM_GenerateInTheWindow)
    ->ArgNames({"samples", "cancel_after_ms", "spectrum"})
    ->Args({10'000'000, -1, 0})
    ->Args({50'000'000, 0, 0})
    ->Args({10'000'000, 0, 1})
    ->Args({10'000'000, -1, 1})
    ->Args({100'000'000, -1, 0})
    ->Args({100'000'000, 0, 0})
    ->Args({100'000'000, 300, 0})
    ->Args({100'000'000, -1, 1})
    ->Args({100'000'000, 2000, 1})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The switch to the spectrum view from the chart's menu, after a
// generation in the time view: a right-click on the plot, then a click on
// 「スペクトル表示」; the spectrum of every sample is computed first, with the
// progress dialog. Arguments: the count of samples and when キャンセル is
// clicked after the dialog shows (negative: never). Counters as for the
// generation.
void BM_SwitchToTheSpectrumInTheWindow(benchmark::State& state) {
    if (!wave::WaveChart::has_spectrum_view()) {
        state.SkipWithError("no spectrum view in this build");
        return;
    }
    const auto samples = static_cast<std::int64_t>(state.range(0));
    const auto cancel_after = std::chrono::milliseconds(state.range(1));
    QMainWindow root;
    wave::AppServices services;
    services.show_message = [](QWidget*, const wave::UserMessage&) {};
    wave::WaveGeneratorApp app(&root, services);
    root.show();
    root.findChild<QLineEdit*>(QStringLiteral("sampling_freq"))->setText(QString::number(samples));
    root.findChild<QCheckBox*>(QStringLiteral("sine_vars_1"))->setChecked(true);
    QPushButton* generate = button(&root, QStringLiteral("波形生成"));
    auto* chart = root.findChild<wave::WaveChart*>(QStringLiteral("canvas"));
    double dialog_ms = 0.0;
    double end_ms = 0.0;
    double pause_ms = 0.0;
    for (auto _ : state) {
        // A fresh result in the time view, whose spectrum is not known yet.
        state.PauseTiming();
        chart->set_view(wave::ChartView::time);
        QTest::mouseClick(generate, Qt::LeftButton);
        QWidget* plot = chart->childAt(chart->snapshot().plot.area.center());
        const QPoint at = plot->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, plot->mapToGlobal(at));
        QApplication::sendEvent(plot, &request);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* entry = nullptr;
        for (QAction* action : menu != nullptr ? menu->actions() : QList<QAction*>{}) {
            if (action->text() == QStringLiteral("スペクトル表示")) entry = action;
        }
        if (entry == nullptr) {
            state.SkipWithError("no 「スペクトル表示」 in the chart's menu");
            return;
        }
        state.ResumeTiming();
        Watcher watcher;
        qApp->installEventFilter(&watcher);
        QTimer passes;
        QObject::connect(&passes, &QTimer::timeout, &watcher, [&watcher] { watcher.pass(); });
        passes.start(0);
        std::atomic<bool> done{false};
        std::optional<Clock::time_point> cancelled;
        std::thread user;
        if (cancel_after.count() >= 0) {
            user = std::thread([&] {
                while (!done && !watcher.shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (done) return;
                std::this_thread::sleep_until(*watcher.shown + cancel_after);
                if (done) return;
                QWidget* cancel = button(watcher.dialog, QStringLiteral("キャンセル"));
                if (cancel == nullptr) return;
                cancelled = Clock::now();
                post_click(cancel);
            });
        }
        const auto clicked = Clock::now();
        watcher.last_pass = clicked;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
        const auto idle = Clock::now();
        done = true;
        if (user.joinable()) user.join();
        passes.stop();
        qApp->removeEventFilter(&watcher);
        dialog_ms = watcher.shown ? ms_since(clicked, *watcher.shown) : -1.0;
        end_ms = cancelled ? ms_since(*cancelled, idle) : ms_since(clicked, idle);
        pause_ms = watcher.longest_pause;
        state.SetIterationTime(std::chrono::duration<double>(idle - clicked).count());
        const bool switched = chart->view() == wave::ChartView::spectrum;
        if (cancelled && switched) state.SkipWithError("a cancelled switch changed the view");
        if (!cancelled && !switched) state.SkipWithError("the view was not switched");
    }
    state.counters["click_to_dialog_ms"] = dialog_ms;
    state.counters[cancel_after.count() >= 0 ? "cancel_to_idle_ms" : "click_to_idle_ms"] = end_ms;
    state.counters["longest_pause_ms"] = pause_ms;
}

BENCHMARK(BM_SwitchToTheSpectrumInTheWindow)
    ->ArgNames({"samples", "cancel_after_ms"})
    ->Args({10'000'000, -1})
    ->Args({10'000'000, 0})
    ->Args({100'000'000, -1})
    ->Args({100'000'000, 0})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    wave::keep_freed_memory_for_reuse();
    QApplication app(argc, argv);
    // The window's drawing helpers, as the window program starts them.
    if (!wave::start_drawing_helpers()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
