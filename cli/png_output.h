// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <variant>

#include "engine/picture_format.h"
#include "engine/progress.h"
#include "engine/user_message.h"
#include "engine/wave_synthesis.h"

namespace wave {

// The image files wavegen draws the chart into.
using ChartFormat = PictureFormat;

// The window's chart views wavegen draws: the sum over time (--png) or its
// amplitude spectrum (--spectrum-png).
using ChartKind = ChartView;

// An image file's bytes, the message when the chart cannot be drawn, or
// Cancelled when the Progress asked to stop.
using ChartImage = std::variant<std::string, UserMessage, Cancelled>;

// Draws the chart of `generation` as the window draws it (title, display
// window, legend, grid and ranges) in the view `kind` into a 1000 x 700
// image, shown on no screen: on Linux with the offscreen platform, which
// needs no display, whatever QT_QPA_PLATFORM asks for; on Windows with its
// own, which draws with the system's fonts as the window does. Memory that
// runs short, before or while drawing, is the message "メモリが不足しています。".
// The bytes are written by the caller, through the one writer.
ChartImage render_chart(const Generation& generation, ChartKind kind, ChartFormat format, Progress* progress);

}  // namespace wave

// The same, as the chart module exports it for wavegen, which loads the
// module (and with it Qt) only when a chart is asked for: a run without one
// starts without loading Qt at all. `kind` is a ChartKind and `format` a
// ChartFormat; the result is 0 with `bytes` filled, 1 with `failure` filled,
// or 2 when stopped.
extern "C" int wavegen_render_chart(const wave::Generation* generation, int kind, int format, wave::Progress* progress,
                                    std::string* bytes, wave::UserMessage* failure);
