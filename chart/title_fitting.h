// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The title's text sizes, and the title shortened to fit a narrow chart.

#include <QFont>
#include <QString>

#include "chart/chart_figure.h"

namespace wave {
namespace chart_detail {

// The title's text size, and the smallest it is shrunk to on a narrow chart
// before its name is shortened.
inline const int title_pixels = points_to_pixels(12);
inline const int smallest_title_pixels = points_to_pixels(8);

// `title` as it fits into `room` pixels at `font`: whole if it can be, else
// cut in the middle, between the name and the display range, so that the
// range stays readable: "重ね合…: 0.000～1.000秒)".
QString fitted_title(const QString& title, const QFont& font, int room);

}  // namespace chart_detail
}  // namespace wave
