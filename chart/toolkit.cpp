// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/toolkit.h"

#include <QMessageBox>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/text_encoding.h"
#include "engine/user_message.h"

namespace wave {
namespace {

// Qt's own handler, which prints, for the one kind of message kept.
QtMessageHandler toolkit_handler = nullptr;

// A fatal error ends the process as soon as it has been handled (no X
// server to connect to, say): it alone is passed on, the only word of why
// the program ended.
void discard_note(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) return;
    if (toolkit_handler != nullptr) {
        toolkit_handler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::fflush(stderr);
    }
}

// A message's line longer than this is cut with "…": a box lays out its
// whole text at once, and megabytes of it would hold the window for minutes.
constexpr std::size_t longest_message_line = 2000;

std::string bounded_lines(const std::string& text) {
    std::string bounded;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        bounded += shortened_text(std::string_view(text).substr(start, end - start), longest_message_line);
        if (end == std::string::npos) return bounded;
        bounded += '\n';
        start = end + 1;
    }
}

}  // namespace

void show_message_box(QWidget* parent, const UserMessage& message) {
    const QMessageBox::Icon icon = message.kind == MessageKind::error     ? QMessageBox::Critical
                                   : message.kind == MessageKind::warning ? QMessageBox::Warning
                                                                          : QMessageBox::Information;
    // Shown as plain text, with what a file or field brought in escaped: a
    // value that looks like markup stays text, a control character or a NUL
    // is seen, not obeyed or cut at.
    QMessageBox box(icon, QString::fromStdString(visible_text(shortened_text(message.title, longest_message_line))),
                    QString::fromStdString(visible_text(bounded_lines(message.text))), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void silence_toolkit_notes() {
    const QtMessageHandler previous = qInstallMessageHandler(discard_note);
    // Installed twice, the first call's handler stays the one that prints.
    if (previous != discard_note) toolkit_handler = previous;
}

}  // namespace wave
