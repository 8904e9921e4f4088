// SPDX-License-Identifier: GPL-3.0-or-later

// The least a chart picture can cost with the toolkit: a bare Qt Gui program
// on the offscreen platform (as wavegen draws) that draws the 44,100 points
// wavegen's chart gets at the start values with every row, as one line, and
// a title in the chart's fonts into a 1000 x 700 image and saves it as PNG.
// Timed as a whole process beside `wavegen --use all --png` by
// bench/png_floor.sh, it is the floor wavegen's picture is measured against.
// The line is antialiased, as the chart draws it; --aliased draws it as a
// bare QPainter does, the cheaper floor of a line at all.
//
// Usage: png_floor [--aliased] OUTPUT.png
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "bench/ten_sines.h"

int main(int argc, char** argv) {
    const bool aliased = argc == 3 && std::string_view(argv[1]) == "--aliased";
    if (argc != 2 && !aliased) {
        std::fputs("usage: png_floor [--aliased] OUTPUT.png\n", stderr);
        return 2;
    }
    const char* output = argv[argc - 1];
    // As wavegen forces it: no display, whatever the environment says.
    char name[] = "png_floor";
    char platform_option[] = "-platform";
    char platform[] = "offscreen";
    int qt_argc = 3;
    char* qt_argv[] = {name, platform_option, platform, nullptr};
    QGuiApplication application(qt_argc, qt_argv);

    constexpr int width = 1000;
    constexpr int height = 700;
    const bench::Samples& wave = bench::ten_sines(44100);
    const auto [lowest, highest] = std::minmax_element(wave.values.begin(), wave.values.end());
    std::vector<QPointF> points;
    points.reserve(wave.values.size());
    for (std::size_t k = 0; k < wave.values.size(); ++k) {
        const double x = 80.0 + wave.time[k] * (width - 120.0);
        const double y = 60.0 + (*highest - wave.values[k]) / (*highest - *lowest) * (height - 120.0);
        points.emplace_back(x, y);
    }

    // Opaque, as the chart's picture is: written as an RGB file, as it is.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (!aliased) painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x00, 0x00, 0xff), 1.0));
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    // The chart's family list and title size (12 pt at 100 dpi).
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Hiragino Sans"), QStringLiteral("Yu Gothic"),
                      QStringLiteral("Meiryo"), QStringLiteral("Takao"), QStringLiteral("IPAexGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(17);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, width, 50), Qt::AlignCenter,
                     QStringLiteral("重ね合わせ波形 (表示範囲: 0.000〜1.000秒)"));
    painter.end();
    return image.save(QString::fromLocal8Bit(output), "PNG") ? 0 : 1;
}
