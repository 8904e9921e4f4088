// SPDX-License-Identifier: GPL-3.0-or-later

// Long work reports how far it has got and stops when asked: generation in
// memory, on any number of threads, and streaming.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/files.h"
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

// A stored result walked as the CSV and the WAV file of a result in memory
// walk it: every row once, in order, each block's columns the time, the sum
// and each component from that row on; a stop request ends the walk.
TEST(ResultProgress, HandsEveryRowInBlocksAndThrowsCancelledWhenAsked) {
    WaveResult result;
    for (int k = 0; k < 10; ++k) {
        result.time.push_back(k);
        result.combined_wave.push_back(100 + k);
    }
    result.sine_waves = {std::vector<double>(10), std::vector<double>(10)};
    for (int k = 0; k < 10; ++k) {
        result.sine_waves[0][k] = 200 + k;
        result.sine_waves[1][k] = 300 + k;
    }
    Recorder recorder;
    std::vector<double> seen;
    std::vector<std::size_t> sizes;
    stream_result(
        result, 4,
        [&](std::size_t begin, std::size_t rows, std::span<const double* const> columns) {
            ASSERT_EQ(columns.size(), 4u);
            sizes.push_back(rows);
            for (std::size_t k = 0; k < rows; ++k) {
                EXPECT_EQ(columns[0][k], static_cast<double>(begin + k));
                for (std::size_t c = 1; c < 4; ++c) EXPECT_EQ(columns[c][k], 100.0 * c + columns[0][k]);
                seen.push_back(columns[0][k]);
            }
        },
        &recorder);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 4, 2}));
    EXPECT_EQ(seen, result.time);
    ASSERT_EQ(recorder.reports.size(), 3u);
    EXPECT_EQ(recorder.reports.back().done, 10u);
    EXPECT_EQ(recorder.reports.back().total, 10u);

    Recorder stopper(1);
    std::size_t blocks = 0;
    EXPECT_THROW(stream_result(
                     result, 4, [&](std::size_t, std::size_t, std::span<const double* const>) { ++blocks; }, &stopper),
                 Cancelled);
    EXPECT_EQ(blocks, 1u) << "a block was made after the stop";

    // Columns of different lengths are no content for any output.
    result.sine_waves[1].pop_back();
    blocks = 0;
    EXPECT_THROW(stream_result(result, 4, [&](std::size_t, std::size_t, std::span<const double* const>) { ++blocks; }),
                 OutputContentError);
    EXPECT_EQ(blocks, 0u);
}

}  // namespace
}  // namespace wave
