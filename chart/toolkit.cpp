// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/toolkit.h"

#include <QMessageBox>
#include <QString>
#include <QtGlobal>

#include "engine/user_message.h"

namespace wave {
namespace {

void discard_note(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

void show_message_box(QWidget* parent, const UserMessage& message) {
    const QMessageBox::Icon icon = message.kind == MessageKind::error     ? QMessageBox::Critical
                                   : message.kind == MessageKind::warning ? QMessageBox::Warning
                                                                          : QMessageBox::Information;
    QMessageBox box(icon, QString::fromStdString(message.title), QString::fromStdString(message.text), QMessageBox::Ok,
                    parent);
    box.exec();
}

void silence_toolkit_notes() {
    qInstallMessageHandler(discard_note);
}

}  // namespace wave
