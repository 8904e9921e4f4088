// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/chart_description.h"

#include <string>

#include "chart/chart_figure.h"
#include "engine/form_fields.h"

namespace wave::chart_detail {
namespace {

// Builds the chart's spoken paragraph by appending Japanese clauses in reading order.
// describe_chart names the graph, stops early if there is no window or the drawing failed, then
// words the spectrum or the time view and closes with the rows that make the sum. The value and
// row helpers return an empty string when they have nothing to say, so their results are appended
// unchecked. No state is kept between calls.
QString seconds_window(const AxisRange& window) {
    return QStringLiteral("表示範囲 ") + QString::fromStdString(format_fixed3(window.lower)) + QStringLiteral("～") +
           QString::fromStdString(format_fixed3(window.upper)) + QStringLiteral("秒");
}

QString span_of(const AxisRange& range) {
    return readable_number(range.lower) + QStringLiteral("～") + readable_number(range.upper);
}

// The range drawn, and the part of it in view once the user has zoomed or
// moved it.
QString in_view(const ChartContent& content, const QString& unit) {
    QString text = span_of(content.drawn_x) + unit;
    // Exact comparison: any zoom or move, however slight, adds the part in view. Drawn 0 to 22050
    // and shown 100 to 500 gives "0～22050 Hzのうち 100～500 Hzを表示中".
    if (!(content.shown_x == content.drawn_x)) {
        text += QStringLiteral("のうち ") + span_of(content.shown_x) + unit + QStringLiteral("を表示中");
    }
    return text + QStringLiteral("、") + QString::number(content.points) + QStringLiteral(" 点。");
}

QString values_of(const ChartContent& content) {
    const QString what = content.spectrum ? QStringLiteral("振幅") : QStringLiteral("値");
    if (!content.values) return {};
    // A flat line gets one value instead of a range with equal ends.
    if (content.values->lower == content.values->upper) {
        return what + QStringLiteral("はすべて ") + readable_number(content.values->lower) + QStringLiteral("。");
    }
    return what + QStringLiteral(" ") + span_of(*content.values) + QStringLiteral("。");
}

QString rows_of(const std::vector<SineComponent>& rows) {
    if (rows.empty()) return {};
    QStringList parts;
    for (const SineComponent& row : rows) {
        QString part = QString::fromStdString(row_name(row.row)) + QStringLiteral(" (") +
                       readable_number(row.frequency) + QStringLiteral(" Hz、振幅 ") + readable_number(row.amplitude);
        // Added before the closing bracket, so an offset of 0.5 reads "(100 Hz、振幅 1、オフセット 0.5)"; a
        // zero offset goes unsaid.
        if (row.offset != 0.0) part += QStringLiteral("、オフセット ") + readable_number(row.offset);
        parts.append(part + QStringLiteral(")"));
    }
    return parts.join(QStringLiteral("、")) + QStringLiteral(" の和。");
}

}  // namespace

QString readable_number(double value) {
    if (value == 0.0) return QStringLiteral("0");  // never "-0"
    // Six significant digits, so 1234567 reads "1.23457e+06" and two close values can read the
    // same.
    return QString::number(value, 'g', 6);
}

QString describe_chart(const ChartContent& content) {
    QString text = (content.spectrum ? sum_spectrum_name() : sum_name()) + QStringLiteral("の折れ線グラフ。");
    // Must come first: everything below dereferences the window.
    if (!content.window) return text + QStringLiteral("まだ何も描かれていません。");
    if (content.failure) {
        return text + seconds_window(*content.window) + QStringLiteral("は描けません: ") + *content.failure;
    }
    if (content.spectrum) {
        // The window is in seconds, while the range in view that follows is in Hz.
        text += seconds_window(*content.window) + QStringLiteral("の ") + QString::number(content.window_samples) +
                QStringLiteral(" サンプルから、") + in_view(content, QStringLiteral(" Hz"));
        text += values_of(content);
        text += content.peaks.isEmpty()
                    ? QStringLiteral("ピークの印はありません。")
                    : QStringLiteral("ピーク: ") + content.peaks.join(QStringLiteral("、")) + QStringLiteral("。");
        // Joined with nothing between, so each note has to bring its own punctuation.
        text += content.notes.join(QString());
    } else {
        text += seconds_window(*content.window) + QStringLiteral("、");
        // The window as drawn is what the title says; a zoomed view adds
        // its own range.
        if (!(content.shown_x == content.drawn_x)) {
            text += span_of(content.shown_x) + QStringLiteral("秒を表示中、");
        }
        text += QString::number(content.points) + QStringLiteral(" 点。") + values_of(content);
    }
    return text + rows_of(content.rows);
}

}  // namespace wave::chart_detail
