// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/about_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTextOption>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/text_encoding.h"

namespace wave {
namespace {

// A top-level window that Escape closes, as users expect of a window that
// only shows something. A dialog window rather than a plain one: window
// systems keep a dialog in front of its owner (X11 is told the owner only for
// dialogs), while it stays non-modal and lives beside the main window, where
// the window system places it (a QDialog would centre itself on its owner).
class AboutWindow final : public QWidget {
public:
    explicit AboutWindow(QWidget* owner)
        : QWidget(owner, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// The About text as shown: a line longer than this is shown as several
// (at a character's boundary), for the text area lays out a line whole
// before it shows any of it, and one line of megabytes would hold the
// window for many seconds. Every character is still there.
constexpr qsizetype longest_shown_line = 4096;

// Assistive technology announces an About window as the dialog it is.
QAccessibleInterface* about_accessible(const QString&, QObject* object) {
    if (auto* window = dynamic_cast<AboutWindow*>(object)) return new QAccessibleWidget(window, QAccessible::Dialog);
    return nullptr;
}

// UTF-8 as Qt's text, a byte-order mark at the start kept as the character
// U+FEFF, as the file's text holds it (Qt's own conversion drops it).
QString qt_text(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (!text.starts_with(mark)) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    text.remove_prefix(mark.size());
    return QChar(0xFEFF) + QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString with_long_lines_broken(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    qsizetype line_length = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c == QLatin1Char('\n')) {
            line_length = 0;
        } else if (line_length >= longest_shown_line && !c.isLowSurrogate()) {
            shown += QLatin1Char('\n');
            line_length = 0;
        }
        if (c != QLatin1Char('\n')) ++line_length;
        shown += c;
    }
    return shown;
}

// How far a new About window lies right of and below the one opened before,
// so that both are seen, the earlier one's title bar showing above the new one.
constexpr int cascade_step = 30;

// The About windows of `owner` that are open, but for `except`, oldest first.
std::vector<const AboutWindow*> open_about_windows(const QWidget* owner, const AboutWindow* except) {
    std::vector<const AboutWindow*> windows;
    if (owner == nullptr) return windows;
    for (const QObject* child : owner->children()) {
        const auto* window = dynamic_cast<const AboutWindow*>(child);
        if (window != nullptr && window != except && window->isVisible()) windows.push_back(window);
    }
    return windows;
}

// Places `window` a step right of and below the last of `open` (the About
// windows already open), within the free area of that window's screen. Where
// it would reach past that area it starts again at the area's top left
// corner, stepping on past any open window that lies exactly there.
void cascade(QWidget* window, const std::vector<const AboutWindow*>& open) {
    const QWidget* previous = open.back();
    const QRect frame = previous->frameGeometry();
    // The new window's frame: its own size with the frame the previous one has.
    const QSize frame_size = window->size() + (frame.size() - previous->size());
    const QPoint step(cascade_step, cascade_step);
    QPoint at = frame.topLeft() + step;
    if (const QScreen* screen = previous->screen()) {
        const QRect free = screen->availableGeometry();
        auto fits = [&](QPoint corner) { return free.contains(QRect(corner, frame_size)); };
        auto taken = [&](QPoint corner) {
            return std::any_of(open.begin(), open.end(), [corner](const AboutWindow* w) { return w->pos() == corner; });
        };
        if (!fits(at)) {
            at = free.topLeft();
            while (taken(at) && fits(at + step)) at += step;
        }
    }
    window->move(at);
}

}  // namespace

QWidget* open_about_window(QWidget* owner, const std::string& text) {
    static const bool announced = (QAccessible::installFactory(about_accessible), true);
    (void)announced;
    auto* window = new AboutWindow(owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("アプリケーション情報"));
    window->resize(600, 500);

    auto* text_area = new QPlainTextEdit(window);
    text_area->setObjectName(QStringLiteral("about_text"));
    text_area->setWordWrapMode(QTextOption::WordWrap);
    text_area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_area->document()->setDocumentMargin(10);
    // Filled first and locked afterwards, so the text goes in whatever it holds;
    // its lines stay lines, but a control character or a mark that reorders
    // them is seen as an escape, as in every message.
    text_area->setPlainText(with_long_lines_broken(qt_text(visible_text(text))));
    text_area->setReadOnly(true);
    // The area has no label of its own: a screen reader calls it by the
    // window's title.
    text_area->setAccessibleName(window->windowTitle());

    auto* close_button = new QPushButton(QStringLiteral("閉じる"), window);
    QObject::connect(close_button, &QPushButton::clicked, window, &QWidget::close);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(0);
    layout->addWidget(text_area, 1);
    layout->addWidget(close_button, 0, Qt::AlignHCenter);

    if (const auto open = open_about_windows(owner, window); !open.empty()) cascade(window, open);
    window->show();
    return window;
}

}  // namespace wave
