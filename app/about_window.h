// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

class QWidget;

namespace wave {

// Opens a new, non-modal About window owned by `owner`, showing `text`
// read-only. Each call opens another window; each closes on its own.
QWidget* open_about_window(QWidget* owner, const std::string& text);

}  // namespace wave
