// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <atomic>
#include <cstdint>

namespace wave {

// What long work reports while it runs and asks between its blocks: how far
// it has got, and whether the user wants it to stop. The window shows it as a
// dialog with a cancel button, wavegen as a bar on a terminal with Ctrl+C as
// the stop, a test as a recorder.
//
// The work calls it only on the thread that started the work, so an
// implementation may run the window's event loop inside either function.
class Progress {
public:
    virtual ~Progress() = default;

    // `done` of `total` units of the work are done (units are the work's
    // own: samples, rows). Called between blocks, often: an implementation
    // decides itself how often it shows anything.
    virtual void report(std::uint64_t done, std::uint64_t total) = 0;

    // True once the user has asked the work to stop. Asked between blocks
    // and while waiting (for a reader of a pipe, say).
    virtual bool stop_requested() = 0;
};

// The outcome of work the user stopped: nothing was changed, no partial
// output is left and an earlier file is as it was. Inside the engine, the
// block loops throw it to unwind to the function that owns the work, which
// cleans up and returns it as its outcome. It is not a std::exception, so
// that no failure handler on the way mistakes it for a failure.
struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
};

// The one check for a stop between pieces of work: throws Cancelled once the
// user has asked to stop. Without a Progress nothing stops.
inline void throw_if_stopped(Progress* progress) {
    if (progress != nullptr && progress->stop_requested()) throw Cancelled{};
}

// One piece of work's progress, shared between the thread that started it,
// which alone talks to the Progress, and helper threads, which only add
// what they have done and look at the stop flag. Without a Progress nothing
// is reported and nothing stops.
class WorkTracker {
public:
    WorkTracker(Progress* progress, std::uint64_t total) : progress_(progress), total_(total) {}

    // On the starting thread: adds `units`, reports, and throws Cancelled
    // once a stop has been requested.
    void advance(std::uint64_t units = 0) {
        if (progress_ == nullptr) return;
        const std::uint64_t done = done_.fetch_add(units, std::memory_order_relaxed) + units;
        progress_->report(done, total_);
        if (stopped_.load(std::memory_order_relaxed) || progress_->stop_requested()) {
            stopped_.store(true, std::memory_order_relaxed);
            throw Cancelled{};
        }
    }

    // On a helper thread: adds `units` and throws Cancelled once the starting
    // thread has seen a stop request.
    void advance_elsewhere(std::uint64_t units = 0) {
        if (progress_ == nullptr) return;
        done_.fetch_add(units, std::memory_order_relaxed);
        if (stopped_.load(std::memory_order_relaxed)) throw Cancelled{};
    }

    // Tells helper threads to stop at their next block, when the starting
    // thread leaves the work early for any reason.
    void stop() { stopped_.store(true, std::memory_order_relaxed); }

    Progress* progress() const { return progress_; }

private:
    Progress* progress_;
    std::uint64_t total_;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<bool> stopped_{false};
};

}  // namespace wave
