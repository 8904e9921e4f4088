// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <complex>
#include <cstddef>
#include <span>

#include "engine/progress.h"

namespace wave {

// What is taken out of samples before they are windowed: a constant, and
// a component at exactly half the sampling frequency (samples that
// alternate in sign, +alternating at even k). Each then reads in its own
// bin alone, the window's spread of it gone from every other bin.
struct EdgeComponents {
    double constant = 0.0;
    double alternating = 0.0;
};

// Multiplies `samples`, less `removed`, by a five-term flat-top window, in
// its periodic form (the form whose transform has its lobes centred on the
// bins), and returns the sum of the window's weights. Divided by that sum, a
// component's peak reads its amplitude within about 0.1 % (0.11 % halfway
// between two bins) wherever its frequency lies: the window's main lobe is
// flat across a whole bin. The price is a wide lobe, about five bins to
// either side. It tells `tracker` (which may throw Cancelled) the samples
// weighed, every few thousand.
double apply_flat_top(std::span<double> samples, WorkTracker* tracker = nullptr, EdgeComponents removed = {});

// cos(2 pi k / count) for k = first, first + 1, ... into `values`, for
// first + values.size() - 1 <= count / 2: the same bits on every platform
// and processor, from the correctly rounded sine (engine/sine.h), so that a
// spectrum is the same bytes wherever it is computed.
void window_cosines(std::size_t first, std::size_t count, std::span<double> values);

// Bins (cycles over the window's length) to either side of a component
// that the window's main lobe covers.
inline constexpr double flat_top_reach = 5.0;

// The window's weight of sample `k` of `count` (0 <= k <= count), as
// apply_flat_top weighs it.
double flat_top_weight(double k, double count);

// The transform of the window's `count` weights at `nu` bins (a bin is one
// cycle over the `count` samples): the sum over k of weight(k) times
// exp(-2 pi i nu k / count), computed in closed form. At 0 it is the sum of
// the weights, count * 0.21557895; at whole bins it is nonzero only within
// four of a multiple of `count`. It is what a component at 0 Hz puts into
// each bin of a transform, a bin of M points lying at nu = k * count / M,
// and so what the window makes of any component: the reference a spectrum
// is held to.
std::complex<double> flat_top_response(double nu, std::size_t count);

}  // namespace wave
