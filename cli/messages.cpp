// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/messages.h"

#include <string>

#include "cli/console.h"
#include "engine/text_encoding.h"

namespace wave {
namespace {

bool error_stream_failed = false;

void print_line(const std::string& line) {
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

bool standard_error_failed() {
    return error_stream_failed;
}

void print_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += text_line_end;
        } else {
            out += c;
        }
    }
    write_standard_output(out);
}

}  // namespace wave
