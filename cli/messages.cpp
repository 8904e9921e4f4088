// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/messages.h"

#include <string>

#include "cli/console.h"
#include "engine/text_encoding.h"

namespace wave {
namespace {

bool error_stream_failed = false;
bool progress_shown = false;

void print_line(const std::string& line) {
    clear_progress_line();
    // Appended, not "+": a std::string + "\n" trips a wrong GCC 12 warning.
    std::string text = line;
    text += '\n';
    if (!write_standard_error(text)) error_stream_failed = true;
}

}  // namespace

void say(std::string_view prefix, std::string_view text) {
    std::string line(prefix);
    line += ": ";
    // Text from files and options is in it: no byte of it may act on the
    // terminal (set its title, clear the screen) or cut the line short.
    line += visible_text(text);
    print_line(line);
}

void say_more(std::string_view text) {
    print_line(visible_text(text));
}

void show_progress_line(std::string_view line) {
    std::string text(1, '\r');
    text += line;
    text += ' ';
    // The bar is no report: a bar that could not be drawn fails no run.
    write_standard_error(text);
    progress_shown = true;
}

void clear_progress_line() {
    if (!progress_shown) return;
    std::string blank(1, '\r');
    blank.append(80, ' ');
    blank += '\r';
    write_standard_error(blank);
    progress_shown = false;
}

bool standard_error_failed() {
    return error_stream_failed;
}

WriteOutcome print_text(std::string_view text, Progress* progress) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += text_line_end;
        } else {
            out += c;
        }
    }
    return write_output(OutputTarget::to_standard_output(), out, progress);
}

}  // namespace wave
