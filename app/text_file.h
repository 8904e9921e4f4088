// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace wave {

// Why a whole-file read did or did not give the file's bytes.
enum class FileReadStatus {
    ok,
    not_found,    // nothing exists at that path
    folder,       // the path names a folder
    not_a_file,   // a pipe, a device or a socket, which may never end or never answer
    cannot_open,  // it exists but could not be opened (permissions, ...)
    too_large,    // larger than the reader's bound
    read_failed,  // it was opened but reading stopped with an error
};

struct FileContents {
    FileReadStatus status = FileReadStatus::ok;
    std::string bytes;        // the whole file when status is ok, empty otherwise
    std::uintmax_t size = 0;  // bytes found: the file's size, or for too_large at least the bound plus one
};

// Opens the file, reads all of it and closes it again; nothing is kept between
// calls. The bytes are returned exactly as stored. Only a regular file (or a
// link to one) is opened, so a pipe or a device never blocks or floods the
// reader, and no more than `max_bytes` are ever held: a longer file is
// reported as too large.
FileContents read_whole_file(const std::filesystem::path& file, std::uintmax_t max_bytes);

// True when `text` is well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Turns every CR LF pair and every lone CR into a single LF; all other bytes
// are kept.
std::string normalise_line_breaks(std::string_view text);

// The path as UTF-8 text, the same on every platform.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace wave
