// SPDX-License-Identifier: GPL-3.0-or-later

// The platform's part of memory: what is available, large pages and the
// allocator's habits, with the Windows form beside the Linux one.
#include "engine/memory.h"
#include "engine/number_parse.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif
#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#endif

namespace wave {

// Memory

namespace {

// The smaller of two figures, either of which may be unknown.
std::optional<std::uint64_t> smaller(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// The first word of a small system file as a whole number; nothing when the
// file is missing or holds something else ("max", for example).
[[maybe_unused]] std::optional<std::uint64_t> read_number_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    if (!(in >> word)) return std::nullopt;
    return read_whole_number(word);
}

#if defined(__linux__)
// Linux hands out address space far beyond what it can back, so a successful
// allocation proves nothing; MemAvailable is what can be touched without the
// out-of-memory killer stepping in.
std::optional<std::uint64_t> machine_available_bytes() {
    std::ifstream meminfo("/proc/meminfo");
    const std::string key = "MemAvailable:";
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.compare(0, key.size(), key) == 0) {
            std::istringstream figure(line.substr(key.size()));
            std::uint64_t kib = 0;
            if (figure >> kib) return kib * 1024;
        }
    }
    return std::nullopt;
}

// An address-space limit (ulimit -v, prlimit --as) counts every mapping of
// the process, so what is left is the limit minus the current size.
std::optional<std::uint64_t> address_space_headroom_bytes() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const std::optional<std::uint64_t> pages = read_number_file("/proc/self/statm");
    const long page_size = sysconf(_SC_PAGESIZE);
    if (!pages || page_size <= 0) return std::nullopt;
    const std::uint64_t used = *pages * static_cast<std::uint64_t>(page_size);
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    return cap > used ? cap - used : 0;
}
#endif

}  // namespace

namespace detail {

std::optional<std::uint64_t> cgroup_headroom_bytes(const std::filesystem::path& cgroup_root,
                                                   std::string_view self_cgroup) {
    std::optional<std::uint64_t> headroom;
    // Lines are "id:controllers:path": "0::path" for the unified hierarchy,
    // a list naming "memory" for the older one.
    std::istringstream lines{std::string(self_cgroup)};
    std::string line;
    while (std::getline(lines, line)) {
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::filesystem::path group = std::filesystem::path(line.substr(second + 1)).relative_path();

        std::filesystem::path base;
        const char* limit_name = nullptr;
        const char* usage_name = nullptr;
        if (controllers.empty()) {
            base = cgroup_root;
            limit_name = "memory.max";
            usage_name = "memory.current";
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            base = cgroup_root / "memory";
            limit_name = "memory.limit_in_bytes";
            usage_name = "memory.usage_in_bytes";
        } else {
            continue;
        }
        // A limit higher up binds the groups below it just as well.
        for (std::filesystem::path folder = group;; folder = folder.parent_path()) {
            const std::filesystem::path here = base / folder;
            const std::optional<std::uint64_t> limit = read_number_file(here / limit_name);
            const std::optional<std::uint64_t> usage = read_number_file(here / usage_name);
            if (limit && usage) headroom = smaller(headroom, *limit > *usage ? *limit - *usage : 0);
            if (folder.empty()) break;
        }
    }
    return headroom;
}

}  // namespace detail

std::optional<std::uint64_t> available_memory_bytes() {
#if defined(_WIN32)
    // ullAvailVirtual is what is left of this process's address space.
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return std::min(static_cast<std::uint64_t>(status.ullAvailPhys),
                    static_cast<std::uint64_t>(status.ullAvailVirtual));
#elif defined(__linux__)
    std::ifstream self_cgroup("/proc/self/cgroup");
    std::stringstream cgroups;
    cgroups << self_cgroup.rdbuf();
    return smaller(smaller(machine_available_bytes(), address_space_headroom_bytes()),
                   detail::cgroup_headroom_bytes("/sys/fs/cgroup", cgroups.str()));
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

void share_heap_under_address_limit() {
#if defined(__linux__) && defined(__GLIBC__)
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace wave
