// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/amplitude_spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/platform.h"
#include "spectrum/flat_top_window.h"

namespace wave {
namespace {

// Samples copied, or bins turned into amplitudes, between two progress
// reports and stop checks: well under a millisecond's work.
constexpr std::size_t progress_block = std::size_t{1} << 16;

struct FreeBuffer {
    void operator()(double* buffer) const { fftw_free(buffer); }
};
struct DestroyPlan {
    void operator()(std::remove_pointer_t<fftw_plan>* plan) const { fftw_destroy_plan(plan); }
};

std::string shortest(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

std::string fixed3(double value) {
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return error == std::errc{} ? std::string(buffer, end) : shortest(value);
}

// The transform's buffer (N + 2 doubles), beside it the amplitudes; the
// frequencies come once the buffer is gone.
void require_memory(std::size_t samples, std::size_t bins) {
    const double bytes = (static_cast<double>(samples) + 2.0 + static_cast<double>(bins)) * sizeof(double);
    const auto available = available_memory_bytes();
    if (!available || bytes <= static_cast<double>(*available)) return;
    constexpr double mebibyte = 1024.0 * 1024.0;
    throw std::runtime_error(
        "メモリが不足しています。" + std::to_string(samples) + " 点のスペクトルには " +
        std::to_string(static_cast<std::uint64_t>(std::ceil(bytes / mebibyte))) + " MB が必要ですが、使用できるのは " +
        std::to_string(static_cast<std::uint64_t>(static_cast<double>(*available) / mebibyte)) + " MB です。");
}

}  // namespace

Spectrum amplitude_spectrum(std::span<const double> samples, double spacing, Progress* progress) {
    const std::size_t n = samples.size();
    if (n == 0) throw std::runtime_error("スペクトルを求めるサンプルがありません。");
    if (n == 1) {
        throw std::runtime_error("サンプルが1点だけでは周波数が定まらないため、スペクトルを求められません。");
    }
    const double sampling_freq = 1.0 / spacing;
    if (!(spacing > 0.0) || !std::isfinite(spacing) || !std::isfinite(sampling_freq)) {
        throw std::runtime_error("サンプルの間隔 " + shortest(spacing) + " 秒からは周波数を求められません。");
    }
    const std::size_t bins = n / 2 + 1;
    require_memory(n, bins);
    WorkTracker tracker(progress, n + bins);

    // In place: the N real samples go in, the N / 2 + 1 complex bins come
    // out of the same 2 (N / 2 + 1) doubles.
    const std::unique_ptr<double, FreeBuffer> buffer(fftw_alloc_real(2 * bins));
    if (!buffer) throw std::bad_alloc();
    double* const x = buffer.get();
    // The 64-bit interface takes any count; FFTW_ESTIMATE picks the plan
    // without trying any, so no transform is made twice and the buffer's
    // content is left alone.
    fftw_iodim64 dimension{static_cast<std::ptrdiff_t>(n), 1, 1};
    const std::unique_ptr<std::remove_pointer_t<fftw_plan>, DestroyPlan> plan(
        fftw_plan_guru64_dft_r2c(1, &dimension, 0, nullptr, x, reinterpret_cast<fftw_complex*>(x), FFTW_ESTIMATE));
    if (!plan) throw std::runtime_error(std::to_string(n) + " 点の変換を用意できません。");

    for (std::size_t begin = 0; begin < n; begin += progress_block) {
        const std::size_t end = std::min(n, begin + progress_block);
        for (std::size_t k = begin; k < end; ++k) {
            if (!std::isfinite(samples[k])) {
                throw std::runtime_error("表示範囲の波形に有限でない値 (NaN または無限大) が含まれています。");
            }
            x[k] = samples[k];
        }
        tracker.advance(end - begin);
    }
    const double weight_sum = apply_flat_top(std::span(x, n));
    fftw_execute(plan.get());

    Spectrum spectrum;
    spectrum.sampling_freq = sampling_freq;
    spectrum.bin_width = sampling_freq / static_cast<double>(n);
    spectrum.amplitude.resize(bins);
    // A sine's power is split between +f and -f: the single-sided spectrum
    // doubles every bin but 0 Hz and, for an even N, half the sampling
    // frequency, which have no mirror image.
    const double single = 1.0 / weight_sum;
    const double doubled = 2.0 / weight_sum;
    for (std::size_t begin = 0; begin < bins; begin += progress_block) {
        const std::size_t end = std::min(bins, begin + progress_block);
        for (std::size_t k = begin; k < end; ++k) {
            const double re = x[2 * k];
            const double im = x[2 * k + 1];
            double magnitude = std::sqrt(re * re + im * im);
            // Squares of values beyond 1e154 overflow where their root would not.
            if (std::isinf(magnitude)) magnitude = std::hypot(re, im);
            spectrum.amplitude[k] = magnitude * (k == 0 || 2 * k == n ? single : doubled);
        }
        tracker.advance(end - begin);
    }

    spectrum.frequency.resize(bins);
    const double count = static_cast<double>(n);
    for (std::size_t k = 0; k < bins; ++k) {
        spectrum.frequency[k] = static_cast<double>(k) * sampling_freq / count;
    }
    return spectrum;
}

double sample_spacing(std::span<const double> time) {
    if (time.size() < 2) return 0.0;
    return (time.back() - time.front()) / static_cast<double>(time.size() - 1);
}

Spectrum display_window_spectrum(std::span<const double> time, std::span<const double> values, double graph_start,
                                 double graph_end, Progress* progress) {
    if (time.size() != values.size()) {
        throw std::runtime_error("時間軸 (" + std::to_string(time.size()) + " 点) と波形 (" +
                                 std::to_string(values.size()) + " 点) の長さが一致しません。");
    }
    const auto first = std::lower_bound(time.begin(), time.end(), graph_start);
    const auto last = std::upper_bound(first, time.end(), graph_end);
    if (first == last) {
        throw std::runtime_error("表示範囲 " + fixed3(graph_start) + "～" + fixed3(graph_end) +
                                 " 秒にサンプルがありません。");
    }
    const auto begin = static_cast<std::size_t>(first - time.begin());
    const auto count = static_cast<std::size_t>(last - first);
    return amplitude_spectrum(values.subspan(begin, count), sample_spacing(time.subspan(begin, count)), progress);
}

}  // namespace wave
