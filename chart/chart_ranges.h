// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The checks an axis range passes before the chart draws it: a range that
// QCustomPlot cannot show, or none at all, ends the drawing with a message.

#include <string>
#include <variant>

#include "chart/display_window.h"

namespace wave {
namespace chart_detail {

// QCustomPlot silently keeps an axis' old range when asked for one it cannot
// represent (bounds beyond ±1e250, a span under 1e-280, or equal bounds, as a
// flat line far from zero gives once ±0.1 is lost to rounding). Such a window
// is refused instead, so the chart never shows a range it was not asked for.
void require_showable(const AxisRange& range, const char* axis_name);

// The range a drawing goes on with; where there is none, its description
// ends the drawing (draw() turns it into the caller's failure).
AxisRange drawable(const std::variant<AxisRange, std::string>& range);

}  // namespace chart_detail
}  // namespace wave
