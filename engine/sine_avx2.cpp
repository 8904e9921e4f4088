// SPDX-License-Identifier: GPL-3.0-or-later

// The fast phase on four lanes with AVX2 and fused multiply-adds. Built with
// those instructions enabled and only ever called where the processor has
// them (engine/sine.cpp checks).

#include "engine/sine_kernel.h"

namespace wave::sine_detail {

void sines_avx2(const double* arguments, double* values, std::size_t count) {
    sines_block<4>(arguments, values, count);
}

FastPhase fast_phase_avx2_of(double x) {
    const double arguments[4] = {x, x, x, x};
    const Phase<4> phase = fast_phase<4>(arguments);
    return {phase.hi[0], phase.lo[0], phase.bound[0], phase.inside[0] == 0};
}

}  // namespace wave::sine_detail
