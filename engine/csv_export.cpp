// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/csv_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "engine/files.h"
#include "engine/text_encoding.h"
#include "engine/worker_pool.h"

namespace wave {
namespace {

constexpr std::string_view line_separator = text_line_end;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
// Longest text of one number: sign, 17 digits, point, "e-324" and more.
constexpr std::size_t max_number_length = 32;
// Rows formatted into one piece of text before it goes to the file: enough
// to make handing chunks between threads cheap, few enough that the buffers
// stay small (fresh memory costs a page fault per 4 KiB, which dominates a
// short run).
constexpr std::size_t rows_per_chunk = 1'024;
// Below this many numbers to format more threads cost about what they save.
constexpr std::size_t min_numbers_for_threads = 16'384;

// Rows handed to the CSV writer at a time from a result in memory, with a
// progress report and a stop check between slices: a tenth of a second's
// work or less.
constexpr std::size_t rows_per_slice = 65'536;

// Writes the number's text at `out` and returns the end; see format_number.
char* write_number(char* out, double value) {
    if (std::isnan(value)) return out;
    if (std::isinf(value)) {
        const std::string_view text = value < 0 ? "-inf" : "inf";
        return std::copy(text.begin(), text.end(), out);
    }
    if (value == 0.0) {
        const std::string_view text = std::signbit(value) ? "-0.0" : "0.0";
        return std::copy(text.begin(), text.end(), out);
    }

    // Plain notation is exactly the shortest round-trip digits in fixed
    // point; only a whole number needs its ".0". The bounds are the doubles
    // nearest 1e-4 and 1e16, so the test agrees with the exponent of the
    // shortest digits.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 1e16) {
        char* end = std::to_chars(out, out + max_number_length, value, std::chars_format::fixed).ptr;
        if (std::find(out, end, '.') == end) {
            *end++ = '.';
            *end++ = '0';
        }
        return end;
    }

    // Elsewhere the scientific form as to_chars writes it: the shortest
    // digits, a point only after a first of several, and an exponent with
    // sign and at least two digits.
    return std::to_chars(out, out + max_number_length, value, std::chars_format::scientific).ptr;
}

std::string heading_line(std::size_t components) {
    std::string line = "時間 (秒),重ね合わせ波形";
    for (std::size_t n = 1; n <= components; ++n) line += ",正弦波_" + std::to_string(n);
    line += line_separator;
    return line;
}

// Room for the text of `rows` rows of `columns` numbers.
std::size_t chunk_capacity(std::size_t rows, std::size_t columns) {
    return rows * (columns * (max_number_length + 1) + line_separator.size());
}

// Formats rows [begin, end) into `out`, which has room for them, and returns
// the end of the text.
char* format_rows(std::span<const double* const> columns, std::size_t begin, std::size_t end, char* out) {
    for (std::size_t k = begin; k < end; ++k) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c != 0) *out++ = ',';
            out = write_number(out, columns[c][k]);
        }
        out = std::copy(line_separator.begin(), line_separator.end(), out);
    }
    return out;
}

// Chunk buffers, kept from one call of format_in_order to the next.
struct ChunkBuffers {
    std::vector<std::unique_ptr<char[]>> slot;
    std::size_t capacity = 0;

    void reserve(std::size_t count, std::size_t bytes) {
        if (bytes > capacity) {
            slot.clear();
            capacity = bytes;
        }
        while (slot.size() < count) slot.push_back(std::make_unique_for_overwrite<char[]>(capacity));
    }
};

// Formats the rows chunk by chunk and hands each chunk's text to `write`, in
// order. Formatting costs far more than writing: a window of chunks is
// formatted by up to `threads` threads at once while this thread, which
// alone talks to the sink, writes the window before (two sets of buffers
// take turns). Each chunk's text depends on its rows alone, so the bytes are
// the same whatever the count.
void format_in_order(std::span<const double* const> columns, std::size_t rows,
                     const std::function<void(std::string_view)>& write, ChunkBuffers& buffers, std::size_t threads) {
    const std::size_t chunks = (rows + rows_per_chunk - 1) / rows_per_chunk;
    const std::size_t used = rows * columns.size() < min_numbers_for_threads ? 1 : resolve_threads(threads);
    // The threads meet once per window, and each meeting costs waking them
    // and waiting for the last chunk: 8 chunks a window gave two threads
    // 1.70x over one on 10^6 samples of ten rows, 32 gave 1.91x. At most 64
    // chunks keep the buffers small: two sets of ten rows' text are about
    // 14 MB at 32 chunks, 28 MB at 64, a fraction of the columns they come
    // from once there are that many rows.
    const std::size_t window = std::min(chunks, used == 1 ? 1 : std::clamp<std::size_t>(16 * used, 32, 64));
    const std::size_t sets = chunks > window ? 2 : 1;
    buffers.reserve(sets * window, chunk_capacity(std::min(rows, rows_per_chunk), columns.size()));
    std::vector<std::size_t> lengths(sets * window);
    // The window starting at chunk `first` into buffer set `set`.
    const auto format_window = [&](std::size_t first, std::size_t set) {
        return [&, first, set](std::size_t i) -> std::uint64_t {
            const std::size_t begin = (first + i) * rows_per_chunk;
            char* const buffer = buffers.slot[set * window + i].get();
            lengths[set * window + i] = static_cast<std::size_t>(
                format_rows(columns, begin, std::min(rows, begin + rows_per_chunk), buffer) - buffer);
            return 0;
        };
    };
    const auto write_window = [&](std::size_t first, std::size_t set) {
        for (std::size_t i = 0; i < std::min(window, chunks - first); ++i) {
            write({buffers.slot[set * window + i].get(), lengths[set * window + i]});
        }
    };
    if (chunks == 0) return;
    parallel_for(std::min(window, chunks), used, format_window(0, 0));
    for (std::size_t first = 0, set = 0; first < chunks; first += window, set = sets - 1 - set) {
        const std::size_t next = first + window;
        if (next >= chunks) {
            write_window(first, set);
            break;
        }
        parallel_for_beside([&] { write_window(first, set); }, std::min(window, chunks - next), used,
                            format_window(next, sets - 1 - set));
    }
}

}  // namespace

struct CsvWriter::Buffers : ChunkBuffers {};

CsvWriter::CsvWriter(std::size_t components, Sink sink, std::size_t threads)
    : components_(components), threads_(threads), sink_(std::move(sink)), buffers_(std::make_unique<Buffers>()) {
    sink_(byte_order_mark);
    sink_(heading_line(components));
}

CsvWriter::~CsvWriter() = default;

void CsvWriter::write_rows(std::size_t rows, std::span<const double* const> columns) {
    if (columns.size() != components_ + 2) {
        throw std::invalid_argument("CSV rows need the time, the sum and every component");
    }
    if (rows != 0) format_in_order(columns, rows, sink_, *buffers_, threads_);
}

std::string format_number(double value) {
    char buffer[max_number_length];
    return std::string(buffer, write_number(buffer, value));
}

std::string shortest_number(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

std::string csv_file_name(const LocalDateTime& when) {
    char buffer[64];
    auto two = [](char* out, int value) {
        out[0] = static_cast<char>('0' + value / 10 % 10);
        out[1] = static_cast<char>('0' + value % 10);
        return out + 2;
    };
    char* out = std::to_chars(buffer, buffer + 16, when.year).ptr;
    out = two(two(out, when.month), when.day);
    *out++ = '_';
    out = two(two(two(out, when.hour), when.minute), when.second);
    return "wave_data_" + std::string(buffer, out) + ".csv";
}

void write_result_rows(CsvWriter& writer, const WaveResult& result, Progress* progress) {
    stream_result(
        result, rows_per_slice,
        [&](std::size_t, std::size_t rows, std::span<const double* const> columns) {
            writer.write_rows(rows, columns);
        },
        progress);
}

WriteOutcome write_csv(const OutputTarget& target, std::size_t components,
                       const std::function<void(CsvWriter&)>& produce, Progress* progress) {
    return write_output(
        target,
        [&](OutputFile& file) {
            CsvWriter writer(components, [&](std::string_view text) { file.write(text); });
            produce(writer);
        },
        progress);
}

namespace {

// The export of a stored result, reporting to `progress` (if any) between
// slices of rows. The message for the user, or Cancelled.
std::variant<UserMessage, Cancelled> export_result(const std::optional<WaveResult>& result, const LocalDateTime& when,
                                                   const std::filesystem::path& folder, Progress* progress) {
    if (!result) return UserMessage{MessageKind::warning, warning_title, "まず波形を生成してください。"};
    const std::string name = csv_file_name(when);
    const WriteOutcome outcome = write_csv(
        OutputTarget::file(folder / name), result->sine_waves.size(),
        [&](CsvWriter& writer) { write_result_rows(writer, *result, progress); }, progress);
    if (std::holds_alternative<Cancelled>(outcome)) return Cancelled{};
    if (const auto* failure = std::get_if<WriteFailure>(&outcome)) {
        return action_failure("CSV出力", failure->description);
    }
    return UserMessage{MessageKind::information, success_title, "CSVファイルが出力されました: " + name};
}

}  // namespace

UserMessage export_csv(const std::optional<WaveResult>& result, const LocalDateTime& when,
                       const std::filesystem::path& folder) {
    return std::get<UserMessage>(export_result(result, when, folder, nullptr));
}

std::optional<UserMessage> export_csv(const std::optional<WaveResult>& result, const LocalDateTime& when,
                                      const std::filesystem::path& folder, Progress& progress) {
    auto outcome = export_result(result, when, folder, &progress);
    if (auto* message = std::get_if<UserMessage>(&outcome)) return std::move(*message);
    return std::nullopt;
}

}  // namespace wave
