// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wave {

// What the command-line program needs of the console and the process, kept
// in one place per platform.

// The program's arguments as UTF-8 text, whatever the system's code page:
// on Windows they are read from the command line as the system keeps it
// (UTF-16), since `argv` there holds only what the ANSI code page can.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Writes UTF-8 text to standard error so that it reads right: on a Windows
// console as the characters it stands for, elsewhere as its bytes.
void write_standard_error(std::string_view text);

// True when standard error is shown to a person (a terminal), not a file or
// a pipe: only then is progress drawn.
bool standard_error_is_terminal();

// Makes standard output carry bytes unchanged (no newline translation), and
// a reader that goes away an ordinary write failure rather than the end of
// the process.
void prepare_standard_output();

// Writes all of `bytes` to standard output; throws std::system_error.
void write_standard_output(std::string_view bytes);

// From now on, Ctrl+C (or a termination request) sets the flag that
// `interrupted` reports instead of ending the process, so that a run can
// stop cleanly.
void catch_interrupts();
bool interrupted();

// True when `target` names a device or a pipe (/dev/null, a named pipe; NUL
// or CON on Windows): something to write into as it is, which no file can
// replace.
bool names_a_device(const std::filesystem::path& target);

// Loads the library `file` and finds `symbol` in it; nothing when either
// is missing. The library stays loaded until the process ends.
void* load_symbol(const std::filesystem::path& file, const char* symbol);

}  // namespace wave
