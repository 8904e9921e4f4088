// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

class QWidget;

namespace wave {

// Opens a new, non-modal About window owned by `owner`, showing `text`
// read-only. Each call opens another window; each closes on its own. A
// window opens a little right of and below the one opened before it, if
// that is still open, within the screen's free area.
QWidget* open_about_window(QWidget* owner, const std::string& text);

}  // namespace wave
