// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <complex>
#include <cstddef>
#include <span>

#include "engine/progress.h"

namespace wave {

// Multiplies `samples` by a five-term flat-top window, in its periodic form
// (the form whose transform has its lobes centred on the bins), and returns
// the sum of the window's weights. Divided by that sum, a component's peak
// reads its amplitude within about 0.1 % (0.11 % halfway between two bins)
// wherever its frequency lies: the window's main lobe is flat across a whole
// bin. The price is a wide lobe, about five bins to either side.
// Every 65,536 weights it tells `tracker` (which may throw Cancelled).
double apply_flat_top(std::span<double> samples, WorkTracker* tracker = nullptr);

// Bins (cycles over the window's length) to either side of a component
// that the window's main lobe covers.
inline constexpr double flat_top_reach = 5.0;

// The window's weight of sample `k` of `count`.
double flat_top_weight(double k, double count);

// The transform of the window's `count` weights at `nu` bins (a bin is one
// cycle over the `count` samples): the sum over k of weight(k) times
// exp(-2 pi i nu k / count), computed in closed form. At 0 it is the sum of
// the weights, count * 0.21557895; at whole bins it is nonzero only within
// four of a multiple of `count`. It is what a component at 0 Hz puts into
// each bin of a transform, a bin of M points lying at nu = k * count / M.
std::complex<double> flat_top_response(double nu, std::size_t count);

}  // namespace wave
