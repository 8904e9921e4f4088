// SPDX-License-Identifier: GPL-3.0-or-later

// Speed and memory of the engine: synthesis and CSV writing.
//
// Peak memory is measured by counting the bytes live on the heap during one
// call, through replaced global allocation functions.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <numbers>

#include "engine/csv_export.h"
#include "engine/memory.h"
#include "engine/progress.h"
#include "engine/wave_synthesis.h"
#include "engine/worker_pool.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void count_allocation(std::size_t size) {
    const std::size_t now = live_bytes += size;
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

// The size is kept in front of each block, so the delete side knows it.
void* operator new(std::size_t size) {
    void* block = std::malloc(size + 16);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    count_allocation(size);
    return static_cast<char*>(block) + 16;
}
void operator delete(void* pointer) noexcept {
    if (pointer == nullptr) return;
    void* block = static_cast<char*>(pointer) - 16;
    live_bytes -= *static_cast<std::size_t*>(block);
    std::free(block);
}
void operator delete(void* pointer, std::size_t) noexcept {
    operator delete(pointer);
}

namespace {

wave::WaveParameters all_rows(const char* sampling_freq) {
    wave::WaveParameters parameters;
    parameters.sine_vars.fill(true);
    parameters.sampling_freq = sampling_freq;
    return parameters;
}

std::size_t result_bytes(const wave::WaveResult& result) {
    std::size_t bytes = (result.time.size() + result.combined_wave.size()) * sizeof(double);
    for (const auto& wave : result.sine_waves) bytes += wave.size() * sizeof(double);
    return bytes;
}

void compute_waves_ten_rows(benchmark::State& state, const char* sampling_freq) {
    const wave::WaveParameters parameters = all_rows(sampling_freq);
    double peak_ratio = 0.0;
    for (auto _ : state) {
        const std::size_t before = live_bytes;
        peak_bytes = before;
        const wave::GenerateOutcome outcome = wave::compute_waves(parameters);
        const auto& result = std::get<wave::WaveResult>(outcome);
        peak_ratio = static_cast<double>(peak_bytes - before) / static_cast<double>(result_bytes(result));
        benchmark::DoNotOptimize(result.combined_wave.data());
    }
    state.counters["peak/result"] = peak_ratio;
}
BENCHMARK_CAPTURE(compute_waves_ten_rows, start_values, "44100.0")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compute_waves_ten_rows, ten_million, "10000000")->Unit(benchmark::kMillisecond)->Iterations(3);

// The same generations with the synthesis kept on one thread and shared
// with a second one, side by side in one run: the second thread must earn
// its place at each size.
void generate_waves_threads(benchmark::State& state, const char* sampling_freq) {
    const wave::WaveParameters parameters = all_rows(sampling_freq);
    wave::GenerateOptions options;
    options.threads = static_cast<std::size_t>(state.range(0));
    std::size_t samples = 0;
    for (auto _ : state) {
        const wave::GenerationAttempt outcome = wave::generate_waves(parameters, options);
        const auto& result = std::get<wave::Generation>(outcome).result;
        samples = result.time.size();
        benchmark::DoNotOptimize(result.combined_wave.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples));
}

// 1, 2 and the machine's count of threads (if more), for the rows that show
// what more cores give.
void thread_counts(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("threads")->Arg(1)->Arg(2);
    if (wave::machine_thread_count() > 2) benchmark->Arg(static_cast<std::int64_t>(wave::machine_thread_count()));
}
// Just above the size from which the engine shares the work (65,536 sine
// evaluations): 8,192 samples of ten rows. Below it the engine keeps to one
// thread whatever it is asked.
BENCHMARK_CAPTURE(generate_waves_threads, small, "8192.0")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
// Just below it, asked for two: the cost the threshold spares.
BENCHMARK_CAPTURE(generate_waves_threads, tiny, "4096.0")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(generate_waves_threads, start_values, "44100.0")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generate_waves_threads, ten_million, "10000000")
    ->Apply(thread_counts)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The window's generation, which reports its progress and asks whether to
// stop between blocks, beside the same generation without: the checks
// must cost no more than the noise. The Progress here does what the
// window's does before its dialog shows: it reads the clock.
class ClockReadingProgress final : public wave::Progress {
public:
    void report(std::uint64_t done, std::uint64_t) override {
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
    }
    bool stop_requested() override {
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
        return false;
    }
};

void generate_waves_reporting(benchmark::State& state, const char* sampling_freq) {
    const wave::WaveParameters parameters = all_rows(sampling_freq);
    ClockReadingProgress progress;
    wave::GenerateOptions options;
    if (state.range(0) != 0) options.progress = &progress;
    for (auto _ : state) {
        const wave::GenerationAttempt outcome = wave::generate_waves(parameters, options);
        benchmark::DoNotOptimize(std::get<wave::Generation>(outcome).result.combined_wave.data());
    }
}
BENCHMARK_CAPTURE(generate_waves_reporting, start_values, "44100.0")
    ->ArgName("progress")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generate_waves_reporting, ten_million, "10000000")
    ->ArgName("progress")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The yardstick for the large case: 10^8 bare sine calls over the same
// time axis and the same ten frequencies, on one thread.
void bare_sine_calls(benchmark::State& state) {
    const std::size_t n = 10'000'000;
    std::vector<double> time(n);
    for (std::size_t k = 0; k < n; ++k) time[k] = static_cast<double>(k) * (1.0 / static_cast<double>(n - 1));
    std::vector<double> out(n);
    for (auto _ : state) {
        for (int row = 1; row <= 10; ++row) {
            const double omega = 2.0 * std::numbers::pi * (100.0 * row);
            for (std::size_t k = 0; k < n; ++k) out[k] = std::sin(omega * time[k]);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(bare_sine_calls)->Unit(benchmark::kMillisecond)->Iterations(3);

void export_csv_ten_rows(benchmark::State& state, const char* sampling_freq) {
    const wave::WaveResult result = std::get<wave::WaveResult>(wave::compute_waves(all_rows(sampling_freq)));
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "wave_engine_bench";
    std::filesystem::create_directories(folder);
    const std::optional<wave::WaveResult> stored = result;
    // Each export in a second of its own, as a user makes them: a new file,
    // the previous one removed outside the measured time.
    int second = 0;
    for (auto _ : state) {
        const wave::LocalDateTime when{2025, 1, 2, 3, 4, second};
        const wave::UserMessage message = wave::export_csv(stored, when, folder);
        if (message.kind != wave::MessageKind::information) state.SkipWithError(message.text.c_str());
        state.PauseTiming();
        std::filesystem::remove(folder / wave::csv_file_name(when));
        second = (second + 1) % 60;
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK_CAPTURE(export_csv_ten_rows, start_values, "44100.0")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(export_csv_ten_rows, one_million, "1000000")->Unit(benchmark::kMillisecond)->Iterations(3);

// The CSV text of 10^6 samples of ten rows made in memory, on 1, 2 and the
// machine's count of threads: the formatting alone, which splits by blocks
// of rows.
void csv_in_memory(benchmark::State& state) {
    const wave::WaveResult result = std::get<wave::WaveResult>(wave::compute_waves(all_rows("1000000")));
    std::vector<const double*> columns{result.time.data(), result.combined_wave.data()};
    for (const auto& wave : result.sine_waves) columns.push_back(wave.data());
    // The text's room is made before timing: the rows measure formatting
    // and handing the text on in order, not how a string grows.
    std::string text;
    {
        std::size_t bytes = 0;
        wave::CsvWriter sizing(result.sine_waves.size(), [&](std::string_view piece) { bytes += piece.size(); });
        sizing.write_rows(result.time.size(), columns);
        text.resize(bytes);
    }
    for (auto _ : state) {
        text.clear();
        wave::CsvWriter writer(
            result.sine_waves.size(), [&](std::string_view piece) { text += piece; },
            static_cast<std::size_t>(state.range(0)));
        writer.write_rows(result.time.size(), columns);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * result.time.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(csv_in_memory)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Measured as the program runs: it tunes its allocator the same way at start.
    wave::keep_freed_memory_for_reuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
