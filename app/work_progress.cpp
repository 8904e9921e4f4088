// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/work_progress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace wave {
namespace {

// Steps of the bar.
constexpr int bar_steps = 1000;
// How often the window's events are processed while work runs, before the
// dialog shows too: often enough that the window is redrawn and the dialog
// follows the pointer at once, rarely enough to cost the work nothing.
constexpr qint64 event_interval_ms = 30;

// The width a title bar needs to show `dialog`'s title whole: the title in
// bold, as many window systems draw it, beside the window's icon and three
// buttons, each about as wide as the bar is high, with a little space apart.
// The dialog's own contents ask for less, and a narrower dialog has its
// title cut short.
int title_bar_width(const QWidget& dialog) {
    QFont font = dialog.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int bar_height = dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dialog);
    return metrics.horizontalAdvance(dialog.windowTitle()) + 4 * bar_height + 2 * metrics.averageCharWidth();
}

}  // namespace

WindowProgress::WindowProgress(QWidget* window, QString text, std::chrono::milliseconds delay)
    : window_(window), text_(std::move(text)), delay_(delay) {
    started_.start();
    since_events_.start();
}

WindowProgress::~WindowProgress() {
    if (dialog_) {
        delete dialog_;
        QApplication::restoreOverrideCursor();
    }
}

void WindowProgress::report(std::uint64_t done, std::uint64_t total) {
    if (total > 0) {
        const double fraction = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
        value_ = static_cast<int>(fraction * bar_steps);
    }
    keep_window_alive();
}

bool WindowProgress::stop_requested() {
    keep_window_alive();
    return cancelled_;
}

void WindowProgress::keep_window_alive() {
    if (!dialog_ && !cancelled_ && !window_.isNull() && started_.elapsed() >= delay_.count()) {
        dialog_ = new QProgressDialog(text_, QStringLiteral("キャンセル"), 0, bar_steps, window_);
        dialog_->setWindowTitle(window_->window()->windowTitle());
        dialog_->setMinimumWidth(title_bar_width(*dialog_));
        dialog_->resize(std::max(dialog_->width(), dialog_->minimumWidth()), dialog_->height());
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        // A screen reader announces the work's progress through the bar's
        // value; the bar bears the dialog's text as its name.
        if (auto* bar = dialog_->findChild<QProgressBar*>()) bar->setAccessibleName(text_);
        QObject::connect(dialog_, &QProgressDialog::canceled, dialog_, [this] { cancelled_ = true; });
        dialog_->setValue(value_);
        dialog_->show();
        // The work's wait cursor would hide that the button can be pressed.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    } else if (since_events_.elapsed() < event_interval_ms) {
        return;
    }
    since_events_.restart();
    if (!dialog_) {
        // Before the dialog shows, the window is still drawn and its timers
        // run, but it takes no input: what the user does meanwhile waits for
        // the dialog, which then keeps it from the window.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    dialog_->setValue(value_);
    QCoreApplication::processEvents();
}

}  // namespace wave
