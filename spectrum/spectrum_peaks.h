// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "engine/wave_synthesis.h"
#include "spectrum/amplitude_spectrum.h"

namespace wave {

// Where a sine of `frequency` Hz shows in the spectrum of samples taken at
// `sampling_freq`. Sampled, it cannot be told from a sine whose frequency
// differs by a multiple of the sampling frequency, nor from its mirror image
// about half of it: the frequency is folded into [0, fs) and mirrored above
// fs / 2. A negative frequency is the positive one with the phase turned.
double apparent_frequency(double frequency, double sampling_freq);

// Whether a sine of `frequency` Hz folds back when sampled at
// `sampling_freq`: it lies at or above half of it.
bool folds_back(double frequency, double sampling_freq);

// A used row's peak in a spectrum, for marking it.
struct SpectrumPeak {
    std::vector<std::size_t> rows;  // the form's rows (from 0) that show here, topmost first
    double frequency = 0.0;         // where they show, Hz
    double amplitude = 0.0;         // the spectrum's highest amplitude at the bins nearest that frequency
    bool folded = false;            // one of them lies at or above half the sampling frequency
    // "1200.0 Hz: 0.300", and " (折り返し)" after it when folded.
    std::string label;
};

// One peak for each used row of `rows`, in order of frequency, read from
// `spectrum`: the highest amplitude among the bin nearest the row's apparent
// frequency and its two neighbours (a flat-top window's lobe reads the
// amplitude there). Rows that show within one bin of each other, equal
// frequencies among them, cannot be told apart by the spectrum: they share
// one peak, labelled with each of their frequencies ("1200.0 / 1200.4 Hz:
// 0.612").
std::vector<SpectrumPeak> find_row_peaks(const Spectrum& spectrum, std::span<const SineComponent> rows);

}  // namespace wave
