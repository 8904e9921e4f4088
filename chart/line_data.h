// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The samples of the display window turned into the data QCustomPlot draws,
// whole or as their envelope when there are too many of them.

#include <qcustomplot.h>

#include <cstddef>
#include <span>
#include <string>
#include <variant>

#include "chart/display_window.h"
#include "chart/envelope_pyramid.h"

namespace wave {
namespace chart_detail {

// A line of more samples than `whole_line_limit` is kept as its envelope over
// `envelope_buckets` equal stretches of the window (see thin_line): a
// stretch is a 65536th of the window, a sixtieth of a pixel in a 1000-pixel
// chart, so the picture is the same at any size a screen gives it, and the
// chart's copy stays under 5 MB however long the line: a first drawing of
// ten million samples would otherwise spend most of its time having the
// system clear fresh memory for 160 MB.
constexpr std::size_t envelope_buckets = std::size_t{1} << 16;
constexpr std::size_t whole_line_limit = 4 * envelope_buckets;

// The samples [samples.first, samples.last) of `time` and the values of
// `pyramid` as QCustomPlot data, their envelope over `window` found from
// the pyramid: the same points as thinning every sample, in time that grows
// with the envelope's buckets, not with the samples. The container adopts
// the vector built here through implicit sharing, without copying it.
QSharedPointer<QCPGraphDataContainer> make_line_data(std::span<const double> time, const EnvelopePyramid& pyramid,
                                                     SampleRange samples, const AxisRange& window);

// The value axis' range for the samples [samples.first, samples.last), as
// amplitude_range gives it, from the pyramid.
std::variant<AxisRange, std::string> amplitude_range(const EnvelopePyramid& pyramid, SampleRange samples);

}  // namespace chart_detail
}  // namespace wave
