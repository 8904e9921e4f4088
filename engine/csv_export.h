// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/clock.h"
#include "engine/files.h"
#include "engine/progress.h"
#include "engine/user_message.h"
#include "engine/wave_synthesis.h"

namespace wave {

// The shortest decimal text that reads back to the same double: plain
// notation for zero and magnitudes in [1e-4, 1e16), scientific otherwise;
// NaN is an empty text, infinities are "inf" and "-inf".
std::string format_number(double value);

// The shortest decimal text that reads back to the same double, as
// std::to_chars writes it without a format: plain or scientific, whichever
// is shorter, plain on a tie ("2", "10000", "1e+05", "-0", "nan", "-inf").
// For messages that quote a value as it is, without the CSV's ".0".
std::string shortest_number(double value);

// "wave_data_YYYYMMDD_HHMMSS.csv" for the given local time.
std::string csv_file_name(const LocalDateTime& when);

// Writes CSV text laid out as export_csv lays it out, to any sink (a file, a
// pipe, a test's string), for callers that produce the samples block by
// block: the byte-order mark and the heading at once, then rows as they
// come. The bytes are export_csv's own. Failures of the sink propagate.
class CsvWriter {
public:
    using Sink = std::function<void(std::string_view)>;

    // Rows are formatted by up to `threads` threads (0: the default count,
    // engine/worker_pool.h) and handed to the sink in order, on the thread
    // that calls write_rows; the bytes are the same whatever the count.
    CsvWriter(std::size_t components, Sink sink, std::size_t threads = 0);
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // Appends `rows` lines from `columns`: the time, the sum and each
    // component, each pointer addressing the first of `rows` values.
    void write_rows(std::size_t rows, std::span<const double* const> columns);

private:
    struct Buffers;  // text of the rows being formatted, kept between calls

    std::size_t components_;
    std::size_t threads_;
    Sink sink_;
    std::unique_ptr<Buffers> buffers_;
};

// Writes CSV text, laid out as export_csv lays it out, with the rows
// `produce` hands the writer, into `target` by the one writer's rules
// (engine/files.h): a file as a file of its own moved over the target once
// complete, a device, a pipe or standard output as it is.
WriteOutcome write_csv(const OutputTarget& target, std::size_t components,
                       const std::function<void(CsvWriter&)>& produce, Progress* progress = nullptr);

// Writes every row of a stored result, slice by slice, reporting to
// `progress` between slices and stopping (Cancelled) when it asks.
void write_result_rows(CsvWriter& writer, const WaveResult& result, Progress* progress = nullptr);

// Writes `result` as a CSV file named after `when` into `folder`, replacing a
// file of that name, and returns the message for the user. Without a result
// nothing is written. A failure leaves no partial file behind.
UserMessage export_csv(const std::optional<WaveResult>& result, const LocalDateTime& when,
                       const std::filesystem::path& folder);
// The same, reporting to `progress` as the rows are written and stopping
// when it asks: then nothing is shown, no file is left and an earlier file
// of that name is as it was, and the message is empty.
std::optional<UserMessage> export_csv(const std::optional<WaveResult>& result, const LocalDateTime& when,
                                      const std::filesystem::path& folder, Progress& progress);

}  // namespace wave
