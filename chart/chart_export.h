// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The chart's picture as image files.

#include <qcustomplot.h>

#include <QByteArray>
#include <QString>

#include <optional>

#include "chart/wave_chart.h"
#include "engine/user_message.h"

namespace wave {
namespace chart_detail {

// A plot's picture as the bytes of a PNG, SVG or PDF file, saved through the
// programs' one writer, and the folder the next save starts in.
class ChartExport {
public:
    explicit ChartExport(QCustomPlot* plot);
    ChartExport(const ChartExport&) = delete;
    ChartExport& operator=(const ChartExport&) = delete;

    // The picture at the size shown: PNG, or SVG and PDF drawn afresh as
    // lines and text, with `title` as the document's title. Empty when it
    // cannot be drawn; std::bad_alloc where memory runs out on the way.
    QByteArray image_bytes(ImageFormat format, const QString& title) const;
    // Saves the picture into `path`, in the format its suffix names, else in
    // the one `selected_filter` names, whose suffix the name then gets. The
    // message for the user where it cannot; once saved, the file's folder
    // is the one proposed_path() names.
    std::optional<UserMessage> save(const QString& path, const QString& selected_filter, const QString& title);
    // The CSV file's name for this moment as a PNG, in the folder a picture
    // was last saved to, at first the working folder.
    QString proposed_path() const;

private:
    QCustomPlot* plot_;
    QString folder_;  // empty until a picture is saved
};

}  // namespace chart_detail
}  // namespace wave
