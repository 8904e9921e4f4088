#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/user_message.h"
#include "engine/wave_synthesis.h"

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

// The shortest decimal text that reads back to the same double: plain
// notation for zero and magnitudes in [1e-4, 1e16), scientific otherwise;
// NaN is an empty text, infinities are "inf" and "-inf".
std::string format_number(double value);

// "wave_data_YYYYMMDD_HHMMSS.csv" for the given local time.
std::string csv_file_name(const LocalDateTime& when);

// Writes `result` as a CSV file named after `when` into `folder`, replacing a
// file of that name, and returns the message for the user. Without a result
// nothing is written. A failure leaves no partial file behind.
UserMessage export_csv(const std::optional<WaveResult>& result, const LocalDateTime& when,
                       const std::filesystem::path& folder);

}  // namespace wave
