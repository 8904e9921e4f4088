// SPDX-License-Identifier: GPL-3.0-or-later

// The platform's part of the clock: the local time's calendar fields, with
// the Windows form beside the POSIX one.
#include <ctime>

#include "engine/clock.h"

namespace wave {

LocalDateTime local_date_time(std::time_t when) {
    std::tm fields{};
#if defined(_WIN32)
    const bool known = localtime_s(&fields, &when) == 0;
#else
    const bool known = localtime_r(&when, &fields) != nullptr;
#endif
    if (!known) return {};
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
}

LocalDateTime local_now() {
    return local_date_time(std::time(nullptr));
}

}  // namespace wave
