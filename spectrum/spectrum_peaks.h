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
    // Whether the spectrum shows the rows here apart from one another: false
    // where rows of different frequencies lie closer than the window's
    // reach, whose lobes then merge into one peak that is none of theirs.
    bool separated = true;
    // "1200.0 Hz: 0.300", and " (折り返し)" after it when folded; for rows
    // not separated, "1200.0 / 1201.0 Hz: 分離できません" in place of the
    // amplitude.
    std::string label;
};

// One peak for each used row of `rows`, in order of frequency, read from
// `spectrum`: the highest amplitude among the bin nearest the row's apparent
// frequency and its two neighbours (a flat-top window's lobe reads the
// amplitude there). Rows that show closer to one another than the
// spectrum's reach share one peak, labelled with each of their
// frequencies: where they show at one frequency (equal rows, a row and its
// mirror image) with the amplitude they make together ("1200.0 Hz:
// 0.612"), otherwise as not separated.
std::vector<SpectrumPeak> find_row_peaks(const Spectrum& spectrum, std::span<const SineComponent> rows);

// The fewest samples whose spectrum reads a component anywhere: the
// window's reach from 0 Hz and from half the sampling frequency must leave
// room between them.
inline constexpr std::size_t fewest_spectrum_samples = 20;

// What a spectrum of `samples` samples at `sampling_freq` cannot tell, for
// the user: too few samples for the window; each row that shows within the
// window's reach of 0 Hz or of half the sampling frequency, where it meets
// its mirror image; and each group of rows that show closer to one another
// than the reach (rows that show at one frequency are one component to it
// and need no note). Empty when it can tell everything.
std::vector<std::string> spectrum_notes(std::size_t samples, double sampling_freq, std::span<const SineComponent> rows);

}  // namespace wave
