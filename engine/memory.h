// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the operating system says about memory, and asks of it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wave {

// Bytes of memory this process can still have backed right now without
// swapping or being stopped: the smallest of what the machine has available,
// what the process's address-space limit leaves and what its control group's
// limit leaves. Nothing where the platform tells none of these.
std::optional<std::uint64_t> available_memory_bytes();

// The message of memory too short for `purpose`: "メモリが不足しています。" +
// purpose + "には N MB が必要ですが、使用できるのは M MB です。", the bytes
// needed rounded up and those usable rounded down to whole MiB.
std::string memory_shortfall_message(std::string_view purpose, double needed_bytes, double usable_bytes);

// Asks the operating system to back the given, not yet touched range with
// large pages where it can. Only a hint: nothing changes but the speed of
// the first touch, which for large arrays otherwise costs one fault per 4 KiB.
void prefer_large_pages(void* begin, std::size_t bytes);

// Tunes the allocator of this process to keep freed memory for the next
// generation instead of returning it to the operating system at once: where
// mapping fresh pages is slow, that is most of a generation's time. Called
// once at start by programs that generate repeatedly.
void keep_freed_memory_for_reuse();

// Where the process's address space is limited (ulimit -v, prlimit --as),
// has every thread allocate from the one heap. The GNU C library gives a
// thread a heap of its own that reserves 64 MiB of address space, which a
// limit counts in full however little the thread allocates: three threads
// would take 192 MiB of a limit of 300 MB before anything is drawn or
// generated. Called once at start, before any thread is started, by the
// programs that start threads; nothing where there is no limit, or on
// another platform.
void share_heap_under_address_limit();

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
