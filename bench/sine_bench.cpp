// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's sine against the C library's, on the work of the large case:
// 10^7 samples of ten rows, 10^8 sines, all on one thread.
//  - c_library_sine: std::sin on each of the 10^8 arguments;
//  - engine_sine/<path>: the same arguments through each instruction set's
//    kernel this processor runs;
//  - generation: the engine producing those samples block by block, as the
//    streamed outputs do (time axis, arguments, sines, amplitudes, sum),
//    handing each block to a consumer that keeps nothing.
// Each reports ns per sine; generation's "versus_c_library" counter is how
// many times faster it is than c_library_sine of the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

#include "engine/sine_detail.h"
#include "engine/wave_synthesis.h"

namespace {

constexpr std::size_t samples = 10'000'000;
constexpr int rows = 10;

// The rows' arguments at the start values: omega t with t over one second.
struct Arguments {
    std::vector<double> time;
    Arguments() : time(samples) {
        for (std::size_t k = 0; k < samples; ++k) time[k] = static_cast<double>(k) / static_cast<double>(samples - 1);
    }
    static double omega(int row) { return 2.0 * std::numbers::pi * (100.0 * row); }
};

const Arguments& arguments() {
    static const Arguments shared;
    return shared;
}

double c_library_seconds = 0.0;

void c_library_sine(benchmark::State& state) {
    const Arguments& a = arguments();
    std::vector<double> out(samples);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int row = 1; row <= rows; ++row) {
            const double omega = Arguments::omega(row);
            for (std::size_t k = 0; k < samples; ++k) out[k] = std::sin(omega * a.time[k]);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        c_library_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ns_per_sine"] = c_library_seconds * 1e9 / (samples * rows);
}
BENCHMARK(c_library_sine)->Unit(benchmark::kMillisecond)->Iterations(1);

void engine_sine(benchmark::State& state) {
    const auto paths = wave::sine_detail::available_paths();
    const auto& path = paths[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(path.name);
    const Arguments& a = arguments();
    std::vector<double> out(samples);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int row = 1; row <= rows; ++row) {
            const double omega = Arguments::omega(row);
            // In blocks, as the engine takes them, so the arguments stay in
            // the cache.
            constexpr std::size_t block = 2048;
            for (std::size_t first = 0; first < samples; first += block) {
                const std::size_t length = std::min(block, samples - first);
                double* const part = out.data() + first;
                for (std::size_t k = 0; k < length; ++k) part[k] = omega * a.time[first + k];
                path.kernel(part, part, length);
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ns_per_sine"] = seconds * 1e9 / (samples * rows);
    if (c_library_seconds > 0) state.counters["versus_c_library"] = c_library_seconds / seconds;
}
BENCHMARK(engine_sine)
    ->DenseRange(0, static_cast<int>(wave::sine_detail::available_paths().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void generation(benchmark::State& state) {
    wave::WaveParameters parameters;
    parameters.sine_vars.fill(true);
    parameters.sampling_freq = "10000000";
    const auto plan = std::get<wave::WavePlan>(wave::plan_waves(parameters));
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        wave::stream_waves(
            plan, 1 << 16,
            [](std::size_t, std::size_t, std::span<const double* const> columns) {
                benchmark::DoNotOptimize(columns.data());
            },
            nullptr, 1);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ns_per_sine"] = seconds * 1e9 / (samples * rows);
    if (c_library_seconds > 0) state.counters["versus_c_library"] = c_library_seconds / seconds;
}
BENCHMARK(generation)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
