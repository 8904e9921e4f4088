// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <span>

namespace wave {

// Multiplies `samples` by a five-term flat-top window, in its periodic form
// (the form whose transform has its lobes centred on the bins), and returns
// the sum of the window's weights. Divided by that sum, a component's peak
// reads its amplitude within about 0.1 % (0.11 % halfway between two bins)
// wherever its frequency lies: the window's main lobe is flat across a whole
// bin. The price is a wide lobe, about five bins to either side.
double apply_flat_top(std::span<double> samples);

// The window's weight of sample `k` of `count`.
double flat_top_weight(double k, double count);

}  // namespace wave
