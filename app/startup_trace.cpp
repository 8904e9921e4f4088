// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/startup_trace.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/number_parse.h"

namespace wave {

namespace {

// The system clock, not a steady one: the start moment comes from another process as seconds since
// the epoch.
double seconds_since_epoch() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// With `started` at 1000.0 and the clock at 1000.25, the step "main" prints "start: main 0.250".
void say(const char* step, double started) {
    std::fprintf(stderr, "start: %s %.3f\n", step, seconds_since_epoch() - started);
    std::fflush(stderr);
}

// Waits for the first paint of `window` or of anything in it, and says so
// once the event loop is back, when everything painted with it is.
class FirstPaint : public QObject {
public:
    // The window is the parent, so the filter goes with a window that is destroyed unpainted.
    FirstPaint(QWidget* window, double started) : QObject(window), window_(window), started_(started) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* widget = qobject_cast<QWidget*>(watched);
        // Installed on the application, the filter sees other windows' events too; window()
        // narrows them to this one.
        if (event->type() == QEvent::Paint && widget != nullptr && widget->window() == window_) {
            // Removed at the first match, or each further paint before the timer fires would queue
            // another report.
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                say("painted", started_);
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget* window_;
    double started_;
};

}  // namespace

StartupTrace::StartupTrace() {
    const char* value = std::getenv("WAVE_STARTUP_TRACE");
    if (value == nullptr) return;
    // A value that is not a finite number above zero leaves started_ empty, which silences both
    // methods below.
    if (const std::optional<double> started = parse_number(value); started && std::isfinite(*started) && *started > 0)
        started_ = *started;
}

void StartupTrace::step(const char* step) const {
    if (started_) say(step, *started_);
}

void StartupTrace::after_first_paint(QWidget* window) const {
    if (started_) qApp->installEventFilter(new FirstPaint(window, *started_));
}

}  // namespace wave
