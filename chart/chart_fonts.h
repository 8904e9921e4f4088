// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QStringList>

namespace wave {

// The font families chart text is drawn with, most preferred first. A
// character the first installed family lacks is taken from the next installed
// family that has it, so Japanese text renders wherever any of the Japanese
// families is installed.
QStringList chart_font_families();

// A font of `pixel_size` pixels that uses chart_font_families().
QFont chart_font(int pixel_size);

// Makes chart_font_families() the family list of the whole program's default
// font. The application calls it once at start, before the first chart is made.
void install_chart_fonts();

}  // namespace wave
