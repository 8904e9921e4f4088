// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <vector>

#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include "chart/display_window.h"

class QCustomPlot;
class QCPItemRect;
class QCPTextElement;

namespace wave {

// `text` broken into lines no wider than `room` pixels: between any two
// Japanese characters, at spaces, never inside a run of Latin letters and
// digits ("1200.0", "Hz") unless the run alone is wider than the room.
QStringList wrapped_lines(const QString& text, const QFontMetrics& metrics, int room);

// What the spectrum view adds to the plot about its own limits: the
// stretches near 0 Hz and half the sampling frequency where readings are
// less certain, shaded, and the notes on what the spectrum cannot tell, in
// a row under the plot that is there only while there are notes.
class SpectrumLimits {
public:
    explicit SpectrumLimits(QCustomPlot* plot);
    ~SpectrumLimits();
    SpectrumLimits(const SpectrumLimits&) = delete;
    SpectrumLimits& operator=(const SpectrumLimits&) = delete;

    // Shades [0, reach] and [top - reach, top] (Hz) and shows `notes`.
    void show(double reach, double top, const QStringList& notes);
    void clear();
    // Breaks the notes into lines for the plot's present width; called
    // before each layout.
    void fit();

    const QStringList& notes() const { return notes_; }
    // The shaded stretches; none while nothing is shaded.
    std::vector<AxisRange> bands() const;

private:
    QCustomPlot* plot_;
    QCPItemRect* bands_[2];
    QCPTextElement* text_;
    QStringList notes_;
    bool in_layout_ = false;
};

}  // namespace wave
