// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/chart_fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

namespace wave {
namespace {

const QStringList expected_families{"DejaVu Sans", "Hiragino Sans", "Yu Gothic",  "Meiryo",          "Takao",
                                    "IPAexGothic", "IPAPGothic",    "VL PGothic", "Noto Sans CJK JP"};

// Every Japanese character the chart writes.
const QString japanese_text = QStringLiteral("重ね合わせ波形時間秒振幅表示範囲");

TEST(ChartFonts, InstallMakesTheListTheProgramsDefault) {
    const QFont before = QApplication::font();
    install_chart_fonts();
    const QStringList installed = QApplication::font().families();
    QApplication::setFont(before);
    EXPECT_EQ(installed, expected_families);
}

// The font and glyph that draw each character of `text` in `font`.
struct ResolvedGlyph {
    QRawFont font;
    quint32 glyph;
};

std::vector<ResolvedGlyph> resolve(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<ResolvedGlyph> glyphs;
    for (int i = 0; i < text.size(); ++i) {
        for (const QGlyphRun& run : layout.glyphRuns(i, 1)) {
            for (const quint32 glyph : run.glyphIndexes()) {
                glyphs.push_back({run.rawFont(), glyph});
            }
        }
    }
    return glyphs;
}

QFont family_font(const QString& family) {
    QFont font(family);
    font.setPixelSize(14);
    return font;
}

// The first family of the preference list that this system has and that
// holds the character: where its glyph must come from.
QString first_installed_family_with(QChar character) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : expected_families) {
        if (!installed.contains(family)) continue;
        if (QRawFont::fromFont(family_font(family)).supportsCharacter(character)) return family;
    }
    return {};
}

// Whether `drawn` is the glyph `family` has for `character`: the same index
// and the same outline, which two different fonts do not share. (Compared by
// outline, not by the family's name: Qt's offscreen platform on Windows
// names no family for the fonts it falls back to.)
::testing::AssertionResult drawn_from(const ResolvedGlyph& drawn, const QString& family, QChar character) {
    const QRawFont expected = QRawFont::fromFont(family_font(family));
    const QList<quint32> indexes = expected.glyphIndexesForString(QString(character));
    if (indexes.size() != 1 || indexes[0] == 0) {
        return ::testing::AssertionFailure() << family.toStdString() << " has no glyph for the character";
    }
    // Glyph 0 is the "missing glyph" box.
    if (drawn.glyph == 0) return ::testing::AssertionFailure() << "drawn as the missing-glyph box";
    if (drawn.glyph != indexes[0] || drawn.font.pathForGlyph(drawn.glyph) != expected.pathForGlyph(indexes[0])) {
        return ::testing::AssertionFailure() << "drawn with glyph " << drawn.glyph << " of another font than "
                                             << family.toStdString() << " (glyph " << indexes[0] << ")";
    }
    return ::testing::AssertionSuccess();
}

TEST(ChartFonts, JapaneseCharactersComeFromTheFirstListedFamilyThatHasThem) {
    const std::vector<ResolvedGlyph> glyphs = resolve(japanese_text, chart_font(14));
    ASSERT_EQ(glyphs.size(), static_cast<std::size_t>(japanese_text.size()));
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const QChar character = japanese_text[static_cast<qsizetype>(i)];
        const QString expected = first_installed_family_with(character);
        ASSERT_FALSE(expected.isEmpty()) << "no listed family on this system has the character; it has "
                                         << QFontDatabase::families().join(", ").toStdString();
        EXPECT_TRUE(drawn_from(glyphs[i], expected, character)) << QString(character).toStdString();
    }
}

TEST(ChartFonts, LatinCharactersComeFromTheFirstFamily) {
    const QString text = QStringLiteral("(0.250)");
    const std::vector<ResolvedGlyph> glyphs = resolve(text, chart_font(14));
    ASSERT_EQ(glyphs.size(), static_cast<std::size_t>(text.size()));
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_TRUE(drawn_from(glyphs[i], QStringLiteral("DejaVu Sans"), text[static_cast<qsizetype>(i)]));
    }
}

QImage render_text(const QString& text) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(chart_font(40));
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

int dark_pixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qGray(image.pixel(x, y)) < 128;
        }
    }
    return count;
}

// Missing glyphs are drawn as identical boxes: real glyphs of different
// characters differ from each other.
TEST(ChartFonts, DifferentJapaneseCharactersDrawDifferentGlyphs) {
    const QImage heavy = render_text(QStringLiteral("重"));
    const QImage wave_sign = render_text(QStringLiteral("波"));
    const QImage amplitude = render_text(QStringLiteral("幅"));
    EXPECT_GT(dark_pixels(heavy), 50);
    EXPECT_GT(dark_pixels(wave_sign), 50);
    EXPECT_NE(heavy, wave_sign);
    EXPECT_NE(wave_sign, amplitude);
}

}  // namespace
}  // namespace wave
