// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QCoreApplication;
class QTranslator;

namespace wave {

// Gives Qt's own texts (a text field's context menu, the file dialog,
// standard buttons) in Japanese, like the rest of the window: installs Qt's
// Japanese translation, looked for beside the program (in "translations" or
// the program's own folder, as a Windows installation has it) and then where
// Qt keeps its translations. Returns the installed translator, owned by
// `application`, or nullptr when no translation was found: Qt then keeps its
// English texts and nothing else changes.
QTranslator* install_qt_translations(QCoreApplication& application);

}  // namespace wave
