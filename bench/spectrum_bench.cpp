// SPDX-License-Identifier: GPL-3.0-or-later

// Speed of the amplitude spectrum: the display window's samples of the sum of
// ten sines over one second, as the chart's spectrum view and wavegen's
// spectrum outputs take them, at the start values' 44,100 samples and at ten
// million. Each run plans its transform afresh, as every new result does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/ten_sines.h"
#include "spectrum/amplitude_spectrum.h"

namespace {

using bench::Samples;
using bench::ten_sines;

void BM_DisplayWindowSpectrum(benchmark::State& state) {
    const Samples& samples = ten_sines(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const wave::Spectrum spectrum = wave::display_window_spectrum(samples.time, samples.values, 0.0, 1.0);
        benchmark::DoNotOptimize(spectrum.amplitude.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DisplayWindowSpectrum)
    ->ArgName("samples")
    ->Arg(44'100)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An awkward length: a prime count of samples, where no radix fits.
void BM_PrimeLengthSpectrum(benchmark::State& state) {
    const std::vector<double> samples(static_cast<std::size_t>(state.range(0)), 0.5);
    for (auto _ : state) {
        const wave::Spectrum spectrum = wave::amplitude_spectrum(samples, 1e-3);
        benchmark::DoNotOptimize(spectrum.amplitude.data());
    }
}
BENCHMARK(BM_PrimeLengthSpectrum)
    ->ArgName("samples")
    ->Arg(44'101)
    ->Arg(9'999'991)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
