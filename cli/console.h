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

// Makes sure the three standard streams are open. One the program was
// started without is taken by a placeholder that refuses every write, so
// that no file the program opens later takes its number (and receives what
// was meant for the stream), and a write to it fails as it should.
void guard_standard_streams();

// Writes UTF-8 text to standard error so that it reads right: on a Windows
// console as the characters it stands for, elsewhere as its bytes. False
// when it could not be written.
bool write_standard_error(std::string_view text);

// True when standard error is shown to a person (a terminal), not a file or
// a pipe: only then is progress drawn.
bool standard_error_is_terminal();

// Makes standard output carry bytes unchanged (no newline translation).
void prepare_standard_output();

// From now on, Ctrl+C (or a termination request, or the terminal closed)
// sets the flag that `interrupted` reports instead of ending the process,
// so that a run can stop cleanly; a write that waits for a reader is cut
// short by it. A second one while the first is honoured ends the process
// at once (status 130), the temporary files being written removed.
void catch_interrupts();
bool interrupted();
// From now on stop requests are ignored: the one before is being honoured.
void ignore_interrupts();

// Loads the library `file` and finds `symbol` in it; nothing when either
// is missing. Where the file is there but cannot be loaded (unreadable,
// damaged, missing a library of its own) or lacks the symbol, `failure`
// gets the system's reason. The library stays loaded until the process ends.
void* load_symbol(const std::filesystem::path& file, const char* symbol, std::string* failure = nullptr);

}  // namespace wave
