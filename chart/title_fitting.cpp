// SPDX-License-Identifier: GPL-3.0-or-later

// Shortening the title to the room a narrow chart has, keeping its range.
#include "chart/title_fitting.h"

#include <QFontMetrics>

namespace wave {
namespace chart_detail {

QString fitted_title(const QString& title, const QFont& font, int room) {
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(title) <= room) return title;
    const qsizetype range_at = title.lastIndexOf(QStringLiteral(": "));
    if (range_at >= 0) {
        const QString range = title.mid(range_at);
        const int name_room = room - metrics.horizontalAdvance(range);
        if (name_room >= metrics.horizontalAdvance(title.left(1) + QStringLiteral("…"))) {
            return metrics.elidedText(title.left(range_at), Qt::ElideRight, name_room) + range;
        }
    }
    return metrics.elidedText(title, Qt::ElideMiddle, room);
}

}  // namespace chart_detail
}  // namespace wave
