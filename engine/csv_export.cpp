#include "engine/csv_export.h"

#include "engine/run_both.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>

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
constexpr std::size_t rows_per_chunk = 16'384;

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

    // The shortest round-trip digits, taken from the scientific form
    // "[-]d[.ddd]e±xx" and laid out again as plain or scientific text.
    char scientific[max_number_length];
    const char* end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                    std::chars_format::scientific)
                          .ptr;
    const char* p = scientific;
    if (*p == '-') *out++ = *p++;
    char digits[20];
    int digit_count = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits[digit_count++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);

    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            *out++ = '0';
            *out++ = '.';
            out = std::fill_n(out, -exponent - 1, '0');
            return std::copy(digits, digits + digit_count, out);
        }
        const int integer_digits = exponent + 1;
        for (int i = 0; i < integer_digits; ++i) *out++ = i < digit_count ? digits[i] : '0';
        *out++ = '.';
        if (digit_count <= integer_digits) {
            *out++ = '0';
            return out;
        }
        return std::copy(digits + integer_digits, digits + digit_count, out);
    }

    *out++ = digits[0];
    if (digit_count > 1) {
        *out++ = '.';
        out = std::copy(digits + 1, digits + digit_count, out);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, out + 4, magnitude).ptr;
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

std::string system_error_text(int error_number) {
    return std::generic_category().message(error_number);
}

void write_file(const std::filesystem::path& path, const std::vector<const std::vector<double>*>& columns) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        throw ExportFailure("ファイル「" + path.filename().string() + "」を作成できません (" +
                            system_error_text(errno) + ")。");
    }
    auto write = [&](std::string_view text) {
        if (!file.write(text.data(), static_cast<std::streamsize>(text.size()))) {
            throw ExportFailure("ファイルに書き込めません (" + system_error_text(errno) + ")。");
        }
    };
    write(byte_order_mark);
    write(heading_line(columns.size() - 2));

    // Formatting costs far more than writing: two threads take turns on
    // alternate chunks, and the chunks are written in order.
    const std::size_t rows = columns.front()->size();
    const std::size_t capacity = chunk_capacity(std::min(rows, rows_per_chunk), columns.size());
    const auto first = std::make_unique_for_overwrite<char[]>(capacity);
    const auto second = std::make_unique_for_overwrite<char[]>(capacity);
    for (std::size_t begin = 0; begin < rows; begin += 2 * rows_per_chunk) {
        const std::size_t middle = std::min(rows, begin + rows_per_chunk);
        const std::size_t end = std::min(rows, middle + rows_per_chunk);
        char* first_end = first.get();
        char* second_end = second.get();
        run_both([&] { first_end = format_rows(columns, begin, middle, first.get()); },
                 [&] { second_end = format_rows(columns, middle, end, second.get()); });
        write({first.get(), static_cast<std::size_t>(first_end - first.get())});
        write({second.get(), static_cast<std::size_t>(second_end - second.get())});
    }

    file.close();
    if (!file) throw ExportFailure("ファイルを閉じられません (" + system_error_text(errno) + ")。");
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
    const std::filesystem::path target = folder / name;
    // Written beside the target and renamed over it at the end, so a failure
    // leaves neither a partial file nor a damaged earlier file of that name.
    const std::filesystem::path partial = folder / (name + ".part");
    try {
        const auto columns = file_columns(*result);
        write_file(partial, columns);
        std::error_code error;
        std::filesystem::rename(partial, target, error);
        if (error) throw ExportFailure("ファイル「" + name + "」を置き換えられません (" + error.message() + ")。");
        return {MessageKind::information, success_title, "CSVファイルが出力されました: " + name};
    } catch (const std::exception& failure) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(partial, ignored)) std::filesystem::remove(partial, ignored);
        const char* description = dynamic_cast<const std::bad_alloc*>(&failure) ? "メモリが不足しています。"
                                                                                 : failure.what();
        return {MessageKind::error, error_title, std::string("CSV出力中にエラーが発生しました: ") + description};
    }
}

}  // namespace wave
