// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/progress.h"

namespace wave {

// The bar wavegen draws: "[#####.....]  12.5%  3.1e+06 samples/s  01:23 left"
// for `done` of `total` samples after `seconds`. Right for any count: the
// share and the time left are worked out in floating point and bounded, the
// time left shows hours from an hour on, ">99:59:59" beyond 99 hours and
// "--:--" while there is no rate to go by.
std::string progress_line(std::uint64_t done, std::uint64_t total, double seconds);

// Progress as that bar on standard error, drawn by the one printer
// (cli/messages.h), for runs long enough to want one (over a second), and
// only where a person watches it (a terminal); Ctrl+C is the stop request.
class TerminalProgress final : public Progress {
public:
    explicit TerminalProgress(bool wanted);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void report(std::uint64_t done, std::uint64_t total) override;
    bool stop_requested() override;

private:
    using Clock = std::chrono::steady_clock;
    bool wanted_;
    Clock::time_point started_ = Clock::now();
    Clock::time_point last_drawn_{};
};

}  // namespace wave
