// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/spectrum_limits.h"

#include <qcustomplot.h>

#include <algorithm>

#include "chart/chart_figure.h"
#include "chart/chart_fonts.h"

namespace wave {
namespace {

// 9 points at 100 dpi, as the peak marks' labels.
constexpr int note_pixels = 13;
const QColor band_colour(0x90, 0x90, 0x90, 48);
const QColor note_colour(0x40, 0x40, 0x40);

// Whether a line may not break before `c`: it continues a run of Latin
// letters, digits and their punctuation, or is closing punctuation.
bool glued(QChar previous, QChar c) {
    const auto latin = [](QChar x) { return x.unicode() < 0x80 && !x.isSpace(); };
    if (latin(previous) && latin(c)) return true;
    return QStringLiteral("、。)）」").contains(c);
}

}  // namespace

QStringList wrapped_lines(const QString& text, const QFontMetrics& metrics, int room) {
    // The text as pieces that stay whole: runs of glued characters.
    QStringList pieces;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (k > 0 && glued(text[k - 1], text[k])) {
            pieces.back() += text[k];
        } else {
            pieces.append(QString(text[k]));
        }
    }
    QStringList lines;
    QString line;
    for (const QString& piece : pieces) {
        const QString longer = line + piece;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer.trimmed()) > room) {
            lines.append(line.trimmed());
            line = piece.trimmed();
        } else {
            line = longer;
        }
    }
    if (!line.trimmed().isEmpty()) lines.append(line.trimmed());
    return lines;
}

SpectrumLimits::SpectrumLimits(QCustomPlot* plot) : plot_(plot) {
    for (QCPItemRect*& band : bands_) {
        band = new QCPItemRect(plot_);
        // Under the line and the marks, over the plot's background.
        band->setLayer(QStringLiteral("grid"));
        band->setPen(Qt::NoPen);
        band->setBrush(band_colour);
        band->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
        band->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
        band->setSelectable(false);
        band->setVisible(false);
    }
    text_ = new QCPTextElement(plot_, QString(), chart_font(note_pixels));
    text_->setTextColor(note_colour);
    text_->setTextFlags(Qt::AlignLeft | Qt::AlignTop);
    const int side = chart_detail::points_to_pixels(6);
    text_->setMargins(QMargins(side, 2, side, 4));
    // Kept out of the layout, and hidden, until there is something to say;
    // the plot owns it either way.
    text_->setVisible(false);
}

SpectrumLimits::~SpectrumLimits() = default;

void SpectrumLimits::show(double reach, double top, const QStringList& notes) {
    const double width = std::clamp(reach, 0.0, top);
    const double stretches[2][2] = {{0.0, width}, {top - width, top}};
    for (int k = 0; k < 2; ++k) {
        bands_[k]->topLeft->setCoords(stretches[k][0], 0.0);
        bands_[k]->bottomRight->setCoords(stretches[k][1], 1.0);
        bands_[k]->setVisible(width > 0.0);
    }
    notes_ = notes;
    if (notes_.isEmpty() == !in_layout_) return;
    QCPLayoutGrid* layout = plot_->plotLayout();
    if (in_layout_) {
        layout->take(text_);
        layout->simplify();
        // Out of the layout it is still the plot's, and would still be
        // drawn where it last was, over the axis' title: emptied and hidden.
        text_->setText(QString());
        text_->setVisible(false);
    } else {
        layout->addElement(layout->rowCount(), 0, text_);
        text_->setVisible(true);
    }
    in_layout_ = !in_layout_;
}

void SpectrumLimits::clear() {
    show(0.0, 0.0, {});
}

void SpectrumLimits::fit() {
    if (!in_layout_) return;
    const QMargins margins = text_->margins();
    const int room = std::max(1, plot_->viewport().width() - margins.left() - margins.right());
    const QFontMetrics metrics(text_->font());
    QStringList lines;
    for (const QString& note : notes_) lines += wrapped_lines(note, metrics, room);
    text_->setText(lines.join(QLatin1Char('\n')));
}

std::vector<AxisRange> SpectrumLimits::bands() const {
    std::vector<AxisRange> shown;
    for (const QCPItemRect* band : bands_) {
        if (band->visible()) shown.push_back({band->topLeft->coords().x(), band->bottomRight->coords().x()});
    }
    return shown;
}

}  // namespace wave
