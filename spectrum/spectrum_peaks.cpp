// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/spectrum_peaks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

std::vector<SpectrumPeak> find_row_peaks(const Spectrum& spectrum, std::span<const SineComponent> rows) {
    std::vector<SpectrumPeak> peaks;
    if (spectrum.amplitude.empty() || !(spectrum.bin_width > 0.0)) return peaks;
    std::vector<Showing> showing;
    for (const SineComponent& row : rows) {
        showing.push_back({row.row, apparent_frequency(row.frequency, spectrum.sampling_freq),
                           folds_back(row.frequency, spectrum.sampling_freq)});
    }
    std::stable_sort(showing.begin(), showing.end(),
                     [](const Showing& a, const Showing& b) { return a.frequency < b.frequency; });

    for (std::size_t first = 0; first < showing.size();) {
        std::size_t end = first + 1;
        while (end < showing.size() && showing[end].frequency - showing[first].frequency <= spectrum.bin_width) {
            ++end;
        }
        SpectrumPeak peak;
        peak.frequency = showing[first].frequency;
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
        peak.label += " Hz: " + label_number(peak.amplitude, 3);
        if (peak.folded) peak.label += " (折り返し)";
        peaks.push_back(std::move(peak));
        first = end;
    }
    return peaks;
}

}  // namespace wave
