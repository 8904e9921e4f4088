#pragma once

#include <cstdint>
#include <optional>

namespace wave {

// Bytes of memory the machine can hand out right now without swapping,
// or nothing where the platform does not tell.
std::optional<std::uint64_t> available_memory_bytes();

}  // namespace wave
