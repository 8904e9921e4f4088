#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace wave {

// Bytes of memory the machine can hand out right now without swapping,
// or nothing where the platform does not tell.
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

}  // namespace wave
