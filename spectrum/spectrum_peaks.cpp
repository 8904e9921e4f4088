// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/spectrum_peaks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "engine/form_fields.h"
#include "spectrum/flat_top_window.h"

namespace wave {
namespace {

// A number with a fixed count of decimals, independent of the locale; one
// too large to read that way in the shortest scientific form.
std::string label_number(double value, int decimals) {
    char buffer[64];
    const bool plain = std::fabs(value) < 1e9;
    const auto [end, error] =
        plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals)
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

struct Showing {
    std::size_t row;
    double frequency;  // apparent
    bool folded;
};

// The highest amplitude among the bins from the one nearest `low` less one
// to the one nearest `high` plus one.
double read_amplitude(const Spectrum& spectrum, double low, double high) {
    const double last = static_cast<double>(spectrum.amplitude.size() - 1);
    const double from = std::clamp(std::round(low / spectrum.bin_width) - 1.0, 0.0, last);
    const double to = std::clamp(std::round(high / spectrum.bin_width) + 1.0, 0.0, last);
    const auto begin = spectrum.amplitude.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end = spectrum.amplitude.begin() + static_cast<std::ptrdiff_t>(to) + 1;
    return *std::max_element(begin, end);
}

}  // namespace

double apparent_frequency(double frequency, double sampling_freq) {
    const double within = std::fmod(std::fabs(frequency), sampling_freq);
    return within > sampling_freq / 2 ? sampling_freq - within : within;
}

bool folds_back(double frequency, double sampling_freq) {
    return std::fabs(frequency) >= sampling_freq / 2;
}

namespace {

// The used rows where they show, lowest first.
std::vector<Showing> showing_rows(std::span<const SineComponent> rows, double sampling_freq) {
    std::vector<Showing> showing;
    for (const SineComponent& row : rows) {
        showing.push_back(
            {row.row, apparent_frequency(row.frequency, sampling_freq), folds_back(row.frequency, sampling_freq)});
    }
    std::stable_sort(showing.begin(), showing.end(),
                     [](const Showing& a, const Showing& b) { return a.frequency < b.frequency; });
    return showing;
}

// Runs of rows each closer than `reach` to the one before: [begin, end).
std::vector<std::pair<std::size_t, std::size_t>> close_groups(const std::vector<Showing>& showing, double reach) {
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    for (std::size_t first = 0; first < showing.size();) {
        std::size_t end = first + 1;
        while (end < showing.size() && showing[end].frequency - showing[end - 1].frequency < reach) ++end;
        groups.emplace_back(first, end);
        first = end;
    }
    return groups;
}

// Whether the rows of a group show at one frequency: then they are one
// component to the spectrum.
bool one_frequency(const std::vector<Showing>& showing, std::size_t first, std::size_t end) {
    return showing[end - 1].frequency - showing[first].frequency <= 1e-9 * showing[end - 1].frequency;
}

// Hz for a note: tenths, or four decimals for less than a tenth.
std::string hertz(double value) {
    return label_number(value, value >= 0.1 ? 1 : 4);
}

// The window's reach in Hz for `samples` samples at `sampling_freq`.
double reach_of(std::size_t samples, double sampling_freq) {
    return samples == 0 ? 0.0 : flat_top_reach * sampling_freq / static_cast<double>(samples);
}

}  // namespace

std::vector<SpectrumPeak> find_row_peaks(const Spectrum& spectrum, std::span<const SineComponent> rows) {
    std::vector<SpectrumPeak> peaks;
    if (spectrum.amplitude.empty() || !(spectrum.bin_width > 0.0)) return peaks;
    const std::vector<Showing> showing = showing_rows(rows, spectrum.sampling_freq);
    // At least one line apart, whatever the reach.
    const double reach = std::max(spectrum.reach, spectrum.bin_width);
    for (const auto& [first, end] : close_groups(showing, reach)) {
        SpectrumPeak peak;
        peak.frequency = showing[first].frequency;
        peak.separated = one_frequency(showing, first, end);
        std::vector<std::string> frequencies;
        for (std::size_t k = first; k < end; ++k) {
            peak.rows.push_back(showing[k].row);
            peak.folded = peak.folded || showing[k].folded;
            const std::string text = label_number(showing[k].frequency, 1);
            if (std::find(frequencies.begin(), frequencies.end(), text) == frequencies.end()) {
                frequencies.push_back(text);
            }
        }
        std::sort(peak.rows.begin(), peak.rows.end());
        peak.amplitude = read_amplitude(spectrum, showing[first].frequency, showing[end - 1].frequency);
        for (const std::string& text : frequencies) {
            peak.label += (peak.label.empty() ? "" : " / ") + text;
        }
        peak.label += " Hz: " + (peak.separated ? label_number(peak.amplitude, 3) : std::string("分離できません"));
        if (peak.folded) peak.label += " (折り返し)";
        peaks.push_back(std::move(peak));
    }
    return peaks;
}

std::vector<std::string> spectrum_notes(std::size_t samples, double sampling_freq,
                                        std::span<const SineComponent> rows) {
    std::vector<std::string> notes;
    if (samples < 2 || !(sampling_freq > 0.0)) return notes;
    if (samples < fewest_spectrum_samples) {
        notes.push_back("表示範囲のサンプルが " + std::to_string(samples) +
                        " 点しかないため、スペクトルの振幅は正しく読めません (窓関数には " +
                        std::to_string(fewest_spectrum_samples) + " 点以上が必要です)。");
        return notes;
    }
    const double reach = reach_of(samples, sampling_freq);
    const std::vector<Showing> showing = showing_rows(rows, sampling_freq);
    // A row exactly at an edge is read there exactly; one beside it meets
    // its own mirror image.
    const double half = sampling_freq / 2;
    for (const Showing& row : showing) {
        const std::string name = row_name(row.row) + " (" + hertz(row.frequency) + " Hz) は";
        if (row.frequency > 0.0 && row.frequency < reach) {
            notes.push_back(name + " 0 Hz に近く (" + hertz(reach) + " Hz 以内)、読みが不確かです。");
        } else if (row.frequency < half && row.frequency > half - reach) {
            notes.push_back(name + "サンプリング周波数の半分 (" + hertz(half) + " Hz) に近く (" + hertz(reach) +
                            " Hz 以内)、読みが不確かです。");
        }
    }
    for (const auto& [first, end] : close_groups(showing, reach)) {
        if (one_frequency(showing, first, end)) continue;
        std::vector<std::size_t> members;
        for (std::size_t k = first; k < end; ++k) members.push_back(showing[k].row);
        std::sort(members.begin(), members.end());
        std::string names;
        for (std::size_t k = 0; k < members.size(); ++k) {
            names += (k == 0 ? "" : k + 1 == members.size() ? " と " : "、") + row_name(members[k]);
        }
        double closest = showing[end - 1].frequency - showing[first].frequency;
        for (std::size_t k = first + 1; k < end; ++k) {
            closest = std::min(closest, showing[k].frequency - showing[k - 1].frequency);
        }
        notes.push_back(names + " はスペクトル上で " + hertz(closest) +
                        " Hz しか離れていないため、分けて読めません (この表示範囲で分けるには " + hertz(reach) +
                        " Hz 以上の差が必要です)。");
    }
    return notes;
}

}  // namespace wave
