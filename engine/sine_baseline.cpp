// SPDX-License-Identifier: GPL-3.0-or-later

// The fast phase on two lanes: SSE2 on x86-64, which every such processor
// has, and whatever vectors the compiler offers elsewhere.

#include "engine/sine_kernel.h"

namespace wave::sine_detail {

void sines_baseline(const double* arguments, double* values, std::size_t count) {
    sines_block<2>(arguments, values, count);
}

FastPhase fast_phase_of(double x) {
    const double arguments[2] = {x, x};
    const Phase<2> phase = fast_phase<2>(arguments);
    return {phase.hi[0], phase.lo[0], phase.bound[0], phase.inside[0] == 0};
}

}  // namespace wave::sine_detail
