// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The local clock, in the calendar fields file names are made of.

#include <ctime>

namespace wave {

// Calendar fields of the local time, as the clock shows them.
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The calendar fields of `when` in the local time zone, and of the moment
// of the call.
LocalDateTime local_date_time(std::time_t when);
LocalDateTime local_now();

}  // namespace wave
