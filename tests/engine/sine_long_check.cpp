// SPDX-License-Identifier: GPL-3.0-or-later

// The long check of the engine's sine: many arguments of every family
// against MPFR, with the hardest to round among them. Run through
// scripts/sine-check.sh:
//     sine_long_check <arguments> [threads] [seed]
// It prints how many arguments were checked, how many results were wrong
// (each one listed), how many the fast phase could not round, and the
// arguments whose sines lie nearest a midpoint between two doubles.

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/sine.h"
#include "engine/sine_detail.h"
#include "tests/engine/sine_arguments.h"

namespace {

using wave::sine_check::Family;

// Shares of each million arguments, by family.
constexpr std::pair<Family, std::size_t> mix[] = {
    {Family::signal_phases, 300'000}, {Family::small_range, 200'000},  {Family::near_midpoints, 150'000},
    {Family::quarter_pi, 100'000},    {Family::bit_patterns, 100'000}, {Family::huge, 100'000},
    {Family::tiny, 50'000},
};
constexpr std::size_t chunk = 1'000'000;

struct Hard {
    double x;
    double distance;  // to the nearest midpoint, in units in the last place
};

struct Totals {
    std::mutex lock;
    std::uint64_t checked = 0;
    std::uint64_t wrong = 0;
    std::uint64_t undecided = 0;  // the fast phase's rounding test failed
    std::uint64_t outside = 0;    // beyond the fast phase's range
    std::vector<Hard> hardest;
};

constexpr std::size_t kept = 24;

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// The fast phase of the path sines() takes, whose rounding test counts.
const wave::sine_detail::PhaseOf fast_phase = wave::sine_detail::available_paths().back().phase;

void check_chunk(std::uint64_t index, Totals& totals) {
    std::uint64_t checked = 0, wrong = 0, undecided = 0, outside = 0;
    std::vector<Hard> hard;
    for (const auto& [family, count] : mix) {
        const std::vector<double> arguments = wave::sine_check::draw(family, count, 1'000'003 + index);
        std::vector<double> values(arguments.size());
        wave::sines(arguments, values);
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const double x = arguments[i];
            const double want = wave::sine_check::reference_sine(x);
            ++checked;
            if (!same(values[i], want)) {
                ++wrong;
                std::printf("WRONG sin(%a) = %a, correctly rounded %a\n", x, values[i], want);
            }
            const wave::sine_detail::FastPhase phase = fast_phase(x);
            // Below 2^-26 the sine is x itself, which settle() returns when
            // the rounding test fails there; only the rest reach the
            // accurate phase.
            if (phase.outside || std::fabs(x) < 0x1p-26) {
                ++outside;
                continue;
            }
            if (phase.hi + (phase.lo - phase.bound) != phase.hi + (phase.lo + phase.bound)) {
                ++undecided;
                hard.push_back({x, wave::sine_check::distance_to_midpoint(x)});
            }
        }
    }
    std::sort(hard.begin(), hard.end(), [](const Hard& a, const Hard& b) { return a.distance < b.distance; });
    if (hard.size() > kept) hard.resize(kept);

    std::lock_guard guard(totals.lock);
    totals.checked += checked;
    totals.wrong += wrong;
    totals.undecided += undecided;
    totals.outside += outside;
    totals.hardest.insert(totals.hardest.end(), hard.begin(), hard.end());
    std::sort(totals.hardest.begin(), totals.hardest.end(),
              [](const Hard& a, const Hard& b) { return a.distance < b.distance; });
    if (totals.hardest.size() > kept) totals.hardest.resize(kept);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sine_long_check <arguments> [threads] [seed]\n");
        return 2;
    }
    const std::uint64_t wanted = std::strtoull(argv[1], nullptr, 10);
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 2;
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
    const std::uint64_t chunks = (wanted + chunk - 1) / chunk;
    Totals totals;
    std::atomic<std::uint64_t> next{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, threads); ++t) {
        workers.emplace_back([&] {
            for (std::uint64_t index; (index = next++) < chunks;) {
                check_chunk(seed * 1'000'000'007ULL + index, totals);
                if (index % 50 == 49) {
                    std::lock_guard guard(totals.lock);
                    std::fprintf(stderr, "%" PRIu64 " arguments, %" PRIu64 " wrong\n", totals.checked, totals.wrong);
                }
            }
        });
    }
    for (auto& worker : workers) worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("arguments checked against MPFR: %" PRIu64 "\n", totals.checked);
    std::printf("wrong results: %" PRIu64 "\n", totals.wrong);
    std::printf("outside the fast phase's range: %" PRIu64 " (%.3f %%)\n", totals.outside,
                100.0 * static_cast<double>(totals.outside) / static_cast<double>(totals.checked));
    std::printf("left to the accurate phase by the rounding test: %" PRIu64 " (1 in %.0f of the others)\n",
                totals.undecided,
                static_cast<double>(totals.checked - totals.outside) /
                    static_cast<double>(std::max<std::uint64_t>(1, totals.undecided)));
    std::printf("time: %.0f s on %u threads\n", seconds, threads);
    std::printf("hardest to round (distance of the sine from a midpoint, in units in the last place):\n");
    for (const Hard& h : totals.hardest) {
        std::printf("  sin(%a) = %a   %.3e = 2^%.1f\n", h.x, wave::sine_check::reference_sine(h.x), h.distance,
                    std::log2(h.distance));
    }
    return totals.wrong == 0 ? 0 : 1;
}
