// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <chrono>

#include "engine/progress.h"

class QProgressDialog;
class QWidget;

namespace wave {

// The progress of work that runs on the window's thread. Work that is done
// within `delay` shows nothing; longer work shows a dialog, modal to
// `window`, with `text`, a bar and a 「キャンセル」 button. Between the work's
// blocks the window's events are processed (every 30 ms, before the dialog
// too), so the window and the dialog are drawn and the button answers; the
// window itself takes no input meanwhile. The dialog goes with this object.
class WindowProgress final : public Progress {
public:
    WindowProgress(QWidget* window, QString text, std::chrono::milliseconds delay);
    ~WindowProgress() override;
    WindowProgress(const WindowProgress&) = delete;
    WindowProgress& operator=(const WindowProgress&) = delete;

    void report(std::uint64_t done, std::uint64_t total) override;
    bool stop_requested() override;

private:
    void keep_window_alive();

    QPointer<QWidget> window_;
    QString text_;
    std::chrono::milliseconds delay_;
    QElapsedTimer started_;
    QElapsedTimer since_events_;
    QPointer<QProgressDialog> dialog_;
    int value_ = 0;
    bool cancelled_ = false;
};

}  // namespace wave
