// SPDX-License-Identifier: GPL-3.0-or-later

// The platform's part of the worker pool: how many threads this process can
// run at once, with the Windows form beside the Linux one.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/worker_pool.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#if defined(__linux__)
#include <sched.h>
#endif
#endif

namespace wave {
namespace {

#if defined(__linux__)
// The CPU quota of this process's control group, as a number of CPUs
// (rounded up); nothing where none is set. cgroup v2 names it in cpu.max
// ("quota period" or "max period"); v1 in cpu.cfs_quota_us and cpu.cfs_period_us.
std::size_t cgroup_cpu_limit() {
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    std::size_t limit = 0;
    while (std::getline(self, line)) {
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        double quota = -1.0;
        double period = 0.0;
        if (controllers.empty()) {
            std::ifstream max("/sys/fs/cgroup" + group + "/cpu.max");
            std::string quota_text;
            if (max >> quota_text >> period && quota_text != "max") quota = std::stod(quota_text);
        } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
            std::ifstream quota_file("/sys/fs/cgroup/cpu" + group + "/cpu.cfs_quota_us");
            std::ifstream period_file("/sys/fs/cgroup/cpu" + group + "/cpu.cfs_period_us");
            if (!(quota_file >> quota) || !(period_file >> period)) quota = -1.0;
        }
        if (quota > 0.0 && period > 0.0) {
            const auto cpus = static_cast<std::size_t>(std::ceil(quota / period));
            limit = limit == 0 ? cpus : std::min(limit, cpus);
        }
    }
    return limit;
}
#endif

}  // namespace

std::size_t machine_thread_count() {
    std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
#if defined(_WIN32)
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
        std::size_t allowed = 0;
        for (DWORD_PTR mask = process_mask; mask != 0; mask &= mask - 1) ++allowed;
        threads = std::min(threads, allowed);
    }
#elif defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        threads = std::min(threads, static_cast<std::size_t>(CPU_COUNT(&allowed)));
    }
    if (const std::size_t quota = cgroup_cpu_limit(); quota > 0) threads = std::min(threads, quota);
#endif
    return std::max<std::size_t>(threads, 1);
}

void on_fork(void (*prepare)(), void (*parent)(), void (*child)()) {
#if defined(_WIN32)
    (void)prepare, (void)parent, (void)child;
#else
    pthread_atfork(prepare, parent, child);
#endif
}

}  // namespace wave
