// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the programs with a window or a chart (the window program, wavegen's
// chart module) ask of the toolkit the same way.

class QWidget;

namespace wave {

struct UserMessage;

// Shows `message` as a modal message box over `parent`: its title and text,
// the icon of its kind (error, warning, information) and a single OK button.
void show_message_box(QWidget* parent, const UserMessage& message);

// Keeps the toolkit's own notes (about the platform plugin, fonts, ...) out
// of the program's output: the programs speak through their windows and
// their own messages only. A fatal error, after which the toolkit ends the
// process (no display to show the window on), is still printed on standard
// error.
void silence_toolkit_notes();

}  // namespace wave
