// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The spectrum the chart's spectrum view draws, kept between drawings.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "engine/progress.h"
#include "spectrum/amplitude_spectrum.h"

namespace wave {
namespace chart_detail {

// The spectrum of the display window of the chart's source: computed when
// first shown, or ahead of a drawing, and kept until the next source, so
// that switching views redraws at once.
class SpectrumCache {
public:
    // The spectrum of `time` and `values` in the window from `graph_start`
    // to `graph_end`, reporting to `progress`; nothing where it cannot be
    // computed (the drawing computes it again and says why). Throws
    // Cancelled.
    static std::optional<Spectrum> compute(std::span<const double> time, std::span<const double> values,
                                           double graph_start, double graph_end, Progress* progress);

    // Computes the spectrum ahead, for a source of these arrays and window
    // to come, and forgets any computed ahead before; nothing is kept ahead
    // where it cannot be computed or the work is cancelled (Cancelled is
    // thrown on).
    void prepare(std::span<const double> time, std::span<const double> values, double graph_start, double graph_end,
                 Progress* progress);
    // Forgets the spectrum computed ahead.
    void forget_prepared() { prepared_.reset(); }
    // A new source, whose spectrum is the one computed ahead where that was
    // for the same array of values (the same memory, the same length) and
    // the same window, and is not known otherwise. Nothing is kept ahead
    // afterwards.
    void take_source(std::span<const double> values, double graph_start, double graph_end);
    // Keeps `spectrum` as the source's.
    void keep(std::optional<Spectrum> spectrum) { spectrum_ = std::move(spectrum); }
    // The source's spectrum, computed now from its arrays and window if it
    // is not known yet; throws as display_window_spectrum does.
    const Spectrum& of_source(std::span<const double> time, std::span<const double> values, double graph_start,
                              double graph_end);
    // The source's spectrum, while it is known.
    const std::optional<Spectrum>& known() const { return spectrum_; }

private:
    // A spectrum computed ahead, for the arrays and the window it names.
    struct Prepared {
        const double* values = nullptr;
        std::size_t count = 0;
        double graph_start = 0.0;
        double graph_end = 0.0;
        Spectrum spectrum;
    };

    std::optional<Spectrum> spectrum_;
    std::optional<Prepared> prepared_;
};

}  // namespace chart_detail
}  // namespace wave
