// The platform-specific piece of the engine: what the operating system
// can tell and do about memory.
#include "engine/platform_memory.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#elif defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>

#include <fstream>
#include <string>
#endif

namespace wave {

std::optional<std::uint64_t> available_memory_bytes() {
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return static_cast<std::uint64_t>(status.ullAvailPhys);
#elif defined(__linux__)
    // Linux hands out address space far beyond what it can back, so a
    // successful allocation proves nothing; MemAvailable is what can be
    // touched without the out-of-memory killer stepping in.
    std::ifstream meminfo("/proc/meminfo");
    const std::string key = "MemAvailable:";
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.compare(0, key.size(), key) == 0) {
            return std::stoull(line.substr(key.size())) * 1024;  // the figure is in KiB
        }
    }
    return std::nullopt;
#else
    return std::nullopt;
#endif
}

void prefer_large_pages([[maybe_unused]] void* begin, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t large_page = 2 * 1024 * 1024;
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + large_page - 1) & ~(large_page - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(large_page - 1);
    if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
    // Arrays up to 32 MiB come from the heap and stay there when freed, up
    // to 256 MiB in all; larger ones are mapped on their own and get large pages.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace wave
