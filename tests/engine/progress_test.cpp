// SPDX-License-Identifier: GPL-3.0-or-later

// Long work reports how far it has got and stops when asked: generation in
// memory, on any number of threads, and streaming.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/progress.h"
#include "engine/wave_synthesis.h"
#include "tests/support/form.h"

namespace wave {
namespace {

// Records every report; asks to stop once `stop_after` reports were made.
class Recorder final : public Progress {
public:
    explicit Recorder(std::size_t stop_after = SIZE_MAX) : stop_after_(stop_after) {}
    void report(std::uint64_t done, std::uint64_t total) override { reports.push_back({done, total}); }
    bool stop_requested() override { return reports.size() >= stop_after_; }

    struct Report {
        std::uint64_t done;
        std::uint64_t total;
    };
    std::vector<Report> reports;

private:
    std::size_t stop_after_;
};

using test_support::all_rows;

TEST(GenerationProgress, ReportsUpToEverySampleAndStopsWhenAsked) {
    for (std::size_t threads : {1u, 2u, 3u, 16u}) {
        SCOPED_TRACE(threads);
        Recorder recorder;
        GenerateOptions options;
        options.threads = threads;
        options.progress = &recorder;
        const GenerationAttempt outcome = generate_waves(all_rows("300000"), options);
        ASSERT_TRUE(std::holds_alternative<Generation>(outcome));
        ASSERT_FALSE(recorder.reports.empty());
        for (std::size_t i = 1; i < recorder.reports.size(); ++i) {
            EXPECT_GE(recorder.reports[i].done, recorder.reports[i - 1].done) << "progress went back";
        }
        for (const auto& report : recorder.reports) EXPECT_EQ(report.total, 300'000u);
        // However the blocks were shared (with 16 threads the helpers may
        // take every one), the last report is the whole count.
        EXPECT_EQ(recorder.reports.back().done, 300'000u);

        Recorder stopper(1);
        options.progress = &stopper;
        EXPECT_TRUE(std::holds_alternative<Cancelled>(generate_waves(all_rows("300000"), options)));
        EXPECT_EQ(stopper.reports.size(), 1u) << "the work went on after the stop";
        // A stopped generation leaves nothing behind: the next one runs whole.
        options.progress = nullptr;
        EXPECT_TRUE(std::holds_alternative<Generation>(generate_waves(all_rows("300000"), options)));
    }
}

TEST(GenerationProgress, WithoutAProgressNothingStops) {
    // The same values as a generation that reports.
    Recorder recorder;
    GenerateOptions options;
    options.progress = &recorder;
    const auto reported = std::get<Generation>(generate_waves(all_rows("100000"), options));
    const auto plain = std::get<Generation>(generate_waves(all_rows("100000")));
    EXPECT_EQ(reported.result.combined_wave, plain.result.combined_wave);
}

TEST(StreamProgress, ReportsEachBlockAndThrowsCancelledWhenAsked) {
    const WavePlan plan = std::get<WavePlan>(plan_waves(all_rows("10000")));
    Recorder recorder;
    std::size_t consumed = 0;
    stream_waves(
        plan, 3000, [&](std::size_t, std::size_t rows, std::span<const double* const>) { consumed += rows; },
        &recorder);
    EXPECT_EQ(consumed, 10'000u);
    ASSERT_EQ(recorder.reports.size(), 4u);
    EXPECT_EQ(recorder.reports[0].done, 3'000u);
    EXPECT_EQ(recorder.reports[3].done, 10'000u);

    Recorder stopper(2);
    std::size_t blocks = 0;
    EXPECT_THROW(stream_waves(
                     plan, 3000, [&](std::size_t, std::size_t, std::span<const double* const>) { ++blocks; }, &stopper),
                 Cancelled);
    EXPECT_EQ(blocks, 2u);
}

}  // namespace
}  // namespace wave
