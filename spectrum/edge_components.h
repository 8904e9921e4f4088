// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <span>

#include "engine/progress.h"
#include "spectrum/flat_top_window.h"

namespace wave {

// The constant in `samples` and, with `alternating`, the component at
// exactly half the sampling frequency (samples that alternate in sign):
// what the spectrum takes out before windowing and reads in the edge bins
// alone. Each is a mean weighted by a seven-term cosine window whose side
// lobes lie 180 dB down, so that a tone more than seven bins from the edge
// (a bin being one cycle over the samples) shifts it by less than a
// billionth of the tone's amplitude: a tone's own leakage is never taken for
// an offset. Constant samples give their value exactly. Where the samples
// are too few to tell the two apart (two), nothing is taken out. Tells
// `tracker` the samples read (which may throw Cancelled).
EdgeComponents edge_components(std::span<const double> samples, bool alternating, WorkTracker* tracker = nullptr);

}  // namespace wave
