// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace wave {
namespace {

std::atomic<std::size_t> thread_limit{0};  // 0: the machine's count

using Task = std::function<std::uint64_t(std::size_t)>;

struct Job {
    const Task* task = nullptr;
    std::size_t count = 0;
    WorkTracker* tracker = nullptr;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex error_mutex;
    std::exception_ptr error;
    std::size_t in_flight = 0;  // workers in the job; guarded by the pool's mutex
};

// Takes tasks until none is left or the job stops; the first failure stops
// the job and is kept for the caller.
void take_tasks(Job& job, bool on_caller) {
    while (!job.stop.load(std::memory_order_relaxed)) {
        const std::size_t index = job.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= job.count) return;
        try {
            const std::uint64_t units = (*job.task)(index);
            if (job.tracker != nullptr) {
                on_caller ? job.tracker->advance(units) : job.tracker->advance_elsewhere(units);
            }
        } catch (...) {
            {
                const std::lock_guard lock(job.error_mutex);
                if (!job.error) job.error = std::current_exception();
            }
            job.stop.store(true, std::memory_order_relaxed);
            if (job.tracker != nullptr) job.tracker->stop();
            return;
        }
    }
}

// The process's workers. Each waits for a job, joins it when the job wants
// that many helpers, and waits again.
class Pool {
public:
    static Pool& instance() {
        static Pool pool;
        return pool;
    }

    ~Pool() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }

    // False when another job runs: the caller then does the work alone.
    // `first`, when given, runs on the calling thread before it takes tasks.
    bool run(std::size_t count, std::size_t helpers, const Task& task, WorkTracker* tracker,
             const std::function<void()>* first = nullptr) {
        std::unique_lock busy(job_mutex_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        Job job;
        job.task = &task;
        job.count = count;
        job.tracker = tracker;
        {
            const std::lock_guard lock(mutex_);
            start_workers(helpers);
            job_ = &job;
            helpers_wanted_ = std::min(helpers, workers_.size());
            ++generation_;
        }
        wake_.notify_all();
        std::exception_ptr first_failure;
        if (first != nullptr) {
            try {
                (*first)();
            } catch (...) {
                first_failure = std::current_exception();
            }
        }
        take_tasks(job, true);
        {
            std::unique_lock lock(mutex_);
            job_ = nullptr;  // no worker joins any more
            finished_.wait(lock, [&] { return job.in_flight == 0; });
        }
        if (first_failure) std::rethrow_exception(first_failure);
        if (job.error) std::rethrow_exception(job.error);
        // The helpers may have taken every task, or the last ones: the
        // whole job's count is reported once it is done.
        if (tracker != nullptr) tracker->advance();
        return true;
    }

private:
    Pool() {
        // A child forked while the workers live has none of them: it starts
        // with an empty pool, and whatever lock or wait a worker was in at
        // that moment is made anew, so that work in the child neither waits
        // for threads that do not exist nor joins them at the end.
        on_fork([] { instance().mutex_.lock(); }, [] { instance().mutex_.unlock(); },
                [] { instance().start_over_in_child(); });
    }

    // In a forked child, whose only thread is the one that forked.
    void start_over_in_child() {
        // The workers' thread objects name threads of the parent: kept,
        // never joined or destroyed (and still reachable, so no leak).
        if (orphans_ == nullptr) orphans_ = new std::vector<std::thread>;
        for (std::thread& worker : workers_) orphans_->push_back(std::move(worker));
        workers_.clear();
        new (&mutex_) std::mutex;
        new (&job_mutex_) std::mutex;
        new (&wake_) std::condition_variable;
        new (&finished_) std::condition_variable;
        job_ = nullptr;
        helpers_wanted_ = 0;
        closing_ = false;
    }

    // Called with the mutex held. A system that refuses more threads leaves
    // the job to fewer.
    void start_workers(std::size_t wanted) {
        while (workers_.size() < wanted) {
            try {
                workers_.emplace_back([this, index = workers_.size()] { work(index); });
            } catch (const std::system_error&) {
                return;
            }
        }
    }

    void work(std::size_t index) {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return closing_ || (job_ != nullptr && generation_ != seen); });
            if (closing_) return;
            seen = generation_;
            if (index >= helpers_wanted_) continue;
            Job& job = *job_;
            ++job.in_flight;
            lock.unlock();
            take_tasks(job, false);
            lock.lock();
            if (--job.in_flight == 0) finished_.notify_all();
        }
    }

    std::mutex job_mutex_;  // one job at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::vector<std::thread> workers_;
    std::vector<std::thread>* orphans_ = nullptr;  // a forked child's parent's workers
    Job* job_ = nullptr;
    std::size_t helpers_wanted_ = 0;
    std::uint64_t generation_ = 0;
    bool closing_ = false;
};

}  // namespace

std::size_t default_threads() {
    const std::size_t limit = thread_limit.load(std::memory_order_relaxed);
    return limit != 0 ? limit : machine_thread_count();
}

void set_default_threads(std::size_t threads) {
    thread_limit.store(threads, std::memory_order_relaxed);
}

void parallel_for_beside(const std::function<void()>& here, std::size_t count, std::size_t threads, const Task& task) {
    const std::size_t helpers = count == 0 ? 0 : std::min(resolve_threads(threads), count) - 1;
    if (helpers > 0 && Pool::instance().run(count, helpers, task, nullptr, &here)) return;
    here();
    parallel_for(count, 1, task);
}

void parallel_for(std::size_t count, std::size_t threads, const Task& task, WorkTracker* tracker) {
    if (count == 0) return;
    const std::size_t helpers = std::min(resolve_threads(threads), count) - 1;
    if (helpers > 0 && Pool::instance().run(count, helpers, task, tracker)) return;
    Job job;
    job.task = &task;
    job.count = count;
    job.tracker = tracker;
    take_tasks(job, true);
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace wave
