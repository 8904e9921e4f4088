// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/display_window.h"
#include "engine/progress.h"

namespace wave {

// The single-sided amplitude spectrum of evenly spaced samples: a sine of
// amplitude A peaks at A, a constant C reads |C| at 0 Hz, at frequencies
// k * sampling_freq / M from 0 to half the sampling frequency (M / 2 + 1 of
// them). M is the count of samples N where its prime factors are all 2, 3, 5
// or 7 (44,100 and 10,000,000 are such counts); for any other count it is
// the next even such count, the samples padded with zeros, which FFTW
// transforms in a fraction of the time and which shows the same spectrum at
// slightly closer frequencies.
struct Spectrum {
    double sampling_freq = 0.0;  // of the samples: 1 / their spacing
    std::size_t samples = 0;     // N, before any padding
    double bin_width = 0.0;      // Hz from one frequency to the next: sampling_freq / M
    // Hz to either side over which the window spreads a component, five
    // cycles over the N samples' length (5 sampling_freq / N): components
    // closer than this to one another cannot be read apart, and readings
    // this close to 0 Hz or to half the sampling frequency are less certain.
    double reach = 0.0;
    std::vector<double> frequency;
    std::vector<double> amplitude;
};

// The spectrum of `samples`, taken `spacing` seconds apart, through a
// flat-top window (spectrum/flat_top_window.h), so that a component's peak
// reads its amplitude within a fraction of a percent wherever its frequency
// lies between two bins; components closer than `reach` merge into one
// peak, and those within it of 0 Hz or of half the sampling frequency meet
// their own mirror image there. A component at 0 Hz (a constant) reads its
// size there and nothing beside it; one at exactly half the sampling
// frequency, where the count of points is even, likewise at that last bin;
// every other bin reads what the window itself makes of the rest. The
// result is the same bits on every platform and processor.
// Throws std::runtime_error with a Japanese description when there are fewer
// than two samples (one sample has no spacing, so no frequencies), a sample
// is not finite, the spacing gives no finite frequency, or the arrays would
// not fit into the memory available; Cancelled when `progress` asks to stop.
Spectrum amplitude_spectrum(std::span<const double> samples, double spacing, Progress* progress = nullptr);

// The spectrum of the samples a display window selects
// (display_window_samples), at their own spacing. Throws as
// amplitude_spectrum does, and when the lengths differ or the window holds
// no sample.
Spectrum display_window_spectrum(std::span<const double> time, std::span<const double> values, double graph_start,
                                 double graph_end, Progress* progress = nullptr);

// The same for a window already selected (display_window_samples): a
// caller that needs the window's samples for more than the spectrum selects
// them once. Throws as amplitude_spectrum does, and when the lengths differ.
Spectrum display_window_spectrum(std::span<const double> time, std::span<const double> values, SampleRange window,
                                 Progress* progress = nullptr);

}  // namespace wave
