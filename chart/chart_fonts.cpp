// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/chart_fonts.h"

#include <QApplication>

namespace wave {

// Chart fonts and the program's default font both take their families from this one ordered list,
// so reordering it changes both.
QStringList chart_font_families() {
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("Hiragino Sans"), QStringLiteral("Yu Gothic"),
            QStringLiteral("Meiryo"),      QStringLiteral("Takao"),         QStringLiteral("IPAexGothic"),
            QStringLiteral("IPAPGothic"),  QStringLiteral("VL PGothic"),    QStringLiteral("Noto Sans CJK JP")};
}

QFont chart_font(int pixel_size) {
    QFont font;
    font.setFamilies(chart_font_families());
    font.setPixelSize(pixel_size);
    return font;
}

void install_chart_fonts() {
    // Starts from the current default font so that its size and weight stay; only the families are
    // replaced.
    QFont font = QApplication::font();
    font.setFamilies(chart_font_families());
    QApplication::setFont(font);
}

}  // namespace wave
