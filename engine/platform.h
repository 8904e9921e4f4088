// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the engine asks of the operating system, one platform beside the
// other: memory, error texts and (declared with the CSV names it serves) the
// local clock. Files are platform_files.cpp's (engine/files.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace wave {

// The end of a line in the text files the program writes: the platform's
// own, so that the files read as text files there.
#if defined(_WIN32)
inline constexpr std::string_view text_line_end = "\r\n";
#else
inline constexpr std::string_view text_line_end = "\n";
#endif

#if defined(_WIN32)
// Text between UTF-8, which the program keeps everywhere, and the UTF-16 of
// Windows' own functions; never through the ANSI code page, which cannot
// hold every name.
std::string utf8_from_wide(std::wstring_view text);
std::wstring wide_from_utf8(std::string_view text);
#endif

// The system's description of an error, as UTF-8 text without a trailing
// period or line break, for messages shown to the user.
std::string describe_error(const std::error_code& error);

// Memory

// Bytes of memory this process can still have backed right now without
// swapping or being stopped: the smallest of what the machine has available,
// what the process's address-space limit leaves and what its control group's
// limit leaves. Nothing where the platform tells none of these.
std::optional<std::uint64_t> available_memory_bytes();

// Asks the operating system to back the given, not yet touched range with
// large pages where it can. Only a hint: nothing changes but the speed of
// the first touch, which for large arrays otherwise costs one fault per 4 KiB.
void prefer_large_pages(void* begin, std::size_t bytes);

// Tunes the allocator of this process to keep freed memory for the next
// generation instead of returning it to the operating system at once: where
// mapping fresh pages is slow, that is most of a generation's time. Called
// once at start by programs that generate repeatedly.
void keep_freed_memory_for_reuse();

namespace detail {

// What the memory limits of the control groups named in `self_cgroup` (the
// text of /proc/self/cgroup) leave, looked up below `cgroup_root` (where the
// control-group file system is mounted): the smallest of limit minus use over
// the group and every group above it. Nothing when no group sets a limit.
// Linux only; exposed so that it can be tried on a folder laid out like one.
std::optional<std::uint64_t> cgroup_headroom_bytes(const std::filesystem::path& cgroup_root,
                                                   std::string_view self_cgroup);

}  // namespace detail

}  // namespace wave
