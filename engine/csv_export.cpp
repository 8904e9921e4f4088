#include "engine/csv_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/platform_file.h"

namespace wave {
namespace {

#if defined(_WIN32)
constexpr std::string_view line_separator = "\r\n";
#else
constexpr std::string_view line_separator = "\n";
#endif

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
// Longest text of one number: sign, 17 digits, point, "e-324" and more.
constexpr std::size_t max_number_length = 32;
// Rows formatted into one piece of text before it goes to the file.
constexpr std::size_t rows_per_chunk = 8'192;

class ExportFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

UserMessage export_failure(const std::string& description) {
    return {MessageKind::error, error_title, "CSV出力中にエラーが発生しました: " + description};
}

std::string heading_line(std::size_t components) {
    std::string line = "時間 (秒),重ね合わせ波形";
    for (std::size_t n = 1; n <= components; ++n) line += ",正弦波_" + std::to_string(n);
    line += line_separator;
    return line;
}

// The columns in file order: time, sum, then each component.
std::vector<const std::vector<double>*> file_columns(const WaveResult& result) {
    std::vector<const std::vector<double>*> columns{&result.time, &result.combined_wave};
    for (const auto& wave : result.sine_waves) columns.push_back(&wave);
    for (const auto* column : columns) {
        if (column->size() != result.time.size()) {
            throw ExportFailure("列の長さがそろっていません (時間 " + std::to_string(result.time.size()) +
                                " 行に対して " + std::to_string(column->size()) + " 行の列があります)。");
        }
    }
    return columns;
}

// Room for the text of `rows` rows of `columns` numbers.
std::size_t chunk_capacity(std::size_t rows, std::size_t columns) {
    return rows * (columns * (max_number_length + 1) + line_separator.size());
}

// Formats rows [begin, end) into `out`, which has room for them, and returns
// the end of the text.
char* format_rows(const std::vector<const std::vector<double>*>& columns, std::size_t begin, std::size_t end,
                  char* out) {
    for (std::size_t k = begin; k < end; ++k) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c != 0) *out++ = ',';
            out = write_number(out, (*columns[c])[k]);
        }
        out = std::copy(line_separator.begin(), line_separator.end(), out);
    }
    return out;
}

// Formats the rows chunk by chunk and hands each chunk's text to `write`, in
// order. Formatting costs far more than writing, so a second thread formats
// every other chunk, up to two ahead, while this one formats and writes.
void format_in_order(const std::vector<const std::vector<double>*>& columns,
                     const std::function<void(std::string_view)>& write) {
    // Slots of even chunks are used by this thread only, those of odd chunks
    // by the helper until this thread has written them.
    constexpr std::size_t slots = 4;
    const std::size_t rows = columns.front()->size();
    const std::size_t chunks = (rows + rows_per_chunk - 1) / rows_per_chunk;
    const std::size_t capacity = chunk_capacity(std::min(rows, rows_per_chunk), columns.size());
    std::array<std::unique_ptr<char[]>, slots> buffers;
    for (auto& buffer : buffers) buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::array<std::size_t, slots> lengths{};

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t written = 0;  // chunks handed to `write` so far
    std::array<std::size_t, slots> formatted;
    formatted.fill(chunks);  // which chunk each slot holds; `chunks` for none
    bool stop = false;

    auto format_chunk = [&](std::size_t chunk) {
        const std::size_t begin = chunk * rows_per_chunk;
        char* buffer = buffers[chunk % slots].get();
        lengths[chunk % slots] = static_cast<std::size_t>(
            format_rows(columns, begin, std::min(rows, begin + rows_per_chunk), buffer) - buffer);
    };
    auto format_odd_chunks = [&] {
        for (std::size_t chunk = 1; chunk < chunks; chunk += 2) {
            {
                std::unique_lock lock(mutex);
                // The slot is free once the chunk it held before is written.
                changed.wait(lock, [&] { return stop || chunk < written + slots; });
                if (stop) return;
            }
            format_chunk(chunk);
            {
                std::lock_guard lock(mutex);
                formatted[chunk % slots] = chunk;
            }
            changed.notify_all();
        }
    };

    std::thread helper;
    if (chunks > 1) {
        try {
            helper = std::thread(format_odd_chunks);
        } catch (const std::system_error&) {
            // Formatted here instead, one chunk after the other.
        }
    }
    // Ends the helper however this function is left, a failed write included.
    struct StopHelper {
        std::thread& thread;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~StopHelper() {
            if (!thread.joinable()) return;
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            thread.join();
        }
    } stop_helper{helper, mutex, changed, stop};

    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        if (chunk % 2 == 0 || !helper.joinable()) {
            format_chunk(chunk);
        } else {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return formatted[chunk % slots] == chunk; });
        }
        write({buffers[chunk % slots].get(), lengths[chunk % slots]});
        {
            std::lock_guard lock(mutex);
            written = chunk + 1;
        }
        changed.notify_all();
    }
}

void write_file(ExclusiveFile& file, const std::vector<const std::vector<double>*>& columns) {
    file.write(byte_order_mark);
    file.write(heading_line(columns.size() - 2));
    format_in_order(columns, [&](std::string_view text) { file.write(text); });
}

}  // namespace

std::string format_number(double value) {
    char buffer[max_number_length];
    return std::string(buffer, write_number(buffer, value));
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

UserMessage export_csv(const std::optional<WaveResult>& result, const LocalDateTime& when,
                       const std::filesystem::path& folder) {
    if (!result) return {MessageKind::warning, warning_title, "まず波形を生成してください。"};

    const std::string name = csv_file_name(when);
    // Each step's failure names the file the user asked for, never the
    // temporary file it is written as.
    const char* step = "を書き出せません";
    try {
        const auto columns = file_columns(*result);
        step = "を作成できません";
        // Written as a file of its own beside the target and moved over it at
        // the end, so a failure leaves neither a partial file nor a damaged
        // earlier file of that name, and a file or link of the user's that
        // happens to have the temporary name is never touched.
        ExclusiveFile file(folder / name);
        step = "に書き込めません";
        write_file(file, columns);
        file.close();
        step = "を置き換えられません";
        file.replace_target();
        return {MessageKind::information, success_title, "CSVファイルが出力されました: " + name};
    } catch (const std::system_error& failure) {
        return export_failure("ファイル「" + name + "」" + step + " (" + failure.code().message() + ")。");
    } catch (const ExportFailure& failure) {
        return export_failure("ファイル「" + name + "」を書き出せません。" + failure.what());
    } catch (const std::bad_alloc&) {
        return export_failure("ファイル「" + name + "」を書き出せません。メモリが不足しています。");
    } catch (const std::exception& failure) {
        return export_failure("ファイル「" + name + "」を書き出せません (" + failure.what() + ")。");
    }
}

}  // namespace wave
