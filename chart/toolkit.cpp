// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/toolkit.h"

#include <QMessageBox>
#include <QString>
#include <QtGlobal>

#include "engine/text_encoding.h"
#include "engine/user_message.h"

namespace wave {
namespace {

void discard_note(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

void show_message_box(QWidget* parent, const UserMessage& message) {
    const QMessageBox::Icon icon = message.kind == MessageKind::error     ? QMessageBox::Critical
                                   : message.kind == MessageKind::warning ? QMessageBox::Warning
                                                                          : QMessageBox::Information;
    // Shown as plain text, with what a file or field brought in escaped: a
    // value that looks like markup stays text, a control character or a NUL
    // is seen, not obeyed or cut at.
    QMessageBox box(icon, QString::fromStdString(visible_text(message.title)),
                    QString::fromStdString(visible_text(message.text)), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void silence_toolkit_notes() {
    qInstallMessageHandler(discard_note);
}

}  // namespace wave
