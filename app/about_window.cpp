// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/about_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>
#include <QWidget>

namespace wave {
namespace {

// A top-level window that Escape closes, as users expect of a window that
// only shows something. A dialog window rather than a plain one: window
// systems keep a dialog in front of its owner (X11 is told the owner only for
// dialogs), while it stays non-modal and lives beside the main window.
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

}  // namespace

QWidget* open_about_window(QWidget* owner, const std::string& text) {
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
    // Filled first and locked afterwards, so the text goes in whatever it holds.
    text_area->setPlainText(QString::fromStdString(text));
    text_area->setReadOnly(true);

    auto* close_button = new QPushButton(QStringLiteral("閉じる"), window);
    QObject::connect(close_button, &QPushButton::clicked, window, &QWidget::close);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(0);
    layout->addWidget(text_area, 1);
    layout->addWidget(close_button, 0, Qt::AlignHCenter);

    window->show();
    return window;
}

}  // namespace wave
