// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Forms the tests start from: the start values with some rows used.

#include <cstddef>
#include <initializer_list>

#include "engine/wave_synthesis.h"

namespace wave::test_support {

// The start values with rows (counted from 1) ticked.
inline WaveParameters with_rows(std::initializer_list<std::size_t> rows) {
    WaveParameters parameters;
    for (std::size_t row : rows) parameters.sine_vars[row - 1] = true;
    return parameters;
}

// The start values with every row ticked, at `sampling_freq`.
inline WaveParameters all_rows(const char* sampling_freq) {
    WaveParameters parameters;
    parameters.sine_vars.fill(true);
    parameters.sampling_freq = sampling_freq;
    return parameters;
}

}  // namespace wave::test_support
