// SPDX-License-Identifier: GPL-3.0-or-later

// The same bytes for any number of threads: generation, the window's CSV
// export and the pool itself, with the count forced beyond the cores this
// machine has.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/csv_export.h"
#include "engine/wave_synthesis.h"
#include "engine/worker_pool.h"
#include "tests/support/digest.h"
#include "tests/support/form.h"
#include "tests/support/temp_folder.h"

#if !defined(_WIN32)
#include "tests/support/process.h"
#endif

namespace wave {
namespace {

constexpr std::size_t thread_counts[] = {1, 2, 3, 4, 8, 16};

// Restores the default thread count when it goes.
class DefaultThreads {
public:
    explicit DefaultThreads(std::size_t threads) { set_default_threads(threads); }
    ~DefaultThreads() { set_default_threads(0); }
    DefaultThreads(const DefaultThreads&) = delete;
    DefaultThreads& operator=(const DefaultThreads&) = delete;
};

using test_support::digest;

// Keeps the thread busy for `duration`. Unlike sleep_for, it takes that long
// everywhere: under wine a sleep of microseconds returns at once.
void stay_busy_for(std::chrono::microseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
    }
}

std::string as_bytes(const std::vector<double>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
}

TEST(ThreadCount, GenerationAndTheWindowsExportAreTheSameBytes) {
    // Ten rows, odd phases and offsets, a length that ends mid-block.
    WaveParameters parameters = test_support::all_rows("100003");
    for (std::size_t row = 0; row < row_count; ++row) {
        parameters.phase_vars[row] = std::to_string(17 * row) + ".25";
        parameters.offset_vars[row] = row % 2 == 0 ? "-0.0" : "0.125";
    }
    const LocalDateTime when{2025, 1, 2, 3, 4, 5};
    std::string first_values;
    std::string first_csv;
    std::printf("\n| threads | generation digest | CSV digest | CSV bytes |\n|---|---|---|---|\n");
    for (std::size_t threads : thread_counts) {
        SCOPED_TRACE(threads);
        GenerateOptions options;
        options.threads = threads;
        const auto generation = std::get<Generation>(generate_waves(parameters, options));
        std::string values = as_bytes(generation.result.time) + as_bytes(generation.result.combined_wave);
        for (const auto& wave : generation.result.sine_waves) values += as_bytes(wave);

        const DefaultThreads forced(threads);
        const test_support::TempFolder folder;
        ASSERT_EQ(export_csv(generation.result, when, folder.path()).kind, MessageKind::information);
        const std::string csv = test_support::read_file(folder.path() / csv_file_name(when));
        std::printf("| %zu | %016llx | %016llx | %zu |\n", threads, static_cast<unsigned long long>(digest(values)),
                    static_cast<unsigned long long>(digest(csv)), csv.size());
        if (first_values.empty()) {
            first_values = values;
            first_csv = csv;
            continue;
        }
        EXPECT_TRUE(values == first_values) << "the samples differ from one thread's";
        EXPECT_TRUE(csv == first_csv) << "the CSV differs from one thread's";
    }
}

TEST(ThreadCount, StreamedBlocksAreTheSameBytes) {
    const WavePlan plan = std::get<WavePlan>(plan_waves(test_support::all_rows("100003")));
    std::string first;
    for (std::size_t threads : thread_counts) {
        SCOPED_TRACE(threads);
        std::string text;
        CsvWriter writer(
            plan.components.size(), [&](std::string_view piece) { text += piece; }, threads);
        stream_waves(
            plan, 16'384,
            [&](std::size_t, std::size_t rows, std::span<const double* const> columns) {
                writer.write_rows(rows, columns);
            },
            nullptr, threads);
        if (first.empty()) {
            first = text;
        } else {
            EXPECT_TRUE(text == first);
        }
    }
}

TEST(WorkerPool, RunsEveryTaskOnceOnAsManyThreadsAsAskedFor) {
    for (std::size_t threads : thread_counts) {
        SCOPED_TRACE(threads);
        std::vector<std::atomic<int>> runs(1000);
        std::mutex mutex;
        std::set<std::thread::id> seen;
        std::atomic<bool> shared{false};
        parallel_for(runs.size(), threads, [&](std::size_t i) -> std::uint64_t {
            ++runs[i];
            {
                const std::lock_guard lock(mutex);
                seen.insert(std::this_thread::get_id());
                if (seen.size() > 1) shared = true;
            }
            // The first task waits (up to a minute, for a busy machine) for another
            // thread to take one: with more than one thread asked for, a
            // worker must take part however fast the tasks are.
            if (i == 0 && threads > 1) {
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!shared && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
            }
            return 1;
        });
        for (const auto& count : runs) ASSERT_EQ(count.load(), 1);
        EXPECT_LE(seen.size(), threads);
        if (threads > 1) {
            EXPECT_GT(seen.size(), 1u) << "no worker took part";
        }
    }
}

TEST(WorkerPool, AFailureStopsTheJobAndReachesTheCaller) {
    std::atomic<int> started{0};
    EXPECT_THROW(parallel_for(10'000, 4,
                              [&](std::size_t i) -> std::uint64_t {
                                  ++started;
                                  if (i == 10) throw std::runtime_error("task 10 failed");
                                  stay_busy_for(std::chrono::microseconds(100));
                                  return 1;
                              }),
                 std::runtime_error);
    EXPECT_LT(started.load(), 10'000) << "tasks went on after the failure";
    // The pool is ready for the next job.
    std::atomic<int> ran{0};
    parallel_for(100, 4, [&](std::size_t) -> std::uint64_t { return static_cast<std::uint64_t>(++ran); });
    EXPECT_EQ(ran.load(), 100);
}

// The work beside runs on the calling thread while the workers take the
// tasks; its failure reaches the caller only after every task has ended,
// so nothing still writes into what the caller frees.
TEST(WorkerPool, WorkBesideRunsOnTheCallerAndItsFailureWaitsForTheTasks) {
    for (std::size_t threads : thread_counts) {
        SCOPED_TRACE(threads);
        const std::thread::id caller = std::this_thread::get_id();
        std::thread::id beside;
        std::atomic<int> ran{0};
        parallel_for_beside([&] { beside = std::this_thread::get_id(); }, 200, threads,
                            [&](std::size_t) -> std::uint64_t { return static_cast<std::uint64_t>(++ran); });
        EXPECT_EQ(beside, caller);
        EXPECT_EQ(ran.load(), 200);

        std::atomic<int> running{0};
        EXPECT_THROW(parallel_for_beside([&] { throw std::runtime_error("the sink failed"); }, 50, threads,
                                         [&](std::size_t) -> std::uint64_t {
                                             ++running;
                                             stay_busy_for(std::chrono::microseconds(300));
                                             --running;
                                             return 1;
                                         }),
                     std::runtime_error);
        EXPECT_EQ(running.load(), 0) << "a task still ran when the failure arrived";
    }
}

#if !defined(_WIN32)
TEST(WorkerPool, AChildForkedWhileTheWorkersLiveHasAPoolOfItsOwn) {
    // The parent's workers are running, and busy until the fork.
    std::atomic<bool> forked{false};
    std::atomic<int> running{0};
    std::thread busy([&] {
        parallel_for(64, 4, [&](std::size_t) -> std::uint64_t {
            ++running;
            while (!forked.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        });
    });
    // Two tasks at once: a worker runs one beside the calling thread.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (running.load() < 2 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (running.load() < 2) {
        forked = true;
        busy.join();
        FAIL() << "no worker took a task within 60 s";
    }
    test_support::ProcessOptions options;
    options.time_limit = std::chrono::milliseconds(10'000);
    // The child runs a job on the pool and then ends as a program does,
    // through exit(), which takes the pool down.
    const test_support::ProcessResult result = test_support::detail::run(options, [] {
        std::atomic<std::uint64_t> sum{0};
        parallel_for(1000, 4, [&](std::size_t i) -> std::uint64_t {
            sum += i;
            return 1;
        });
        std::printf("%llu", static_cast<unsigned long long>(sum.load()));
        std::fflush(stdout);
        std::exit(0);
    });
    forked = true;
    busy.join();
    EXPECT_FALSE(result.timed_out) << "the child waited for workers it does not have";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "499500");
}
#endif

TEST(WorkerPool, MachineCountIsAtLeastOneAndAtMostTheHardware) {
    EXPECT_GE(machine_thread_count(), 1u);
    if (std::thread::hardware_concurrency() > 0) {
        EXPECT_LE(machine_thread_count(), std::thread::hardware_concurrency());
    }
    const DefaultThreads forced(5);
    EXPECT_EQ(default_threads(), 5u);
    EXPECT_EQ(resolve_threads(0), 5u);
    EXPECT_EQ(resolve_threads(2), 2u);
}

}  // namespace
}  // namespace wave
