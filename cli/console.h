#pragma once

#include <filesystem>
#include <string_view>

namespace wave {

// What the command-line program needs of the console and the process, kept
// in one place per platform.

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

// Loads the library `file` and finds `symbol` in it; nothing when either
// is missing. The library stays loaded until the process ends.
void* load_symbol(const std::filesystem::path& file, const char* symbol);

}  // namespace wave
