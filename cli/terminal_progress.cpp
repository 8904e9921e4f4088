// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/terminal_progress.h"

#include <algorithm>
#include <cstdio>

#include "cli/console.h"
#include "cli/messages.h"

namespace wave {
namespace {

// Turns sample counts into a timed bar and passes on the user's stop request. report() decides
// whether a drawing is due, progress_line() derives share and average rate from the counts, and
// time_left() turns the remainder into a clock text. Time counts from the object's construction,
// so build it just before the work.
std::string time_left(double units, double rate) {
    if (!(rate > 0.0)) return "--:--";
    const double seconds = units / rate;
    // Negated so that a NaN also ends here; the cast to long below needs a bounded value.
    if (!(seconds < 100.0 * 3600.0)) return ">99:59:59";
    const auto whole = static_cast<long>(seconds);
    char text[32];
    if (whole >= 3600) {
        // 3725 seconds gives "1:02:05".
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

std::string progress_line(std::uint64_t done, std::uint64_t total, double seconds) {
    // Keeps the unsigned total - done below from wrapping round.
    done = std::min(done, total);
    const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    constexpr int width = 30;
    // Truncates: a share of 0.125 gives 3.75, so 3 marks.
    const int filled = std::clamp(static_cast<int>(fraction * width), 0, width);
    char line[160];
    std::snprintf(line, sizeof line, "[%s%s] %5.1f%%  %.3g samples/s  %s left",
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(width - filled), '.').c_str(), 100.0 * fraction, rate,
                  time_left(static_cast<double>(total - done), rate).c_str());
    return line;
}

TerminalProgress::TerminalProgress(bool wanted) : wanted_(wanted && standard_error_is_terminal()) {}

TerminalProgress::~TerminalProgress() {
    clear_progress_line();
}

void TerminalProgress::report(std::uint64_t done, std::uint64_t total) {
    if (!wanted_) return;
    const auto now = Clock::now();
    // Skipped calls leave last_drawn_ alone, so frequent reports still draw every 200 ms.
    if (now - started_ < std::chrono::seconds(1) || now - last_drawn_ < std::chrono::milliseconds(200)) return;
    last_drawn_ = now;
    show_progress_line(progress_line(done, total, std::chrono::duration<double>(now - started_).count()));
}

bool TerminalProgress::stop_requested() {
    // Does not depend on wanted_: a quiet run can be stopped too.
    return interrupted();
}

}  // namespace wave
