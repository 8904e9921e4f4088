// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a chart is drawn as: its view and the picture file's format, for the
// window's chart and wavegen's pictures alike.

#include <filesystem>
#include <optional>
#include <string_view>

namespace wave {

// The picture files a chart is saved or drawn into.
enum class PictureFormat { png, svg, pdf };

// What the chart shows of a result: the sum over time, where every chart
// starts, or the sum's amplitude spectrum.
enum class ChartView { time, spectrum };

// The format a file name's suffix names (png, svg or pdf, in any case);
// nothing for any other suffix or none.
std::optional<PictureFormat> picture_format_of(const std::filesystem::path& name);

// "png", "svg" or "pdf".
std::string_view picture_suffix(PictureFormat format);

}  // namespace wave
