// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Big jobs on every core: one pool of worker threads for the whole process,
// shared by generation, CSV formatting, WAV encoding and the rest.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/progress.h"

namespace wave {

// The threads this process can run at once: the machine's hardware threads,
// no more than its CPU affinity mask allows and its control group's CPU
// quota grants (rounded up); at least 1.
std::size_t machine_thread_count();

// The threads work uses when it is not told otherwise: the machine's count,
// or the limit set by set_default_threads (wavegen's --threads).
std::size_t default_threads();
void set_default_threads(std::size_t threads);

// The number of threads to use for a request: `threads` as given, 0 for
// default_threads().
inline std::size_t resolve_threads(std::size_t threads) {
    return threads == 0 ? default_threads() : threads;
}

// Runs `task(i)` for every i in [0, count) on up to `threads` threads: the
// calling thread and workers of the process's pool, which are started when
// first needed and kept for the next job. Each index goes to whichever
// thread is free, so the split depends on timing: a task's result must
// depend on its index alone. The task returns the units of work it did.
//
// With a `tracker`, the calling thread reports those units and asks whether
// to stop between its tasks; the workers only add theirs and see the stop.
// Once a task fails or a stop is requested no further task starts; when all
// running tasks have ended, the first failure (or Cancelled) is thrown here.
//
// A job asked for while another runs (from another thread) runs on the
// calling thread alone.
void parallel_for(std::size_t count, std::size_t threads, const std::function<std::uint64_t(std::size_t)>& task,
                  WorkTracker* tracker = nullptr);

// parallel_for that first runs `here` on the calling thread while the
// workers already take tasks; the calling thread then joins them. A failure
// of `here` is thrown once the tasks have ended. For work done in order
// beside the next batch, such as writing what the previous batch made.
void parallel_for_beside(const std::function<void()>& here, std::size_t count, std::size_t threads,
                         const std::function<std::uint64_t(std::size_t)>& task);

// The platform's fork hooks (pthread_atfork where processes fork; nothing
// on Windows): `prepare` runs in the forking thread before the fork,
// `parent` after it in the parent, `child` in the new process.
void on_fork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace wave
