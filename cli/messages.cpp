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
    line += text;
    print_line(line);
}

void say_more(std::string_view text) {
    print_line(std::string(text));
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
