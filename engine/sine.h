// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <span>

namespace wave {

// The sine of x correctly rounded: the double nearest to the exact sine of
// the double x, ties to even, for every double and on every platform,
// compiler and instruction set. sin(+-0) is +-0, a subnormal is its own
// sine, sin(+-inf) and sin(NaN) are NaN.
double sine(double x);

// values[i] = sine(arguments[i]) for every i, many at a time on the widest
// vectors the processor offers. The two spans have the same size; they may
// be the same span, but may not overlap otherwise.
void sines(std::span<const double> arguments, std::span<double> values);

}  // namespace wave
