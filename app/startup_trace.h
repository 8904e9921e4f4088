// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the window program's start goes, for measuring it on any platform
// (scripts/startup-times.sh). When the environment's WAVE_STARTUP_TRACE
// holds the moment the program was started, in seconds since the epoch as
// `date +%s.%N` prints it, each step of the start is said on standard
// error as "start: <step> <seconds since then>"; without it nothing is.

#include <optional>

class QWidget;

namespace wave {

class StartupTrace {
public:
    StartupTrace();
    // Says that `step` is done.
    void step(const char* step) const;
    // Says "painted" once `window` has been painted for the first time.
    void after_first_paint(QWidget* window) const;

private:
    std::optional<double> started_;
};

}  // namespace wave
