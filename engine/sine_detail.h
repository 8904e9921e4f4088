// SPDX-License-Identifier: GPL-3.0-or-later

// The sine's parts, shared by its translation units and open to its tests
// and benchmarks.

#pragma once

#include <cstddef>
#include <span>

namespace wave::sine_detail {

// The accurate phase alone: correct for every double, and slow (about a
// microsecond), for the arguments the fast phase cannot round.
double accurate_sine(double x);

// The fast phase of one argument: |hi + lo - sin(x)| <= bound unless
// `outside`, where x is out of the phase's range. For tests; fast_phase_of
// is the baseline path's, each Path has its own.
struct FastPhase {
    double hi = 0.0;
    double lo = 0.0;
    double bound = 0.0;
    bool outside = true;
};
FastPhase fast_phase_of(double x);

// One way of computing many sines, for one instruction set, with its fast
// phase alone.
using Kernel = void (*)(const double* arguments, double* values, std::size_t count);
using PhaseOf = FastPhase (*)(double x);
struct Path {
    const char* name;
    Kernel kernel;
    PhaseOf phase;
};

// The paths this processor can run, the one sines() uses last.
std::span<const Path> available_paths();

// The kernels, one per instruction set.
void sines_baseline(const double* arguments, double* values, std::size_t count);
void sines_avx2(const double* arguments, double* values, std::size_t count);
FastPhase fast_phase_avx2_of(double x);

}  // namespace wave::sine_detail
