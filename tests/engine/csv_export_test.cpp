// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/csv_export.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/time_zone.h"

namespace wave {
namespace {

using test_support::read_file;

namespace fs = std::filesystem;

#if defined(_WIN32)
// Expected texts are built with this constant and not a literal newline, because the heading and
// the rows end in the platform's own line ending.
const std::string eol = "\r\n";
#else
const std::string eol = "\n";
#endif
// The UTF-8 byte order mark, expected once at the very start of the file. A test that parses the
// rows has to skip bom.size() bytes first.
const std::string bom = "\xEF\xBB\xBF";
const std::string export_failure_prefix = "CSV出力中にエラーが発生しました: ";

// Plain notation holds from 0.0001 up to just below 1e16 and keeps at least one decimal, so 120
// gives "120.0". Outside that range the text is scientific with a signed exponent of two digits or
// more, as in "1e-05" and "1e+16". NaN becomes an empty field.
TEST(FormatNumber, MatchesTheDocumentedForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, std::string> cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {0.5, "0.5"},
        {-0.5, "-0.5"},
        {120.0, "120.0"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.9999773237488379, "0.9999773237488379"},
        {123456789012345.6, "123456789012345.6"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e-05, "1e-05"},
        {-9.9e-05, "-9.9e-05"},
        {2.2676251162157872e-05, "2.2676251162157872e-05"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {nan, ""},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    // The texts are compared and not the values: 0.0 and -0.0 are equal as doubles, and NaN is not
    // even equal to itself.
    for (const auto& [value, text] : cases) EXPECT_EQ(format_number(value), text) << text;
}

TEST(ShortestNumber, QuotesAValueAsItIsWithoutTheCsvsForms) {
    // Plain or scientific, whichever is shorter, plain on a tie (10000 and
    // 1e+04, 0.001 and 1e-03); no ".0" added, and NaN named.
    const double inf = std::numeric_limits<double>::infinity();
    // The lengths decide: 100000 takes six characters against five for "1e+05", and 0.0001 takes
    // six against five for "1e-04", so both turn scientific. 0.00012 and 1.2e-04 take seven each,
    // a tie that stays plain.
    const std::pair<double, std::string> cases[] = {
        {2.0, "2"},
        {-0.0, "-0"},
        {0.001, "0.001"},
        {-0.001, "-0.001"},
        {10000.0, "10000"},
        {100000.0, "1e+05"},
        {123456.0, "123456"},
        {0.0001, "1e-04"},
        {0.00012, "0.00012"},
        {1e-310, "1e-310"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(shortest_number(value), text) << text;
}

// Two checks per value: the text must read back to the same bits, and it must carry the same
// significant digits as the shortest form std::to_chars finds. The first alone would accept
// needlessly long texts.
TEST(FormatNumber, IsTheShortestTextThatReadsBack) {
    // The fixed seed gives the same sequence on each run, so a failing value can be met again.
    std::mt19937_64 random(20261216);
    for (int i = 0; i < 200'000; ++i) {
        // Random bit patterns cover every exponent; half of them are drawn
        // from the plain-notation range, where the layout differs most.
        double value = std::bit_cast<double>(random());
        // Shifting right by 11 leaves 53 random bits, which ldexp scales into [0, 1). The factor
        // runs from 1e-5 (i % 21 == 0) to 1e15 (i % 21 == 20); as 21 is odd, the even values of i
        // still reach all 21 remainders.
        if (i % 2 == 0) value = std::ldexp(static_cast<double>(random() >> 11), -53) * std::pow(10.0, i % 21 - 5);
        // Random bits can also form NaN or an infinity. NaN is written as an empty text, which
        // from_chars cannot read, and neither has digits to compare.
        if (!std::isfinite(value)) continue;
        const std::string text = format_number(value);

        double back = 0.0;
        // from_chars may stop early and still report success, as on "1.5x", so the end pointer
        // must also have reached the end of the text.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_TRUE(error == std::errc{} && end == text.data() + text.size()) << text;
        // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;

        char shortest[64];
        // Without a precision argument to_chars yields the fewest digits that read back exactly.
        // The longest such text, as for the negative of the largest double, has 24 characters, so
        // the buffer is ample.
        const char* shortest_end =
            std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
        // Reduces a number's text to its digits without exponent, point, sign or outer zeros, so
        // that both notations can be compared: "120.0" and "1.2e+02" both give "12", and so does
        // "0.00012".
        auto significant_digits = [](std::string_view s) {
            s = s.substr(0, s.find('e'));
            std::string digits;
            for (char c : s) {
                if (c >= '0' && c <= '9') digits += c;
            }
            digits.erase(0, digits.find_first_not_of('0'));
            // If no digit is left, find_last_not_of returns npos and adding 1 wraps to 0, so the
            // erase is still valid and the result is empty.
            digits.erase(digits.find_last_not_of('0') + 1);
            return digits;
        };
        ASSERT_EQ(significant_digits(text), significant_digits({shortest, shortest_end})) << text;
    }
}

// Month, day, hour, minute and second are padded to two digits; the first case has a single digit
// in all five, the second has none.
TEST(CsvFileName, LaysOutTheLocalTime) {
    EXPECT_EQ(csv_file_name({2025, 1, 2, 3, 4, 5}), "wave_data_20250102_030405.csv");
    EXPECT_EQ(csv_file_name({2026, 12, 31, 23, 59, 59}), "wave_data_20261231_235959.csv");
}

TEST(LocalTime, NamesFilesByTheLocalClockNotUtc) {
    // In POSIX notation the sign is reversed: "JST-9" is nine hours ahead of UTC. No daylight
    // saving rule is given, so the offset is the same for all dates below.
    const test_support::ScopedTimeZone japan("JST-9");
    EXPECT_EQ(csv_file_name(local_date_time(0)), "wave_data_19700101_090000.csv");
    // This moment is 22:13:20 on 14 November 2023 in UTC. Nine hours later is already the 15th, so
    // the date has to follow the local clock as well as the time.
    EXPECT_EQ(csv_file_name(local_date_time(1'700'000'000)), "wave_data_20231115_071320.csv");

    // The clock now, read in the same zone: the same second or the next.
    const std::time_t before = std::time(nullptr);
    // Must be read after `before`: the name can then lie at or after that second, and the check
    // allows for one tick of the clock between the two readings.
    const std::string now = csv_file_name(local_now());
    EXPECT_TRUE(now == csv_file_name(local_date_time(before)) || now == csv_file_name(local_date_time(before + 1)))
        << now;
}

// Gives each test a temporary folder and a fixed moment of export, so the name of the file is
// known in advance and the folder's whole content can be checked.
class CsvExportTest : public ::testing::Test {
protected:
    std::vector<std::string> folder_entries() const { return test_support::folder_entries(folder_); }

    // Computes a result with the given rows switched on and the other parameters at their start
    // values. Rows count from 1 while sine_vars counts from 0, so generated({1}) sets
    // sine_vars[0]; a row of 0 would wrap round to a huge index.
    static WaveResult generated(std::initializer_list<std::size_t> rows) {
        WaveParameters parameters;
        for (std::size_t row : rows) parameters.sine_vars[row - 1] = true;
        return std::get<WaveResult>(compute_waves(parameters));
    }

    // Checks what the failures have in common and hands the message back, so that a test can go on
    // to check the cause. rfind with position 0 matches at the start only, which makes it a prefix
    // test.
    static UserMessage failure_with(const UserMessage& message) {
        EXPECT_EQ(message.kind, MessageKind::error);
        EXPECT_EQ(message.title, "エラー");
        EXPECT_EQ(message.text.rfind(export_failure_prefix, 0), 0u) << message.text;
        EXPECT_GT(message.text.size(), export_failure_prefix.size()) << "the cause is missing";
        return message;
    }

    const LocalDateTime when_{2025, 1, 2, 3, 4, 5};
    // Has to stay the name csv_file_name gives for when_; change the two together.
    const std::string name_ = "wave_data_20250102_030405.csv";
    // Must be declared before folder_, which is initialised from it: members are initialised in
    // the order of their declaration.
    const test_support::TempFolder temp_;
    const fs::path folder_ = temp_.path();
};

TEST_F(CsvExportTest, WarnsAndWritesNothingBeforeTheFirstGeneration) {
    // An empty optional stands for "nothing generated yet".
    const UserMessage message = export_csv(std::nullopt, when_, folder_);
    EXPECT_EQ(message, (UserMessage{MessageKind::warning, "警告", "まず波形を生成してください。"}));
    EXPECT_TRUE(folder_entries().empty());
}

TEST_F(CsvExportTest, WritesTheStartValuesByteForByte) {
    const WaveResult result = generated({1});
    const UserMessage message = export_csv(result, when_, folder_);
    EXPECT_EQ(message, (UserMessage{MessageKind::information, "成功", "CSVファイルが出力されました: " + name_}));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{name_});

    const std::string content = read_file(folder_ / name_);
    // The second time is 1/44099, not 1/44100: 44,100 samples have 44,099 steps between them,
    // which fits one second with both ends included.
    const std::string head =
        bom + "時間 (秒),重ね合わせ波形,正弦波_1" + eol + "0.0,0.0,0.0" + eol + "2.2676251162157872e-05,";
    ASSERT_EQ(content.substr(0, head.size()), head);
    // The last row is ended like the others, not left open.
    EXPECT_EQ(content.substr(content.size() - eol.size()), eol);

    // Every line holds the samples of its row: three fields that read back
    // to the stored doubles bit for bit, nothing else; 44101 lines in all.
    std::istringstream lines(content.substr(bom.size()));
    std::string line;
    // Drops the heading, which was compared above, so that k counts samples from 0.
    std::getline(lines, line);
    std::size_t k = 0;
    while (std::getline(lines, line)) {
        // Where lines end in "\n" alone, a carriage return anywhere is an error. This has to be
        // checked before the next step, which would remove one at the end.
        if (!eol.starts_with('\r')) {
            ASSERT_EQ(line.find('\r'), std::string::npos);
        }
        // getline takes off only the "\n", so on Windows the "\r" of each line ending is still
        // there.
        if (line.ends_with('\r')) line.pop_back();
        // The order of the file's columns: time, sum, then the components.
        const double expected[] = {result.time[k], result.combined_wave[k], result.sine_waves[0][k]};
        const char* at = line.data();
        const char* const end = line.data() + line.size();
        for (std::size_t field = 0; field < 3; ++field) {
            double value = 0.0;
            const auto parsed = std::from_chars(at, end, value);
            ASSERT_EQ(parsed.ec, std::errc{}) << "sample " << k << ": " << line;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected[field]))
                << "sample " << k << ", field " << field << ": " << line;
            // from_chars stops at the first character that is not part of the number. That must be
            // a comma after the first two fields and the end of the line after the third.
            at = parsed.ptr;
            if (field < 2) {
                ASSERT_EQ(*at, ',') << line;
                ++at;
            }
        }
        ASSERT_EQ(at, end) << "more than three fields: " << line;
        ++k;
    }
    EXPECT_EQ(k + 1, 44101u);
}

TEST_F(CsvExportTest, NumbersComponentsByUsedRow) {
    WaveParameters parameters;
    // Rows 3, 7 and 9 are in use, yet the heading numbers them 1, 2 and 3: the number is the place
    // among the used rows, not the row itself.
    parameters.sine_vars[2] = parameters.sine_vars[6] = parameters.sine_vars[8] = true;
    parameters.amplitude_vars[8] = "9";
    parameters.phase_vars[8] = "90";
    const WaveResult result = std::get<WaveResult>(compute_waves(parameters));
    export_csv(result, when_, folder_);

    const std::string content = read_file(folder_ / name_);
    const std::string heading = bom + "時間 (秒),重ね合わせ波形,正弦波_1,正弦波_2,正弦波_3" + eol;
    ASSERT_EQ(content.substr(0, heading.size()), heading);
    // Row 9's wave (amplitude 9, phase 90 degrees) starts at 9 in the last column.
    const std::string first_row = content.substr(heading.size(), content.find(eol, heading.size()) - heading.size());
    // The columns are time, sum and the three components. The other two waves start at 0, so the
    // sum is 9 as well.
    EXPECT_EQ(first_row, "0.0,9.0,0.0,0.0,9.0");
}

TEST_F(CsvExportTest, EmptyResultGivesOnlyTheHeading) {
    WaveResult empty;
    // Two components without a single sample: the heading takes its columns from the number of
    // components, not from the data.
    empty.sine_waves.resize(2);
    export_csv(empty, when_, folder_);
    EXPECT_EQ(read_file(folder_ / name_), bom + "時間 (秒),重ね合わせ波形,正弦波_1,正弦波_2" + eol);
}

TEST_F(CsvExportTest, SameSecondReplacesLaterSecondAdds) {
    // The middle member is the list of component waves, hence its extra braces; the first is the
    // time and the last the sum.
    WaveResult first{{0.0}, {{1.0}}, {1.0}};
    WaveResult second{{0.0}, {{2.0}}, {2.0}};
    export_csv(first, when_, folder_);
    export_csv(second, when_, folder_);
    EXPECT_EQ(folder_entries().size(), 1u);
    EXPECT_NE(read_file(folder_ / name_).find("0.0,2.0,2.0"), std::string::npos);

    // One second later gives another file name, so the earlier export stays beside the new one.
    export_csv(first, {2025, 1, 2, 3, 4, 6}, folder_);
    EXPECT_EQ(folder_entries().size(), 2u);
}

TEST_F(CsvExportTest, FailuresLeaveNoFileBehind) {
    const WaveResult result{{0.0, 1.0}, {{0.5, 0.25}}, {0.5, 0.25}};

    // A folder that is really a file: nothing can be created in it, not even as root.
    const fs::path not_a_folder = folder_ / "plain_file";
    std::ofstream(not_a_folder) << "x";
    failure_with(export_csv(result, when_, not_a_folder));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"plain_file"});

    // The target name taken by a folder: the file is written but cannot
    // replace it, and the half-done file is removed again.
    fs::create_directory(folder_ / name_);
    failure_with(export_csv(result, when_, folder_));
    EXPECT_TRUE(fs::is_directory(folder_ / name_));
    // The plain file from above and the folder; a temporary file left behind would make a third
    // entry.
    EXPECT_EQ(folder_entries().size(), 2u);
}

TEST_F(CsvExportTest, FailureKeepsAnEarlierFileWhole) {
    const WaveResult good{{0.0}, {{1.0}}, {1.0}};
    export_csv(good, when_, folder_);
    const std::string before = read_file(folder_ / name_);

    // Two times and two sums, but one sample in the component: columns of unequal length are
    // refused as a whole.
    WaveResult uneven{{0.0, 1.0}, {{1.0}}, {1.0, 2.0}};
    failure_with(export_csv(uneven, when_, folder_));
    EXPECT_EQ(read_file(folder_ / name_), before);
    EXPECT_EQ(folder_entries().size(), 1u);
}

TEST_F(CsvExportTest, ExportsAtTheSameMomentEachLeaveACompleteFile) {
    // Two writers of one name in the same second, as two running copies of
    // the program would be: whichever finishes last leaves its whole file,
    // never a mix of both.
    const WaveResult one_row = generated({1});
    const WaveResult three_rows = generated({1, 2, 3});
    export_csv(one_row, when_, folder_);
    // The two complete files are recorded first, without a rival, as the only contents allowed
    // after a contested round.
    const std::string one_row_file = read_file(folder_ / name_);
    export_csv(three_rows, when_, folder_);
    const std::string three_rows_file = read_file(folder_ / name_);

    // Whether the two exports really overlap depends on timing, so the contest is repeated.
    for (int round = 0; round < 10; ++round) {
        UserMessage first;
        UserMessage second;
        std::thread other([&] { second = export_csv(three_rows, when_, folder_); });
        first = export_csv(one_row, when_, folder_);
        // `second` is written by the other thread and may be read only after this join.
        other.join();
        EXPECT_EQ(first.kind, MessageKind::information) << first.text;
        EXPECT_EQ(second.kind, MessageKind::information) << second.text;
        const std::string content = read_file(folder_ / name_);
        ASSERT_TRUE(content == one_row_file || content == three_rows_file) << "round " << round;
        EXPECT_EQ(folder_entries(), std::vector<std::string>{name_});
    }
}

TEST_F(CsvExportTest, FailuresNameTheRequestedFileNotTheTemporaryOne) {
    const fs::path not_a_folder = folder_ / "plain_file";
    std::ofstream(not_a_folder) << "x";
    const UserMessage message = failure_with(export_csv(generated({1}), when_, not_a_folder));
    // The comparison stops at the opening bracket, since the reason that follows comes from the
    // system and its wording differs between platforms.
    EXPECT_EQ(message.text.rfind(export_failure_prefix + "ファイル「" + name_ + "」を作成できません (", 0), 0u)
        << message.text;
    EXPECT_EQ(message.text.find(".part"), std::string::npos) << message.text;

    WaveResult uneven{{0.0, 1.0}, {{1.0}}, {1.0, 2.0}};
    const UserMessage uneven_message = failure_with(export_csv(uneven, when_, folder_));
    EXPECT_EQ(
        uneven_message.text.rfind(export_failure_prefix + "ファイル「" + name_ + "」を書き出せません。列の長さ", 0), 0u)
        << uneven_message.text;
}

TEST_F(CsvExportTest, JapaneseFolderAndFileNamesHoldTheFileByteForByte) {
    // Names beyond ASCII reach the system as the characters they are (on
    // Windows as UTF-16, never through the ANSI code page), and the file
    // there reads back exactly as written.
    const fs::path folder = folder_ / u8"波形データ";
    fs::create_directory(folder);
    const WaveResult result{{0.0, 0.5}, {{1.0, -0.25}}, {1.0, -0.25}};
    const std::string expected =
        bom + "時間 (秒),重ね合わせ波形,正弦波_1" + eol + "0.0,1.0,1.0" + eol + "0.5,-0.25,-0.25" + eol;

    EXPECT_EQ(export_csv(result, when_, folder).kind, MessageKind::information);
    EXPECT_EQ(read_file(folder / name_), expected);

    // write_csv takes any file name, unlike export_csv, which derives it from the time. The
    // callback supplies the rows; the heading comes from the number of components, here 1.
    const WriteOutcome named = write_csv(OutputTarget::file(folder / u8"測定①.csv"), 1, [&](CsvWriter& writer) {
        // One pointer per column, in the order of the file. The count passed to write_rows says
        // how many samples are read from each.
        const double* columns[] = {result.time.data(), result.combined_wave.data(), result.sine_waves[0].data()};
        writer.write_rows(2, columns);
    });
    EXPECT_EQ(named, WriteOutcome{Written{}});
    EXPECT_EQ(read_file(folder / u8"測定①.csv"), expected);

    // As the system lists them, in UTF-16 on every platform.
    auto listed = [](const fs::path& where) {
        std::vector<std::u16string> names;
        for (const auto& entry : fs::directory_iterator(where)) names.push_back(entry.path().filename().u16string());
        // A directory is listed in no particular order. Sorted by UTF-16 code unit, the ASCII name
        // comes before the Japanese one.
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(listed(folder_), std::vector<std::u16string>{u"波形データ"});
    EXPECT_EQ(listed(folder), (std::vector<std::u16string>{u"wave_data_20250102_030405.csv", u"測定①.csv"}));
}

TEST_F(CsvExportTest, ReplacesAnExistingFileWhole) {
    // A longer earlier file is replaced, not overwritten in place: nothing
    // of it is left at the end.
    const WaveResult short_result{{0.0}, {{2.0}}, {2.0}};
    export_csv(generated({1, 2}), when_, folder_);
    // Makes sure that the earlier file really is the longer one; otherwise the test would prove
    // nothing.
    ASSERT_GT(read_file(folder_ / name_).size(), 1000u);
    EXPECT_EQ(export_csv(short_result, when_, folder_).kind, MessageKind::information);
    EXPECT_EQ(read_file(folder_ / name_), bom + "時間 (秒),重ね合わせ波形,正弦波_1" + eol + "0.0,2.0,2.0" + eol);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{name_});
}

TEST_F(CsvExportTest, StreamedBlocksGiveTheExportsBytes) {
    // 20,001 samples in blocks of 4,096: several whole blocks and a last one
    // that ends mid-block, the rows' order and -0.0 included.
    WaveParameters parameters;
    // Three rows in use, which is the component count given to write_csv and CsvWriter below. It
    // has to match the columns that stream_waves delivers.
    parameters.sine_vars[0] = parameters.sine_vars[3] = parameters.sine_vars[6] = true;
    parameters.sampling_freq = "20001";
    // A negative zero amplitude gives samples of either zero, depending on the sign of the sine.
    // They are written as "-0.0" and "0.0", so a sign lost on one of the two paths shows up in the
    // bytes.
    parameters.amplitude_vars[3] = "-0.0";
    const WaveResult result = std::get<WaveResult>(compute_waves(parameters));
    export_csv(result, when_, folder_);
    const std::string in_memory = read_file(folder_ / name_);

    const WavePlan plan = std::get<WavePlan>(plan_waves(parameters));
    EXPECT_EQ(plan.samples, 20'001u);
    std::vector<std::size_t> block_starts;
    const WriteOutcome written = write_csv(OutputTarget::file(folder_ / "streamed.csv"), 3, [&](CsvWriter& writer) {
        stream_waves(plan, 4096, [&](std::size_t begin, std::size_t rows, std::span<const double* const> columns) {
            block_starts.push_back(begin);
            writer.write_rows(rows, columns);
        });
    });
    EXPECT_EQ(written, WriteOutcome{Written{}});
    // The last block starts at 16384 and holds the remaining 3,617 of the 20,001 samples.
    EXPECT_EQ(block_starts, (std::vector<std::size_t>{0, 4096, 8192, 12288, 16384}));
    EXPECT_EQ(read_file(folder_ / "streamed.csv"), in_memory);

    // The same bytes into any sink.
    std::string text;
    // The text starts empty and only the writer adds to it, so the byte order mark and the heading
    // must come from the writer too.
    CsvWriter writer(3, [&](std::string_view piece) { text += piece; });
    // 777 does not divide 20,001 either: 25 whole blocks and a last one of 576 rows. The bytes
    // must not depend on the block size.
    stream_waves(plan, 777, [&](std::size_t, std::size_t rows, std::span<const double* const> columns) {
        writer.write_rows(rows, columns);
    });
    EXPECT_EQ(text, in_memory);
}

TEST_F(CsvExportTest, FailingOrStoppedProducerLeavesNoFileAndKeepsTheEarlierOne) {
    export_csv(generated({1}), when_, folder_);
    const std::string before = read_file(folder_ / name_);
    // A way for the producer to break off by throwing, and the outcome write_csv must turn it
    // into. The text of an ordinary exception is put in brackets; that of OutputContentError
    // follows as a sentence of its own.
    struct Case {
        const char* name;
        std::function<void()> stop_midway;
        WriteOutcome expected;
    };
    const Case cases[] = {
        {"stopped", [] { throw Cancelled{}; }, Cancelled{}},
        {"own failure", [] { throw std::runtime_error("the rows ran out"); },
         WriteFailure{"ファイル「" + name_ + "」を書き出せません (the rows ran out)。"}},
        {"content that cannot be written", [] { throw OutputContentError("列がありません。"); },
         WriteFailure{"ファイル「" + name_ + "」を書き出せません。列がありません。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteOutcome outcome = write_csv(OutputTarget::file(folder_ / name_), 1, [&](CsvWriter& writer) {
            const double zero = 0.0;
            // All three columns may point to the same value because just one row is read.
            const double* columns[] = {&zero, &zero, &zero};
            // A row goes out before the exception, so there is begun output to discard.
            writer.write_rows(1, columns);
            c.stop_midway();
        });
        EXPECT_EQ(outcome, c.expected);
        EXPECT_EQ(folder_entries(), std::vector<std::string>{name_});
        EXPECT_EQ(read_file(folder_ / name_), before);
    }
}

TEST(PlanWaves, JudgesAsAGenerationButWeighsNoMemory) {
    // Far more than any memory holds, yet a plan: its samples come block by block.
    WaveParameters parameters;
    parameters.sine_vars[1] = true;
    // At eight bytes a sample, 1e13 samples would take 80 terabytes for each column.
    parameters.sampling_freq = "1e13";
    const PlanOutcome plan = plan_waves(parameters);
    ASSERT_TRUE(std::holds_alternative<WavePlan>(plan));
    EXPECT_EQ(std::get<WavePlan>(plan).samples, 10'000'000'000'000u);
    ASSERT_EQ(std::get<WavePlan>(plan).components.size(), 1u);
    // The component's row counts from 0, like the index into sine_vars.
    EXPECT_EQ(std::get<WavePlan>(plan).components[0].row, 1u);
    // The same parameters are refused when the whole result would have to be held in memory.
    EXPECT_TRUE(std::holds_alternative<Rejection>(generate_waves(parameters)));

    // A count no stream could finish, as each sample has a time of its own
    // only up to 2^53, is refused naming the largest; 2^53 itself is a plan.
    FormReading counted;
    // 2^53 samples. A count handed over in a FormReading takes the place of the one from the
    // form's text, which still says 1e13; the refusals below name the count given here.
    counted.samples = 9'007'199'254'740'992u;
    EXPECT_TRUE(std::holds_alternative<WavePlan>(plan_waves(parameters, counted)));
    for (const auto& [samples, count_text] :
         {std::pair<std::uint64_t, std::string>{9'007'199'254'740'993u, "9007199254740993"},
          {9'223'372'036'854'775'808u, "9223372036854775808"}}) {
        counted.samples = samples;
        const PlanOutcome refused = plan_waves(parameters, counted);
        ASSERT_TRUE(std::holds_alternative<Rejection>(refused)) << samples;
        // 2^53 + 1 is the first whole number a double cannot hold. Its exact digits in the message
        // show that the count is not passed through a double on the way.
        EXPECT_EQ(std::get<Rejection>(refused).message.text, "波形生成中にエラーが発生しました: サンプル数 " +
                                                                 count_text +
                                                                 " は大きすぎます。最大は 9007199254740992 です。");
    }
    WaveParameters far = parameters;
    // Far beyond a 64-bit integer, so the message quotes this count in scientific form.
    far.sampling_freq = "1e300";
    EXPECT_EQ(std::get<Rejection>(plan_waves(far)).message.text,
              "波形生成中にエラーが発生しました: サンプル数 1e+300 は大きすぎます。最大は 9007199254740992 です。");

    // Every other judgement is the generation's own.
    for (auto edit :
         {+[](WaveParameters& p) { p.sampling_freq = "abc"; }, +[](WaveParameters& p) { p.graph_end = "2"; },
          +[](WaveParameters& p) { p.sine_vars.fill(false); }, +[](WaveParameters& p) { p.frequency_vars[1] = ""; }}) {
        WaveParameters changed = parameters;
        // Must come before the edit, which may set the rate itself. With 1e13 left in place,
        // generate_waves could refuse for the size and the two messages would differ for that
        // reason alone.
        changed.sampling_freq = "44100";
        edit(changed);
        const PlanOutcome outcome = plan_waves(changed);
        ASSERT_TRUE(std::holds_alternative<Rejection>(outcome));
        const GenerationAttempt generated_outcome = generate_waves(changed);
        ASSERT_TRUE(std::holds_alternative<Rejection>(generated_outcome));
        const Rejection& generated_rejection = std::get<Rejection>(generated_outcome);
        EXPECT_EQ(std::get<Rejection>(outcome).message, generated_rejection.message);
        // The field is compared as well, so that both ways point the user to the same input.
        EXPECT_EQ(std::get<Rejection>(outcome).field, generated_rejection.field);
    }
}

}  // namespace
}  // namespace wave
