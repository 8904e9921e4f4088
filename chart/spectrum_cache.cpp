// SPDX-License-Identifier: GPL-3.0-or-later

// The spectrum view's spectrum: computed ahead, when first shown, and kept.
#include "chart/spectrum_cache.h"

#include <exception>
#include <utility>

namespace wave {
namespace chart_detail {

std::optional<Spectrum> SpectrumCache::compute(std::span<const double> time, std::span<const double> values,
                                               double graph_start, double graph_end, Progress* progress) {
    // Cancelled gets past this handler only as long as its type does not derive from
    // std::exception.
    try {
        return display_window_spectrum(time, values, graph_start, graph_end, progress);
    } catch (const std::exception&) {
        // The drawing computes it again and reports why it cannot.
        return std::nullopt;
    }
}

void SpectrumCache::prepare(std::span<const double> time, std::span<const double> values, double graph_start,
                            double graph_end, Progress* progress) {
    // Emptied before the work starts, so that a cancel thrown out of compute leaves no older
    // spectrum behind.
    prepared_.reset();
    if (std::optional<Spectrum> spectrum = compute(time, values, graph_start, graph_end, progress)) {
        // Only the array's address and length are kept, for comparing; changing its samples in
        // place before take_source would go unnoticed.
        prepared_ = Prepared{values.data(), values.size(), graph_start, graph_end, std::move(*spectrum)};
    }
}

void SpectrumCache::take_source(std::span<const double> values, double graph_start, double graph_end) {
    spectrum_.reset();
    // The bounds must be equal exactly: a window off by a rounding error is computed anew.
    if (prepared_ && prepared_->values == values.data() && prepared_->count == values.size() &&
        prepared_->graph_start == graph_start && prepared_->graph_end == graph_end) {
        spectrum_ = std::move(prepared_->spectrum);
    }
    // Also needed after a match, since the optional still holds the moved-from spectrum.
    prepared_.reset();
}

const Spectrum& SpectrumCache::of_source(std::span<const double> time, std::span<const double> values,
                                         double graph_start, double graph_end) {
    // Once a spectrum is held the arguments are ignored, so take_source must come first for a new
    // source.
    if (!spectrum_) spectrum_ = display_window_spectrum(time, values, graph_start, graph_end);
    return *spectrum_;
}

}  // namespace chart_detail
}  // namespace wave
