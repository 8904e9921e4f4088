// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Everything wavegen says. On standard error each line reads
// "<prefix>: <text>", the prefix telling what the line is: "wavegen" for a
// wrong command line or an interrupted run, a message's title (エラー, 警告)
// for a refusal, "注意" for a note that changes no output.

#include <string_view>

#include "engine/files.h"
#include "engine/progress.h"
#include "engine/user_message.h"

namespace wave {

// The one printer of standard error: "<prefix>: <text>", or the text alone
// for a line that goes on from the one before (the usage line after a
// usage error). A progress bar on the terminal is taken off first.
void say(std::string_view prefix, std::string_view text);
void say_more(std::string_view text);

inline void say_usage(std::string_view text) {
    say("wavegen", text);
}
inline void say_message(const UserMessage& message) {
    say(message.title, message.text);
}
inline void say_note(std::string_view text) {
    say("注意", text);
}
// The line of a run the user stopped (Ctrl+C).
inline void say_interrupted() {
    say("wavegen", "中断しました。");
}

// The progress bar: `line` drawn over the bar before it at the start of the
// terminal's last line, until a line is said or the bar is cleared.
void show_progress_line(std::string_view line);
void clear_progress_line();

// True once a line could not be written to standard error: a successful
// run then ends with status 1, its report not having reached the user.
bool standard_error_failed();

// Text for standard output (help, version, the summary), its lines ending
// as the platform's text files' lines do, written by the one writer as every
// output to standard output is.
WriteOutcome print_text(std::string_view text, Progress* progress = nullptr);

}  // namespace wave
