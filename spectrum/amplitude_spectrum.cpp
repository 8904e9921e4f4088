// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/amplitude_spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/csv_export.h"
#include "engine/memory.h"
#include "spectrum/edge_components.h"
#include "spectrum/flat_top_window.h"

// FFTW (3.3.5 and later) exports the hooks its own
// fftw_make_planner_thread_safe is built on, which its header does not
// declare; that function itself lives in the separate threads library.
extern "C" void fftw_set_planner_hooks(void (*before)(), void (*after)());

namespace wave {
namespace {

// Samples copied, or bins turned into amplitudes, between two progress
// reports and stop checks: well under a millisecond's work.
constexpr std::size_t progress_block = std::size_t{1} << 16;
// From this many samples on, the transform is planned on a second thread
// while the samples go into fresh memory: for millions of samples each takes
// a few hundred milliseconds (the planner computes every twiddle factor).
constexpr std::size_t plan_aside_from = std::size_t{1} << 16;

// Whether FFTW transforms `n` points fast: its prime factors are 2, 3, 5 and 7.
bool fast_length(std::size_t n) {
    for (const std::size_t factor : {2u, 3u, 5u, 7u}) {
        while (n % factor == 0) n /= factor;
    }
    return n == 1;
}

// The points of the transform of `samples` samples: the count itself where
// it is a fast length; otherwise the next even fast length, the samples
// padded with zeros. FFTW takes some prime counts of millions of samples
// for seconds; padded, the transform samples the same windowed spectrum at
// slightly closer frequencies (the fast lengths lie a few percent apart at
// most), and each component still reads its amplitude.
std::size_t transform_length(std::size_t samples) {
    if (fast_length(samples)) return samples;
    std::size_t n = samples + samples % 2;
    while (!fast_length(n)) n += 2;
    return n;
}

// FFTW's planner, which also destroys plans, may run on one thread at a
// time: a transform left to finish after a stop destroys its plan while
// the next spectrum may be planning. Its hooks take one lock around each.
std::recursive_mutex& planner_lock() {
    // Never destroyed: a transform left to finish may still take it while
    // the program ends.
    static auto* const lock = new std::recursive_mutex;
    return *lock;
}

void guard_the_planner() {
    static std::once_flag once;
    std::call_once(once,
                   [] { fftw_set_planner_hooks([] { planner_lock().lock(); }, [] { planner_lock().unlock(); }); });
}

struct DestroyPlan {
    void operator()(std::remove_pointer_t<fftw_plan>* plan) const { fftw_destroy_plan(plan); }
};

// The transform's buffer and plan, shared with the threads that work on
// them.
struct Transform {
    std::vector<double> buffer;
    std::unique_ptr<std::remove_pointer_t<fftw_plan>, DestroyPlan> plan;
};

// Work on a thread of its own beside the calling thread, which waits for it
// in `wait`, reporting to the tracker and watching for a stop every few
// milliseconds. A stop (or any failure of the calling thread) leaves the
// work to finish on its own: it holds what it works on, and FFTW's calls
// cannot be interrupted. The caller then goes on at once.
class Beside {
public:
    explicit Beside(std::function<void()> work)
        : done_(std::make_shared<std::atomic<bool>>(false)), thread_([work = std::move(work), done = done_] {
              work();
              done->store(true, std::memory_order_release);
          }) {}

    ~Beside() {
        if (thread_.joinable()) thread_.detach();
    }

    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;

    void wait(WorkTracker& tracker) {
        while (!done_->load(std::memory_order_acquire)) {
            tracker.advance();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        thread_.join();
    }

private:
    std::shared_ptr<std::atomic<bool>> done_;
    std::thread thread_;
};

// What the transform's plan holds (its twiddle factors, about 9 bytes a
// point) and what its planner takes on the way, with room to spare: FFTW
// cannot report a failed allocation (it ends the process), so the memory
// is made sure of before it is asked for.
double plan_bytes(std::size_t points) {
    return 24.0 * static_cast<double>(points) + 4.0 * 1024 * 1024;
}

// A worker thread's first allocations map a heap of its own (up to 128 MiB
// of address space under the GNU C library) and its stack: where that much
// is not free as well, the plan is made on the calling thread instead.
constexpr double thread_bytes = 136.0 * 1024 * 1024;

// The transform's buffer (two doubles a bin), which keeps the amplitudes,
// the frequencies and the plan.
double spectrum_bytes(std::size_t points, std::size_t bins) {
    return 3.0 * static_cast<double>(bins) * sizeof(double) + plan_bytes(points);
}

bool have_memory(double bytes) {
    const auto free = available_memory_bytes();
    return !free || bytes <= static_cast<double>(*free);
}

void require_memory(std::size_t samples, std::size_t points, std::size_t bins) {
    const double bytes = spectrum_bytes(points, bins);
    const auto available = available_memory_bytes();
    if (!available || bytes <= static_cast<double>(*available)) return;
    throw std::runtime_error(
        memory_shortfall_message(std::to_string(samples) + " 点のスペクトル", bytes, static_cast<double>(*available)));
}

// The sampling frequency of `count` samples taken `spacing` seconds apart;
// throws where they give none.
double sampling_freq_of(std::size_t count, double spacing) {
    if (count == 0) throw std::runtime_error("スペクトルを求めるサンプルがありません。");
    if (count == 1) {
        throw std::runtime_error("サンプルが1点だけでは周波数が定まらないため、スペクトルを求められません。");
    }
    const double sampling_freq = 1.0 / spacing;
    if (!(spacing > 0.0) || !std::isfinite(spacing) || !std::isfinite(sampling_freq)) {
        throw std::runtime_error("サンプルの間隔 " + shortest_number(spacing) + " 秒からは周波数を求められません。");
    }
    return sampling_freq;
}

// The real-to-complex transform of `points` doubles at `x`, in place. The
// 64-bit interface takes any count; FFTW_ESTIMATE picks the plan without
// trying any, so the buffer's content is left alone and may be filled
// meanwhile, and the plan is the same on every machine. Without the
// processor's vector kernels (FFTW_NO_SIMD), which differ from one
// processor and one build of FFTW to another, so does every rounding: a
// spectrum is the same bytes on Linux and Windows, with AVX2 or without.
fftw_plan plan_in_place(std::size_t points, double* x) {
    fftw_iodim64 dimension{static_cast<std::ptrdiff_t>(points), 1, 1};
    return fftw_plan_guru64_dft_r2c(1, &dimension, 0, nullptr, x, reinterpret_cast<fftw_complex*>(x),
                                    FFTW_ESTIMATE | FFTW_NO_SIMD);
}

// What the window leaves for after the transform: the edge components taken
// out of the samples before it, and the sum of its weights.
struct Windowed {
    EdgeComponents edges;
    double weight_sum = 0.0;
};

// The samples into `buffer` (reserved for 2 `bins` doubles, which it keeps),
// padded with zeros, their edge components taken out and the flat-top
// window applied.
//
// A constant (an offset) and, for an even count of points, a component at
// exactly half the sampling frequency each have a bin of their own, without
// a mirror image. The window would spread each over the bins beside, where
// the single-sided spectrum doubles what it finds: an offset alone would
// read nearly twice its size one bin up. Each is taken out of the samples
// before the window, so that its spread is gone from every bin however far
// the window's response reaches, and put back into its own bin after the
// transform (put_back_edges).
Windowed window_samples(std::span<const double> samples, std::vector<double>& buffer, std::size_t bins, bool has_half,
                        WorkTracker& tracker) {
    const std::size_t n = samples.size();
    double* const x = buffer.data();
    // Grown a block at a time within the reserved memory (the plan's
    // pointer stays valid): first touching all of it at once would be a
    // long pause with no report.
    for (std::size_t begin = 0; begin < n; begin += progress_block) {
        const std::size_t end = std::min(n, begin + progress_block);
        buffer.resize(end);
        for (std::size_t k = begin; k < end; ++k) {
            if (!std::isfinite(samples[k])) {
                throw std::runtime_error("表示範囲の波形に有限でない値 (NaN または無限大) が含まれています。");
            }
            x[k] = samples[k];
        }
        tracker.advance(end - begin);
    }
    // The zeros the samples are padded with, and room for the last bin.
    buffer.resize(2 * bins);
    Windowed windowed;
    windowed.edges = edge_components(std::span<const double>(x, n), has_half, &tracker);
    windowed.weight_sum = apply_flat_top(std::span(x, n), &tracker, windowed.edges);
    return windowed;
}

// The bins' frequencies, k sampling_freq / points, a block at a time: fresh
// memory for half as many doubles again as there are points.
std::vector<double> bin_frequencies(std::size_t bins, std::size_t points, double sampling_freq, WorkTracker& tracker) {
    std::vector<double> frequency;
    frequency.reserve(bins);
    prefer_large_pages(frequency.data(), bins * sizeof(double));
    const double count = static_cast<double>(points);
    for (std::size_t begin = 0; begin < bins; begin += progress_block) {
        const std::size_t end = std::min(bins, begin + progress_block);
        frequency.resize(end);
        for (std::size_t k = begin; k < end; ++k) {
            frequency[k] = static_cast<double>(k) * sampling_freq / count;
        }
        tracker.advance();
    }
    return frequency;
}

// The plan made while `fill` fills the buffer, on a thread beside this one
// where `aside`: for millions of points each takes a while.
void plan_while_filling(const std::shared_ptr<Transform>& job, std::size_t points, bool aside,
                        const std::function<void()>& fill, WorkTracker& tracker) {
    double* const x = job->buffer.data();
    auto make_plan = [job, points, x] { job->plan.reset(plan_in_place(points, x)); };
    if (!aside) {
        make_plan();
        fill();
    } else {
        Beside planning(make_plan);
        fill();
        planning.wait(tracker);
    }
    if (!job->plan) throw std::runtime_error(std::to_string(points) + " 点の変換を用意できません。");
}

// The transform itself is one call of FFTW, seconds long for a hundred
// million points: `beside` this thread, which goes on reporting and
// watching for a stop meanwhile.
void run_transform(const std::shared_ptr<Transform>& job, bool beside, WorkTracker& tracker) {
    auto execute = [job] { fftw_execute(job->plan.get()); };
    if (beside) {
        Beside transforming(execute);
        transforming.wait(tracker);
    } else {
        execute();
    }
}

// Each edge component back into its own bin of the transformed `x`: there
// the window's weights add up with no turn (the alternating samples meet
// the bin's own alternation).
void put_back_edges(double* x, std::size_t bins, bool has_half, const Windowed& windowed) {
    x[0] += windowed.edges.constant * windowed.weight_sum;
    if (has_half) x[2 * (bins - 1)] += windowed.edges.alternating * windowed.weight_sum;
}

// The complex bins of `x` turned into amplitudes, bin k into x[k]. A sine's
// power is split between +f and -f: the single-sided spectrum doubles every
// bin but 0 Hz and, for an even count, half the sampling frequency, which
// have no mirror image.
void to_amplitudes(double* x, std::size_t bins, std::size_t points, double weight_sum, WorkTracker& tracker) {
    const double single = 1.0 / weight_sum;
    const double doubled = 2.0 / weight_sum;
    for (std::size_t begin = 0; begin < bins; begin += progress_block) {
        const std::size_t end = std::min(bins, begin + progress_block);
        // Bin k is read from 2k and 2k + 1 before k is written: going up,
        // nothing unread is overwritten.
        for (std::size_t k = begin; k < end; ++k) {
            const double re = x[2 * k];
            const double im = x[2 * k + 1];
            double magnitude = std::sqrt(re * re + im * im);
            // Squares of values beyond 1e154 overflow where their root would not.
            if (std::isinf(magnitude)) magnitude = std::hypot(re, im);
            x[k] = magnitude * (k == 0 || 2 * k == points ? single : doubled);
        }
        tracker.advance(end - begin);
    }
}

}  // namespace

Spectrum amplitude_spectrum(std::span<const double> samples, double spacing, Progress* progress) {
    const std::size_t n = samples.size();
    const double sampling_freq = sampling_freq_of(n, spacing);
    const std::size_t points = transform_length(n);
    const std::size_t bins = points / 2 + 1;
    require_memory(n, points, bins);
    guard_the_planner();
    // The samples read in, the edges estimated, the window applied, the bins.
    WorkTracker tracker(progress, 3 * n + bins);

    Spectrum spectrum;
    spectrum.sampling_freq = sampling_freq;
    spectrum.samples = n;
    spectrum.bin_width = sampling_freq / static_cast<double>(points);
    spectrum.reach = flat_top_reach * sampling_freq / static_cast<double>(n);
    // In place: the real points go in, the complex bins come out of the same
    // 2 (points / 2 + 1) doubles, and their amplitudes go into the first
    // half, which becomes the result's. Fresh memory is what takes longest
    // here, so the transform's buffer is the result's array. The buffer and
    // the plan are shared with the threads that plan and transform beside
    // this one: a stop leaves them to finish on their own, with what they
    // work on (see Beside).
    auto job = std::make_shared<Transform>();
    std::vector<double>& buffer = job->buffer;
    // Reserved here, for the plan to be made on it; filled (zeros after the
    // samples) alongside.
    buffer.reserve(2 * bins);
    prefer_large_pages(buffer.data(), 2 * bins * sizeof(double));

    const bool has_half = points % 2 == 0;
    Windowed windowed;
    // The samples, windowed, into the buffer, and the frequencies (fresh
    // memory is most of the time this takes).
    auto fill = [&] {
        windowed = window_samples(samples, buffer, bins, has_half, tracker);
        spectrum.frequency = bin_frequencies(bins, points, sampling_freq, tracker);
    };
    const bool aside = n >= plan_aside_from && have_memory(spectrum_bytes(points, bins) + thread_bytes);
    plan_while_filling(job, points, aside, fill, tracker);
    run_transform(job, aside && progress != nullptr, tracker);
    put_back_edges(buffer.data(), bins, has_half, windowed);
    to_amplitudes(buffer.data(), bins, points, windowed.weight_sum, tracker);
    buffer.resize(bins);
    spectrum.amplitude = std::move(buffer);
    return spectrum;
}

namespace {

void require_same_length(std::span<const double> time, std::span<const double> values) {
    if (time.size() != values.size()) {
        throw std::runtime_error(length_mismatch_text(time.size(), values.size()));
    }
}

// The spectrum of the window's samples, at their own spacing.
Spectrum spectrum_of_window(std::span<const double> time, std::span<const double> values, SampleRange window,
                            Progress* progress) {
    return amplitude_spectrum(values.subspan(window.first, window.size()),
                              sample_spacing(time.subspan(window.first, window.size())), progress);
}

}  // namespace

Spectrum display_window_spectrum(std::span<const double> time, std::span<const double> values, double graph_start,
                                 double graph_end, Progress* progress) {
    require_same_length(time, values);
    return spectrum_of_window(time, values, display_window_samples(time, graph_start, graph_end).samples, progress);
}

Spectrum display_window_spectrum(std::span<const double> time, std::span<const double> values, SampleRange window,
                                 Progress* progress) {
    require_same_length(time, values);
    return spectrum_of_window(time, values, window, progress);
}

}  // namespace wave
