// SPDX-License-Identifier: GPL-3.0-or-later

// wavegen run as a process, as scripts run it: its files, its standard
// output and error, and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/csv_export.h"
#include "engine/wave_synthesis.h"
#include "tests/support/digest.h"
#include "tests/support/form.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "wave_version.h"

#if defined(WAVE_HAVE_PNG)
#include <QImage>
#endif
#if defined(WAVE_HAVE_SPECTRUM)
#include "spectrum/amplitude_spectrum.h"
#include "spectrum/spectrum_csv.h"
#endif

namespace wave {
namespace {

namespace fs = std::filesystem;
using test_support::folder_entries;
using test_support::read_file;

// What one run of wavegen left behind: the exit status and the whole of its two streams. A status
// of -1 stands for a command that did not end by exiting, so it can match none of the 0, 1 and 2
// that the tests expect.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

using test_support::quoted;
using test_support::with_rows;

// The shared fixture. run() starts the real program through a shell in folder_ and hands back an
// Outcome, while engine_export() makes the CSV bytes to expect by calling the engine in this
// process. googletest builds a new fixture for each test, so both folders start out fresh, but
// files from several runs inside one test pile up in folder_ unless the test removes them.
class WavegenTest : public ::testing::Test {
protected:
    // Runs wavegen in the test's folder, through env(1) with `environment`
    // ("-u NAME", "NAME=value") where one is given.
    Outcome run(const std::vector<std::string>& arguments, const std::string& environment = {}) {
        // The && matters: where the cd fails, wavegen is not started at all, so a relative file
        // name can never land in the folder the tests themselves were started from.
        std::string command = "cd " + quoted(folder_.path().string()) + " && ";
        // The environment text goes in unquoted on purpose, because the shell has to split it into
        // separate words for env. Arguments are quoted, since they hold spaces, line breaks and
        // empty strings that must reach wavegen unchanged.
        if (!environment.empty()) command += "env " + environment + " ";
        command += quoted(WAVEGEN);
        // Appended piece by piece: " " + a std::string trips a wrong GCC 12 warning.
        for (const std::string& argument : arguments) {
            command += ' ';
            command += quoted(argument);
        }
        // The captured streams go to scratch_ and not to folder_, so a listing of folder_ shows
        // what the test and wavegen put there and can be compared whole. The two names are used
        // again by later runs; the shell's > empties them first, so no text carries over.
        const fs::path out = scratch_.path() / "out";
        const fs::path err = scratch_.path() / "err";
        // The space before the 2 is needed. Set directly against a quoted argument, the 2 would
        // become the last character of that argument and the > would redirect standard output
        // instead of standard error.
        command += " 2>";
        command += quoted(err.string());
        command += " >";
        command += quoted(out.string());
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit status, so it has to be taken apart
        // before it means anything: an exit with 2 is 2 after WEXITSTATUS. The files are read
        // after the command has ended, when both are complete.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
    }

    // Makes the reference CSV: it computes the waves in this process, exports them to a folder of
    // its own and reads the file back. The same fixed time goes to export_csv and to
    // csv_file_name, because the file is found again by the name made from it. The bytes are read
    // before the local folder goes out of scope.
    static std::string engine_export(const WaveParameters& parameters) {
        const test_support::TempFolder folder;
        const LocalDateTime when{2025, 1, 2, 3, 4, 5};
        export_csv(std::get<WaveResult>(compute_waves(parameters)), when, folder.path());
        return read_file(folder.path() / csv_file_name(when));
    }

    // The working folder of the runs: relative names in the arguments refer to it, and listings of
    // it show what was written.
    test_support::TempFolder folder_;
    // Holds what the tests need but must not count as output, such as captured streams, status
    // files, FIFOs and a copied program.
    test_support::TempFolder scratch_;
};

// The file wavegen writes must equal the engine's export byte for byte, first under a given name
// and then under the name wavegen chooses when --csv has no path.
TEST_F(WavegenTest, StartValuesWriteTheWindowsCsvBytes) {
    const Outcome csv = run({"--use", "1", "--csv", "wave.csv"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.err, "");
    EXPECT_EQ(read_file(folder_.path() / "wave.csv"), engine_export(with_rows({1})));

    // Without a path, the window's own timestamped name in the working folder.
    const Outcome named = run({"--use", "1", "--csv"});
    EXPECT_EQ(named.status, 0) << named.err;
    const std::vector<std::string> names = folder_entries(folder_.path());
    ASSERT_EQ(names.size(), 2u);
    // The listing is in name order, and '.' sorts before '_', so wave.csv from the first run is
    // names[0] and the timestamped file is names[1].
    EXPECT_TRUE(names[1].starts_with("wave_data_") && names[1].ends_with(".csv")) << names[1];
    // The time of the run is not known here, so the length is compared and not the digits: 10
    // characters of prefix, 15 of date and time and 4 of extension make 29 for any second.
    EXPECT_EQ(names[1].size(), std::string("wave_data_20250102_030405.csv").size());
}

// One form goes through several routes (streamed to a file, to standard output, kept in memory for
// a chart, and together with a WAV file), and the bytes are compared across them. With 50,001
// samples the three whole blocks cover 49,152, which leaves 849 for the last, so both a block
// border and a short end are crossed.
TEST_F(WavegenTest, StreamedAndInMemoryOutputsAreTheSameBytes) {
    // 50,001 samples: three whole blocks of 16,384 and one that ends midway;
    // rows 2, 5 and 10 with their own texts.
    const std::vector<std::string> form{"--sampling-freq", "50001",  "--use",   "2,5",   "--use",    "10",
                                        "--amplitude",     "5=0.25", "--phase", "10=90", "--offset", "2=-0.0"};
    // The same form as above, set directly on the engine's parameters. Rows count from 1 on the
    // command line and from 0 in the arrays, so "5=0.25" is amplitude_vars[4], "10=90" is
    // phase_vars[9] and "2=-0.0" is offset_vars[1]. The two forms must be changed together.
    WaveParameters parameters = with_rows({2, 5, 10});
    parameters.sampling_freq = "50001";
    parameters.amplitude_vars[4] = "0.25";
    parameters.phase_vars[9] = "90";
    parameters.offset_vars[1] = "-0.0";
    const std::string expected = engine_export(parameters);

    std::vector<std::string> streamed = form;
    streamed.insert(streamed.end(), {"--csv", "streamed.csv"});
    EXPECT_EQ(run(streamed).status, 0);
    EXPECT_EQ(read_file(folder_.path() / "streamed.csv"), expected);

    std::vector<std::string> to_standard_output = form;
    to_standard_output.insert(to_standard_output.end(), {"--csv", "-"});
    const Outcome piped = run(to_standard_output);
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Equality of the whole stream also shows that no summary or message is mixed into standard
    // output when the CSV goes there.
    EXPECT_EQ(piped.out, expected);

#if defined(WAVE_HAVE_PNG)
    // With a chart the whole result is built in memory, as the window does.
    std::vector<std::string> in_memory = form;
    in_memory.insert(in_memory.end(), {"--csv", "memory.csv", "--png", "chart.png"});
    EXPECT_EQ(run(in_memory).status, 0);
    EXPECT_EQ(read_file(folder_.path() / "memory.csv"), expected);
#endif

    // The CSV and a WAV file made together from one stream, or from the
    // result in memory, are each the bytes made alone.
    const std::vector<std::string> wav{"--wav-format", "pcm24", "--dither", "tpdf", "--wav"};
    std::vector<std::string> alone = form;
    alone.insert(alone.end(), wav.begin(), wav.end());
    alone.push_back("alone.wav");
    ASSERT_EQ(run(alone).status, 0);
    std::vector<std::string> together = form;
    // The CSV of this run is on the rate axis. It is therefore compared further down with a CSV
    // made alone on that same axis, and not with `expected`, which was made without choosing an
    // axis.
    together.insert(together.end(), {"--time-axis", "rate", "--csv", "rate.csv"});
    together.insert(together.end(), wav.begin(), wav.end());
    together.push_back("together.wav");
    ASSERT_EQ(run(together).status, 0);
    EXPECT_EQ(read_file(folder_.path() / "together.wav"), read_file(folder_.path() / "alone.wav"));
    std::vector<std::string> rate_csv = form;
    rate_csv.insert(rate_csv.end(), {"--time-axis", "rate", "--csv", "rate_alone.csv"});
    ASSERT_EQ(run(rate_csv).status, 0);
    EXPECT_EQ(read_file(folder_.path() / "rate.csv"), read_file(folder_.path() / "rate_alone.csv"));
#if defined(WAVE_HAVE_PNG)
    std::vector<std::string> charted = together;
    // Replaces the last argument, which is the value of --wav. This holds only as long as the WAV
    // name stays at the end of `together`. The run writes rate.csv once more, after that file has
    // been compared.
    charted.back() = "charted.wav";
    charted.insert(charted.end(), {"--png", "rate.png"});
    ASSERT_EQ(run(charted).status, 0);
    EXPECT_EQ(read_file(folder_.path() / "charted.wav"), read_file(folder_.path() / "alone.wav"));
#endif
}

// Runs that get past the option parser but are refused for what the form says: status 1, the exact
// message on standard error, nothing on standard output. Unlike the usage errors further down, no
// usage line follows.
TEST_F(WavegenTest, MessagesAreTheWindowsWithTheirExitStatus) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    // The first case selects no row and gets a warning (警告), the others get errors (エラー), yet all
    // end with 1. In the third, "1,5" with a comma is not read as 1.5, and the message names the
    // row, the field and the text as typed.
    const Case cases[] = {
        {{"--csv", "x.csv"}, 1, "警告: 少なくとも1つの正弦波を選択してください。\n"},
        {{"--use", "1", "--sampling-freq", "0"},
         1,
         "エラー: サンプリング周波数と出力秒数は正の値である必要があります。\n"},
        {{"--use", "3", "--frequency", "3=1,5"},
         1,
         "エラー: 波形生成中にエラーが発生しました: 「正弦波3の周波数 (Hz)」の値「1,5」は数値ではありません。\n"},
        {{"--use", "1", "--graph-start", "0.5", "--graph-end", "0.25"},
         1,
         "エラー: グラフ表示範囲が無効です。開始時間は0以上、終了時間は出力秒数以下、かつ開始時間は終了時間より小さく"
         "してください。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    // Looked at once after the loop, since the cases share the folder. The first case asks for
    // x.csv, so a file begun before the form was judged would show here.
    EXPECT_TRUE(folder_entries(folder_.path()).empty()) << "a refused run writes nothing";

    const Outcome summary = run({"--use", "1,2"});
    EXPECT_EQ(summary.status, 0);
    // rfind with position 0 tests for a beginning: it returns 0 where the text starts so and npos
    // otherwise. A run with no output option prints this summary line; the numbers after "min="
    // are left open.
    EXPECT_EQ(summary.out.rfind("samples=44100 rows=1,2 min=", 0), 0u) << summary.out;
}

// Command lines that cannot be obeyed end with 2 and name the usage. dither.ini has to exist
// before the runs, because two of the cases read the dither from a preset and not from the command
// line.
TEST_F(WavegenTest, UsageErrorsExitWithTwoAndAUsageLine) {
    test_support::write_file(folder_.path() / "dither.ini", "[Output]\ndither = tpdf\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string fault;  // the line's text, where it is wavegen's own; empty for the parser's
    };
    // Ends with its line break, so the prefix comparison below also shows that nothing follows on
    // that line. The preset cases put the preset's name in front of the same text.
    const std::string no_float_dither =
        "--dither tpdf は整数形式のサンプル (--wav-format pcm16 または pcm24) にだけ使えます。\n";
    // A dither with no --wav-format is refused just as it is with float32, so a format left out
    // counts as float samples here. Both ways are tried for the dither given as an option and for
    // the one a preset brings.
    const Case cases[] = {
        {{"--bogus"}, ""},
        {{"--use", "11"}, ""},
        {{"--use", "0"}, ""},
        {{"--frequency", "3"}, ""},
        {{"--amplitude", "x=1"}, ""},
        {{"--use", "1", "surplus"}, ""},
        // Float samples are never rounded to a step: a dither would do nothing.
        {{"--use", "1", "--dither", "tpdf", "--wav", "x.wav"}, no_float_dither},
        {{"--use", "1", "--wav-format", "float32", "--dither", "tpdf", "--wav", "x.wav"}, no_float_dither},
        {{"--preset", "dither.ini", "--use", "1", "--wav", "x.wav"}, "プリセット「dither.ini」の " + no_float_dither},
        {{"--preset", "dither.ini", "--use", "1", "--wav-format", "float32", "--wav", "x.wav"},
         "プリセット「dither.ini」の " + no_float_dither},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 2);
        // Where `fault` is empty this asks only for the "wavegen: " beginning. The line break
        // searched for in the next check makes sure that the usage text starts a line of its own.
        EXPECT_EQ(result.err.rfind("wavegen: " + c.fault, 0), 0u) << result.err;
        EXPECT_NE(result.err.find("\n使い方: wavegen"), std::string::npos) << result.err;
    }
    EXPECT_EQ(folder_entries(folder_.path()), std::vector<std::string>{"dither.ini"}) << "nothing is written";
    // The dither is judged where a WAV file is written, with the format it
    // is written in: a preset may keep it for an integer format given later.
    EXPECT_EQ(run({"--preset", "dither.ini", "--use", "1", "--wav-format", "pcm16", "--wav", "x.wav"}).status, 0);
    EXPECT_EQ(run({"--use", "1", "--dither", "tpdf", "--save-preset", "p.ini"}).status, 0);
    EXPECT_EQ(run({"--use", "1", "--dither", "tpdf", "--csv", "x.csv"}).status, 0);
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--sampling-freq"), std::string::npos);
    EXPECT_NE(help.out.find("Examples:"), std::string::npos);
    EXPECT_EQ(run({"--version"}).out, std::string(project_version) + "\n");
}

// Every kind of wrong command line, the option parser's and wavegen's own:
// one line in the program's language, then the usage line, status 2, and
// nothing written of the outputs each names.
struct UsageCase {
    // Becomes part of the googletest test name, so it has to be unique among the cases and made of
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> arguments;
    std::string line;  // after "wavegen: "
};

// Compared in full by the test below, so a change of wavegen's short usage text has to be made
// here too.
const std::string usage_line =
    "使い方: wavegen [--sampling-freq HZ] [--duration S] [--use ROWS] [--frequency N=HZ ...] [--csv [PATH]] "
    "[--png PATH] (詳しくは wavegen --help)";

// Adds the parameter to the existing fixture, which gives TEST_P both run() and GetParam().
// WithParamInterface is used because WavegenTest already derives from ::testing::Test, and
// TestWithParam would bring in that base a second time.
class WavegenUsageError : public WavegenTest, public ::testing::WithParamInterface<UsageCase> {};

// Builds the list in a function so that cases can be appended under a build condition. A case such
// as UnknownOption names x.csv beside its fault: if wavegen wrote before it had judged the whole
// line, the file would be found.
std::vector<UsageCase> usage_cases() {
    // Some neighbours differ finely. "--wav=" counts as a missing value, whereas "--wav" followed
    // by an empty argument, and "--csv=", count as an empty file name; a bare --csv is allowed.
    // After "--" even "--csv" is a plain argument. Where x.out and ./x.out collide, the message
    // shows the second option's spelling.
    std::vector<UsageCase> cases = {
        {"UnknownOption", {"--use", "1", "--csv", "x.csv", "--bogus"}, "オプション「--bogus」はありません。"},
        {"UnknownShortOption", {"--use", "1", "--csv", "x.csv", "-x"}, "オプション「-x」はありません。"},
        {"WordAfterASlash", {"/csv", "x.csv", "--use", "1"}, "引数「/csv」はどのオプションの値でもありません。"},
        {"ArgumentNoOptionTook",
         {"--use", "1", "--csv", "x.csv", "extra"},
         "引数「extra」はどのオプションの値でもありません。"},
        {"OptionAfterTheEndOfOptions",
         {"--use", "1", "--sampling-freq", "8000", "--", "--csv", "x.csv"},
         "引数「--csv」はどのオプションの値でもありません。"},
        {"MissingValue",
         {"--use", "1", "--csv", "x.csv", "--sampling-freq"},
         "--sampling-freq の値が指定されていません。"},
        {"MissingValueAfterEquals", {"--use", "1", "--csv", "x.csv", "--wav="}, "--wav の値が指定されていません。"},
        {"OptionGivenTwice",
         {"--use", "1", "--csv", "x.csv", "--sampling-freq", "8000", "--sampling-freq", "4000"},
         "--sampling-freq は1回しか指定できません。"},
        {"CsvGivenTwiceWithoutNames", {"--use", "1", "--csv", "--csv"}, "--csv は1回しか指定できません。"},
        {"WordNotAmongTheChoices",
         {"--use", "1", "--wav", "x.wav", "--wav-format", "float64"},
         "--wav-format の値「float64」は float32、pcm16、pcm24 のどれでもありません。"},
        {"FlagGivenAValue",
         {"--use", "1", "--csv", "x.csv", "--quiet=maybe"},
         "--quiet に値「maybe」は指定できません。値なしで指定してください。"},
        {"RowBeyondTen", {"--use", "11", "--csv", "x.csv"}, "--use の「11」は1から10までの行番号ではありません。"},
        {"RowTextWithoutItsRow",
         {"--use", "3", "--frequency", "3", "--csv", "x.csv"},
         "--frequency の「3」は「行番号=値」の形ではありません。"},
        {"ThreadsBeyondTheLimit",
         {"--use", "1", "--csv", "x.csv", "--threads", "1025"},
         "--threads の値「1025」は1から1024までの整数ではありません。"},
        {"SeedNotAWholeNumber",
         {"--use", "1", "--wav", "x.wav", "--wav-format", "pcm16", "--dither", "tpdf", "--seed", "-1"},
         "--seed の値「-1」は0から2^64 - 1までの整数ではありません。"},
        {"SamplesAndDuration",
         {"--use", "1", "--csv", "x.csv", "--samples", "8", "--duration", "1"},
         "--samples と --duration は同時に指定できません。"},
        {"EmptyFileName", {"--use", "1", "--csv", "x.csv", "--wav", ""}, "--wav のファイル名が空です。"},
        {"EmptyCsvName", {"--use", "1", "--csv="}, "--csv のファイル名が空です。"},
        {"TwoOutputsOneFile",
         {"--use", "1", "--csv", "x.out", "--wav", "./x.out"},
         "--csv と --wav が同じファイル「./x.out」を指しています。出力ごとに別のファイルを指定してください。"},
        {"TwoOutputsToStandardOutput",
         {"--use", "1", "--csv", "-", "--save-preset", "-"},
         "--csv - と --save-preset - の両方を標準出力に出力することはできません。"},
        {"WavOnTheWindowsAxis",
         {"--use", "1", "--wav", "x.wav", "--time-axis", "span"},
         "--wav には --time-axis rate が必要です (WAV ファイルのサンプルはサンプリング周波数の刻みに並びます)。"
         "--time-axis を省くか rate を指定してください。"},
        {"DitherOnFloatSamples",
         {"--use", "1", "--wav", "x.wav", "--dither", "tpdf"},
         "--dither tpdf は整数形式のサンプル (--wav-format pcm16 または pcm24) にだけ使えます。"},
        {"TextAPresetCannotKeep",
         {"--use", "1", "--sampling-freq", " 8000", "--save-preset", "p.ini"},
         "--sampling-freq のテキストは先頭か末尾に空白文字があるため、--save-preset では保存できません。"},
        {"PresetNotFound",
         {"--preset", "none.ini", "--use", "1", "--csv", "x.csv"},
         "プリセット「none.ini」が見つかりません。"},
    };
#if defined(WAVE_HAVE_PNG)
    cases.push_back({"PictureOfNoKnownFormat",
                     {"--use", "1", "--png", "chart.jpg"},
                     "--png のファイル名「chart.jpg」は .png、.svg、.pdf のどれでも終わっていません。"});
    // "-" ends in none of the picture formats either, yet the message about standard output is
    // expected, so that test has to come before the one on the ending.
    cases.push_back(
        {"PictureToStandardOutput",
         {"--use", "1", "--png", "-"},
         "--png の画像は標準出力に出力できません。ファイル名を指定してください (「-」という名前のファイルは "
         "./- と指定します)。"});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, WavegenUsageError, ::testing::ValuesIn(usage_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares standard error as a whole, not just its beginning: one line for the fault, one for the
// usage, and nothing before, between or after them.
TEST_P(WavegenUsageError, IsOneLineInJapaneseAndTheUsageLine) {
    const UsageCase& c = GetParam();
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "wavegen: " + c.line + "\n" + usage_line + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(folder_entries(folder_.path()).empty()) << "something was written";
}

TEST_F(WavegenTest, DashIsStandardOutputForEveryStreamingOutputAndNeverAFile) {
    struct Case {
        std::vector<std::string> arguments;
        std::string starts;  // what standard output starts with
    };
    // The beginnings tell the kinds apart: a CSV starts with the UTF-8 byte order mark (EF BB BF),
    // a WAV file with its RIFF tag, a preset with a comment line. A message printed ahead of the
    // data would push them from position 0 and fail the case.
    std::vector<Case> cases = {
        {{"--use", "1", "--csv", "-"}, "\xEF\xBB\xBF"},
        {{"--use", "1", "--wav", "-"}, "RIFF"},
        {{"--use", "1", "--save-preset", "-"}, "; wavegen preset"},
    };
#if defined(WAVE_HAVE_SPECTRUM)
    cases.push_back({{"--use", "1", "--spectrum-csv", "-"}, "\xEF\xBB\xBF"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[2]);
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.rfind(c.starts, 0), 0u) << result.out.substr(0, 40);
        EXPECT_TRUE(folder_entries(folder_.path()).empty()) << "a file was written";
    }
    // A file named "-" is reached through its folder, and nothing else
    // goes to standard output then.
    const Outcome named = run({"--use", "1", "--save-preset", "./-"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(read_file(folder_.path() / "-").rfind("; wavegen preset", 0), 0u);
}

TEST_F(WavegenTest, ControlBytesFromAPresetAreShownEscapedAndCutNothing) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside the text. As a plain literal the string would be cut at \0
    // on its way into std::string, and the "zz" that shows nothing is lost would never reach the
    // file. A preset is used because a command-line argument cannot hold a NUL.
    test_support::write_file(folder_.path() / "bad.ini", "[Form]\nsampling_freq = 1\x1b]0;T\x07\x1b[2J\0zz\n"s);
    const Outcome result = run({"--preset", "bad.ini", "--use", "1"});
    EXPECT_EQ(result.status, 1);
    // Each control byte appears as \x and two hex digits, the NUL as \x00, and "zz" still follows
    // it. The printable characters between them, such as "]0;T", stay as they are.
    EXPECT_EQ(result.err,
              "エラー: 波形生成中にエラーが発生しました: 「サンプリング周波数 "
              "(Hz)」の値「1\\x1b]0;T\\x07\\x1b[2J\\x00zz」"
              "は数値ではありません。\n");
}

// A value quoted in a message (a field's text, a file's name, an option's
// value) that holds a line break and a line after it that reads like one of
// wavegen's own: the message stays one line, the value's break an escape.
struct ForgedLine {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string shown;  // how the first line of standard error shows the value
};

// These two belong together: the first goes into an argument, the second is how its line break
// must look in the message (0a is the byte of a line feed). They stand above forged_lines(), which
// builds its cases from them and needs them initialized first.
const std::string forged = "\nエラー: 偽のメッセージ";
const std::string forged_shown = "\\x0aエラー: 偽のメッセージ";

class WavegenForgedLine : public WavegenTest, public ::testing::WithParamInterface<ForgedLine> {};

std::vector<ForgedLine> forged_lines() {
    // Status 1 marks values that fail while the run works, a field's number and a file that cannot
    // be created; the rest are usage errors with 2. OutputFileName points into a missing folder to
    // force the failure, and its message shows the last part of the path, so the text expected
    // begins at "a" and not at "missing/".
    std::vector<ForgedLine> cases = {
        {"FieldText", {"--use", "1", "--amplitude", "1=x" + forged}, 1, "「x" + forged_shown + "」"},
        {"PresetName", {"--preset", "p" + forged + ".ini", "--use", "1"}, 2, "プリセット「p" + forged_shown + ".ini」"},
        {"RowNumber", {"--use", "1" + forged}, 2, "「1" + forged_shown + "」"},
        {"RowOption", {"--use", "1", "--phase", "x" + forged}, 2, "「x" + forged_shown + "」"},
        {"ChoiceValue", {"--use", "1", "--wav-format", "x" + forged}, 2, "「x" + forged_shown + "」"},
        {"UnknownOption", {"--use", "1", "--x" + forged}, 2, "「--x" + forged_shown + "」"},
        {"ArgumentNoOptionTook", {"--use", "1", "--csv", "x.csv", "y" + forged}, 2, "「y" + forged_shown + "」"},
        {"FlagValue", {"--use", "1", "--quiet=x" + forged}, 2, "「x" + forged_shown + "」"},
        {"ThreadCount", {"--use", "1", "--threads", "2" + forged}, 2, "「2" + forged_shown + "」"},
        {"SeedFromTheCommandLine", {"--use", "1", "--seed", "x" + forged}, 2, "「x" + forged_shown + "」"},
        {"OutputFileName", {"--use", "1", "--csv", "missing/a" + forged + ".csv"}, 1, "「a" + forged_shown + ".csv」"},
        {"OutputsNamingOneFile",
         {"--use", "1", "--csv", "a" + forged, "--wav", "./a" + forged},
         2,
         "「./a" + forged_shown + "」"},
    };
#if defined(WAVE_HAVE_PNG)
    cases.push_back({"PictureName", {"--use", "1", "--png", "a" + forged}, 2, "「a" + forged_shown + "」"});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Values, WavegenForgedLine, ::testing::ValuesIn(forged_lines()),
                         [](const auto& info) { return std::string(info.param.name); });

// Splits standard error at real line breaks, so a break let through from the value would raise the
// count and fail. The last check looks at the same fault from the other side: no line may begin
// with the forged message.
TEST_P(WavegenForgedLine, StaysInsideItsMessagesLine) {
    const ForgedLine& c = GetParam();
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    std::vector<std::string> lines;
    std::istringstream err(result.err);
    // The count is an ASSERT because lines[0] is read next: with an empty standard error the test
    // has to stop before that.
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    // A refusal is one line; a usage error that line and the usage line.
    ASSERT_EQ(lines.size(), c.status == 2 ? 2u : 1u) << result.err;
    EXPECT_NE(lines[0].find(c.shown), std::string::npos) << lines[0];
    for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("エラー: 偽")) << result.err;
}

// The same input as the FieldText case above, but compared whole, so the row and field named
// around the escaped value are held fast too.
TEST_F(WavegenTest, AFieldsTextCannotAddALineToItsMessage) {
    const Outcome result = run({"--use", "1", "--amplitude", "1=x" + forged});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "エラー: 波形生成中にエラーが発生しました: 「正弦波1の振幅」の値「x\\x0aエラー: 偽のメッセージ」"
              "は数値ではありません。\n");
}

TEST_F(WavegenTest, MarksThatReorderOrBreakTheLineInAPresetValueAreShownEscaped) {
    // The right-to-left mark, a paragraph separator and an isolate: each
    // moves or breaks the text around it where it is shown as it is.
    test_support::write_file(folder_.path() / "marks.ini", "[Output]\nwav_format = a\u200fb\u2029c\u2067d\n");
    const Outcome result = run({"--preset", "marks.ini", "--use", "1"});
    // A word from a preset that is not among an option's choices counts as a usage error, so the
    // status is 2, while a preset's field text that is no number ends with 1 as in the test of
    // control bytes above.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
              "wavegen: プリセット「marks.ini」の [Output] wav_format の値「a\\u200fb\\u2029c\\u2067d」は "
              "--wav-format の値ではありません。");
}

// Two outputs on one target must be found by where the names lead, not by how they are spelled,
// and before a file exists to compare. The cases cover equal names, a detour through a folder, a
// symbolic link, and several names of standard output.
TEST_F(WavegenTest, TwoOutputsNamingOneFileAreRefusedBeforeAnythingIsWritten) {
    // The folder has to be real for ./sub/../x.out to resolve. The link points at an x.out that
    // does not exist, so it must be followed to its target's name without the help of a file.
    fs::create_directory(folder_.path() / "sub");
    fs::create_symlink("x.out", folder_.path() / "link");
    // Names that mean standard output, whatever they look like.
    fs::create_symlink("/proc/self/fd/1", folder_.path() / "out");
    std::vector<std::vector<std::string>> cases = {
        {"--csv", "x.out", "--wav", "x.out"},
        {"--csv", "x.out", "--wav", "./sub/../x.out"},
        {"--csv", "link", "--wav", "x.out"},
        {"--csv", "x.out", "--save-preset", "x.out"},
        {"--csv", "-", "--wav", "-"},
        {"--wav", "-", "--save-preset", "-"},
        {"--csv", "-", "--wav", "/proc/self/fd/1"},
        {"--csv", "/dev/fd/1", "--wav", "-"},
        {"--csv", "out", "--save-preset", "-"},
    };
#if defined(WAVE_HAVE_SPECTRUM)
    cases.push_back({"--csv", "x.out", "--spectrum-csv", "x.out"});
    cases.push_back({"--csv", "-", "--spectrum-csv", "-"});
#endif
#if defined(WAVE_HAVE_PNG)
    cases.push_back({"--png", "a.png", "--spectrum-png", "a.png"});
    cases.push_back({"--png", "-"});
    cases.push_back({"--spectrum-png", "-"});
#endif
    // Taken by value because "--use 1" is put in front of the arguments below, after the trace has
    // read the pair as listed. The size test in the trace is for the picture cases, which have a
    // single option and no arguments[3].
    for (std::vector<std::string> arguments : cases) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1] + " " + (arguments.size() > 2 ? arguments[3] : ""));
        arguments.insert(arguments.begin(), {"--use", "1"});
        const Outcome result = run(arguments);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("wavegen: ", 0), 0u) << result.err;
        // Just the three entries made at the top, in name order. x.out must be missing: the
        // dangling link stays dangling, since nothing may be written through it either.
        EXPECT_EQ(folder_entries(folder_.path()), (std::vector<std::string>{"link", "out", "sub"}))
            << "something was written";
    }
    const Outcome same = run({"--use", "1", "--csv", "x.out", "--wav", "./x.out"});
    EXPECT_EQ(
        same.err.substr(0, same.err.find('\n')),
        "wavegen: --csv と --wav が同じファイル「./x.out」を指しています。出力ごとに別のファイルを指定してください。");
    const Outcome both = run({"--use", "1", "--csv", "-", "--wav", "-"});
    EXPECT_EQ(both.err.substr(0, both.err.find('\n')),
              "wavegen: --csv - と --wav - の両方を標準出力に出力することはできません。");
    // For standard output the message repeats each option with the name it was given, so
    // /proc/self/fd/1 is shown as typed and not turned into "-".
    const Outcome through = run({"--use", "1", "--csv", "-", "--wav", "/proc/self/fd/1"});
    EXPECT_EQ(through.err.substr(0, through.err.find('\n')),
              "wavegen: --csv - と --wav /proc/self/fd/1 の両方を標準出力に出力することはできません。");
}

TEST_F(WavegenTest, TheCsvsTimestampedNameIsOneOfTheNamesCompared) {
    // The WAV file named as the CSV will be, at the second the run starts.
    // A run that starts in the next second names its CSV otherwise, and
    // both files are written: tried again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Taken as late as possible. The run works out its own name a moment later, and the two
        // agree only if both moments fall in the same second.
        const std::string name = csv_file_name(local_now());
        const Outcome result = run({"--use", "1", "--csv", "--wav", name});
        if (result.status == 0) {
            EXPECT_EQ(folder_entries(folder_.path()).size(), 2u) << "the CSV was lost";
            // Removes both files so that the next attempt starts with an empty folder, which the
            // check after a refusal relies on. The listing is complete before the first removal,
            // so deleting does not disturb the loop.
            for (const std::string& entry : folder_entries(folder_.path())) fs::remove(folder_.path() / entry);
            continue;
        }
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
                  "wavegen: --csv と --wav が同じファイル「" + name +
                      "」を指しています。出力ごとに別のファイルを指定してください。");
        EXPECT_TRUE(folder_entries(folder_.path()).empty());
        return;
    }
    // Reached only when all five attempts succeeded, that is, when no run was refused for the
    // shared name. A comparison that leaves the timestamped name out ends here too.
    FAIL() << "the run never started in the second its name was taken for";
}

// After the bind mount a/n.csv and b/n.csv are one file, though the paths differ and no symbolic
// link is involved. Comparing resolved path texts would miss it; the folders themselves have to be
// compared.
TEST_F(WavegenTest, OneFolderMountedTwiceIsOneFolder) {
    const fs::path a = folder_.path() / "a";
    const fs::path b = folder_.path() / "b";
    fs::create_directory(a);
    fs::create_directory(b);
    // In a mount namespace of the run's own, gone with it.
    const std::string command = "cd " + quoted(folder_.path().string()) +
                                " && unshare -m sh -c 'mount --make-rprivate / && mount --bind a b && exec " +
                                quoted(WAVEGEN) + " --use 1 --csv a/n.csv --wav b/n.csv' 2>" +
                                quoted((scratch_.path() / "err").string());
    const int status = std::system(command.c_str());
    const std::string err = read_file(scratch_.path() / "err");
    // Without the privileges the complaint comes from unshare or mount and wavegen never starts.
    // The two are told apart by the text, since the status alone could not show which program
    // failed.
    if (err.find("unshare") != std::string::npos || err.find("mount:") != std::string::npos) {
        GTEST_SKIP() << "a mount namespace of its own needs privileges: " << err;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << err;
    EXPECT_EQ(
        err.substr(0, err.find('\n')),
        "wavegen: --csv と --wav が同じファイル「b/n.csv」を指しています。出力ごとに別のファイルを指定してください。");
    // Looking at a is enough: inside the namespace b was a, so a file written under either name
    // would lie in a now that the mount is gone.
    EXPECT_TRUE(folder_entries(a).empty());
}

TEST_F(WavegenTest, NamesOfStandardOutputAreWrittenThroughItNeverReplaced) {
    // As `wavegen --csv /dev/stdout > o.csv` in a shell: the CSV lands in
    // o.csv after what the shell wrote there, and the name stays what it
    // was. /dev/stdout itself only on a /dev of the run's own.
    const std::string expected = engine_export(with_rows({1}));
    fs::create_symlink("/proc/self/fd/1", folder_.path() / "out");
    struct Case {
        const char* name;
        std::string shell;  // runs wavegen, given as the word WAVEGEN, with the name
    };
    // Ends with a space so that the cases can put the name straight behind it.
    const std::string wavegen = quoted(WAVEGEN) + " --use 1 --csv ";
    // The braces make echo and wavegen share one open file and its position, so the CSV continues
    // after "header". A program that opened o.csv anew and replaced or emptied it would lose that
    // line. The third case uses >> and names the very file that standard output is. The last lays
    // an empty file system over /dev, in a private namespace, to make the link there.
    const Case cases[] = {
        {"/proc/self/fd/1", "{ echo header; " + wavegen + "/proc/self/fd/1; } > o.csv"},
        {"a link to it", "{ echo header; " + wavegen + "out; } > o.csv"},
        {"the file standard output is", "{ echo header; " + wavegen + "o.csv; } >> o.csv"},
        {"/dev/stdout",
         "unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs tmpfs /dev && ln -s /proc/self/fd/1 "
         "/dev/stdout && { echo header; exec " +
             wavegen + "/dev/stdout; }' > o.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the file for the next case. The third appends, and without this would find the
        // CSVs of the cases before it.
        test_support::write_file(folder_.path() / "o.csv", "");
        const std::string command = "cd " + quoted(folder_.path().string()) + " && " + c.shell + " 2>" +
                                    quoted((scratch_.path() / "err").string());
        const int status = std::system(command.c_str());
        const std::string err = read_file(scratch_.path() / "err");
        // string_view compares the text and not the pointers. This case stands last, so a skip,
        // which leaves the test function, costs none of the others.
        if (std::string_view(c.name) == "/dev/stdout" && err.find("mount") != std::string::npos) {
            GTEST_SKIP() << "a mount namespace of its own needs privileges: " << err;
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << err;
        EXPECT_EQ(err, "");
        EXPECT_EQ(read_file(folder_.path() / "o.csv"), "header\n" + expected);
        EXPECT_EQ(folder_entries(folder_.path()), (std::vector<std::string>{"o.csv", "out"}));
        // An output put in place by renaming would have left a regular file called "out"; the link
        // must still be a link with its old target.
        EXPECT_EQ(fs::read_symlink(folder_.path() / "out"), "/proc/self/fd/1");
    }
}

#if defined(WAVE_HAVE_PNG)
TEST_F(WavegenTest, AFailureBeforeTheOtherOutputsBeginNamesThemAllAsKept) {
    // The preset fails first; the picture and the CSV are never begun, and
    // are named among the files left as they were all the same.
    for (const char* name : {"x.png", "c.csv"}) test_support::write_file(folder_.path() / name, "earlier");
    // The missing folder makes the preset fail. The messages show the last part of each path, so
    // "missing/p.ini" is expected as p.ini.
    const Outcome result = run({"--use", "1", "--save-preset", "missing/p.ini", "--png", "x.png", "--csv", "c.csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.err,
        "エラー: プリセット保存中にエラーが発生しました: ファイル「p.ini」を作成できません (No such file or "
        "directory)。\n注意: ほかの出力が失敗したため、ファイル「x.png」、ファイル「c.csv」は置き換えていません。\n");
    EXPECT_EQ(folder_entries(folder_.path()), (std::vector<std::string>{"c.csv", "x.png"}));
    for (const char* name : {"x.png", "c.csv"}) EXPECT_EQ(read_file(folder_.path() / name), "earlier");
}
#endif

TEST_F(WavegenTest, ARunWritesAllItsOutputsOrNone) {
    // Whatever fails, no output of the run takes its target's place, and
    // each target is as it was; the user is told which.
    for (const char* name : {"a", "b.wav", "p.ini"}) test_support::write_file(folder_.path() / name, "earlier");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string said;
    };
    // The files kept are listed in an order of wavegen's own: the second case gives --wav before
    // --save-preset, yet p.ini is named first. In the first case "a/." fails because a is a file
    // and not a folder, and a itself must survive. The third is refused for its form, so no note
    // about kept files follows.
    const Case cases[] = {
        {"the second output's name is no file",
         {"--use", "1", "--csv", "a", "--wav", "a/."},
         "エラー: WAV出力中にエラーが発生しました: ファイル「.」を作成できません (Not a directory)。\n"
         "注意: ほかの出力が失敗したため、ファイル「a」は置き換えていません。\n"},
        {"the first output's folder is missing",
         {"--use", "1", "--csv", "missing/x.csv", "--wav", "b.wav", "--save-preset", "p.ini"},
         "エラー: CSV出力中にエラーが発生しました: ファイル「x.csv」を作成できません (No such file or directory)。\n"
         "注意: ほかの出力が失敗したため、ファイル「p.ini」、ファイル「b.wav」は置き換えていません。\n"},
        {"a preset of a form that is refused",
         {"--use", "1", "--sampling-freq", "0", "--save-preset", "p.ini"},
         "エラー: サンプリング周波数と出力秒数は正の値である必要があります。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.said);
        EXPECT_EQ(folder_entries(folder_.path()), (std::vector<std::string>{"a", "b.wav", "p.ini"}));
        // Names alone would not show a file replaced by one of the same name, so the contents are
        // read too, after each case.
        for (const char* name : {"a", "b.wav", "p.ini"}) EXPECT_EQ(read_file(folder_.path() / name), "earlier");
    }
}

#if defined(WAVE_HAVE_PNG)
TEST_F(WavegenTest, PngIsTheWindowsChart) {
    const Outcome result = run({"--use", "all", "--graph-end", "0.01", "--png", "chart.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const QImage image(QString::fromStdString((folder_.path() / "chart.png").string()));
    ASSERT_EQ(image.size(), QSize(1000, 700));
    // Counts clearly blue pixels as a sign that a curve was drawn. The limits on red and green
    // leave out white, grey and black, so background, axes and text do not count. Each comparison
    // adds 0 or 1.
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            blue += qBlue(pixel) > 200 && qRed(pixel) < 120 && qGreen(pixel) < 120;
        }
    }
    EXPECT_GT(blue, 500);

    // A window with no sample in it: the window's drawing failure.
    const Outcome failed = run({"--sampling-freq", "2", "--use", "1", "--frequency", "1=0.25", "--graph-start", "0.2",
                                "--graph-end", "0.8", "--png", "empty.png"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "エラー: 波形生成中にエラーが発生しました: 表示範囲 0.200～0.800 秒にサンプルがありません。\n");
    EXPECT_FALSE(fs::exists(folder_.path() / "empty.png"));
}
#endif

#if defined(WAVE_HAVE_PNG)
// As over SSH: a platform named that needs a display, and none there. The
// chart module drew on the platform named and ended the program with status
// 134 and not a word; a picture needs no display.
TEST_F(WavegenTest, PicturesNeedNoDisplayWhateverPlatformIsNamed) {
    const Outcome result =
        run({"--use", "1", "--png", "chart.png"}, "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb");
    ASSERT_EQ(result.status, 0) << result.err;
    // Standard error must be empty too, so a picture made along with a complaint about the missing
    // display fails the test.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(QImage(QString::fromStdString((folder_.path() / "chart.png").string())).size(), QSize(1000, 700));
}
#endif

#if defined(WAVE_HAVE_PNG)
TEST_F(WavegenTest, AChartModuleThatCannotBeLoadedIsSaidWithTheReason) {
    // A copy of the program with a damaged module beside it.
    const fs::path program = scratch_.path() / "wavegen";
    // The module is looked for beside the running program, as the path in the message below shows.
    // Working on a copy in scratch_ lets the test damage a module without touching the one the
    // other tests use.
    fs::copy_file(WAVEGEN, program);
    const fs::path module = fs::path(WAVEGEN).parent_path() / "wavegen_png.so";
    // Makes sure the file name used here is the one the build really produces. If the module were
    // renamed, the damaged file would no longer be the one wavegen loads, and the test would mean
    // nothing.
    ASSERT_TRUE(fs::exists(module)) << module;
    test_support::write_file(scratch_.path() / module.filename(), "not a library");
    const auto result = test_support::run_program(program.string(), {"--use", "1", "--png", "x.png"});
    EXPECT_EQ(result.status, 1);
    // Only the beginning is compared: what follows the path is the loader's own reason.
    EXPECT_EQ(result.err.rfind("wavegen: --png に必要なグラフのモジュールを読み込めません (" +
                                   (scratch_.path() / module.filename()).string() + ": ",
                               0),
              0u)
        << result.err;
    EXPECT_EQ(result.err.find("グラフを描けない"), std::string::npos) << result.err;
}
#endif

TEST_F(WavegenTest, AClosedPipeEndsTheRunQuietlyAndAFullDiskWithTheExportFailure) {
    // The reader takes ten bytes and goes, as `head` does: the run ends
    // without a word, with the status a shell gives a program that SIGPIPE
    // ended, and no other output is replaced. wavegen's own status is kept.
    for (const char* outputs : {"--csv -", "--csv - --wav other.wav", "--wav - --csv other.csv"}) {
        SCOPED_TRACE(outputs);
        const fs::path status_file = scratch_.path() / "status";
        // The status of a pipeline is that of its last command, here head, so the ASSERT below
        // says nothing about wavegen. Its status is written to a file inside the parentheses
        // instead; 141 is 128 plus 13, the number of SIGPIPE. A million samples are far more than
        // a pipe holds, so wavegen is still writing when head leaves.
        const std::string command = "cd " + quoted(folder_.path().string()) + " && (" + quoted(WAVEGEN) +
                                    " --sampling-freq 1000000 --use all " + std::string(outputs) + " 2>" +
                                    quoted((scratch_.path() / "err").string()) + "; echo $? >" +
                                    quoted(status_file.string()) + ") | head -c 10 >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(read_file(status_file), "141\n");
        EXPECT_EQ(read_file(scratch_.path() / "err"), "");
        EXPECT_EQ(folder_entries(folder_.path()), std::vector<std::string>{});
    }

    const fs::path small = folder_.path() / "small";
    fs::create_directory(small);
    // 64 KiB is too little for the 44,100 lines of the start values: even two bytes a line would
    // make 88,200. The mount is made by the test process itself and needs privileges, which is why
    // this half comes last and may be skipped.
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "mounting a small file system needs privileges this run does not have";
    }
    std::ofstream(small / "wave.csv") << "earlier";
    const Outcome full = run({"--use", "all", "--csv", "small/wave.csv"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err,
              "エラー: CSV出力中にエラーが発生しました: ファイル「wave.csv」に書き込めません (No space left on "
              "device)。\n");
    // The unfinished new file must be gone and the earlier one intact. The checks from the mount
    // on are EXPECTs, so a failing one does not keep the test from reaching umount, which has to
    // happen before the folder is removed.
    EXPECT_EQ(folder_entries(small), std::vector<std::string>{"wave.csv"});
    EXPECT_EQ(read_file(small / "wave.csv"), "earlier");
    EXPECT_EQ(umount(small.c_str()), 0);
}

TEST_F(WavegenTest, EveryStopRequestStopsCleanly) {
    // Ctrl+C, a termination request and a terminal closed under the run end
    // it alike; a second Ctrl+C while the first is being honoured ends it at
    // once, with the same guarantees.
    struct Case {
        const char* name;
        int signal;
        int times;
    };
    const Case cases[] = {
        {"Ctrl+C", SIGINT, 1},
        {"termination request", SIGTERM, 1},
        {"terminal closed", SIGHUP, 1},
        {"Ctrl+C pressed three times", SIGINT, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for every case, and closed at the end of the statement, before wavegen
        // starts. It is the content that must still be there after the stop.
        std::ofstream(folder_.path() / "big.csv") << "earlier";
        test_support::ProcessOptions options;
        options.folder = folder_.path();
        options.signal = c.signal;
        options.signal_times = c.times;
        // Mid-write: the new file, under a temporary name, holds bytes.
        options.signal_when = [&](pid_t) {
            return test_support::holds_a_grown_file_besides(folder_.path(), {"big.csv"});
        };
        options.signal_when_said = "a temporary file with bytes beside big.csv";
        // A run of minutes.
        const auto result =
            test_support::run_program(WAVEGEN, {"--sampling-freq", "1e9", "--use", "all", "--csv", "big.csv"}, options);
        EXPECT_FALSE(result.timed_out);
        // Separates two failures: a run that finished by itself before the signal is reported
        // here, and one that never reacted by the line above.
        EXPECT_TRUE(result.signalled || result.timed_out) << "ended before the signal";
        // 130 is 128 plus SIGINT's 2, and it is expected for all the signals here, although a
        // shell would report 143 for SIGTERM and 129 for SIGHUP.
        EXPECT_EQ(result.status, 130);
        EXPECT_EQ(result.err, "wavegen: 中断しました。\n");
        EXPECT_EQ(folder_entries(folder_.path()), std::vector<std::string>{"big.csv"});
        EXPECT_EQ(read_file(folder_.path() / "big.csv"), "earlier");
    }
}

TEST_F(WavegenTest, FailedStandardOutputEndsWithStatusOneAndSaysWhy) {
    // A private copy of the full device, so that no output ever aims at the
    // machine's own.
    const fs::path full = scratch_.path() / "full";
    // Character device 1, 7 is Linux's full device, on which a write fails for lack of space. The
    // result is kept and not acted on yet, because the closed-output half needs no privileges and
    // should run anyway.
    const bool have_full = mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string failure;  // the message's start
    };
    // `failure` stops before the reason in parentheses, so each case serves both halves: "Bad file
    // descriptor" for a closed output and "No space left on device" for the full one.
    const Case cases[] = {
        {"help", {"--help"}, "エラー: 標準出力に書き込めません"},
        {"version", {"--version"}, "エラー: 標準出力に書き込めません"},
        {"summary", {"--use", "1"}, "エラー: 標準出力に書き込めません"},
        {"CSV", {"--use", "1", "--csv", "-"}, "エラー: CSV出力中にエラーが発生しました: 標準出力に書き込めません"},
        {"WAV", {"--use", "1", "--wav", "-"}, "エラー: WAV出力中にエラーが発生しました: 標準出力に書き込めません"},
        {"preset",
         {"--use", "1", "--save-preset", "-"},
         "エラー: プリセット保存中にエラーが発生しました: 標準出力に書き込めません"},
#if defined(WAVE_HAVE_SPECTRUM)
        {"spectrum CSV",
         {"--use", "1", "--spectrum-csv", "-"},
         "エラー: CSV出力中にエラーが発生しました: 標準出力に書き込めません"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ProcessOptions closed;
        closed.close_standard_output = true;
        const auto without = test_support::run_program(WAVEGEN, c.arguments, closed);
        EXPECT_EQ(without.status, 1);
        EXPECT_EQ(without.err, c.failure + " (Bad file descriptor)。\n");
    }
    // Stands between the two loops, so the first half has already been checked when this skip
    // leaves the test.
    if (!have_full) GTEST_SKIP() << "the full device's half needs mknod, which needs root";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ProcessOptions into_full;
        into_full.standard_output_file = full.string();
        const auto filled = test_support::run_program(WAVEGEN, c.arguments, into_full);
        EXPECT_EQ(filled.status, 1);
        EXPECT_EQ(filled.err, c.failure + " (No space left on device)。\n");
    }
}

TEST_F(WavegenTest, StopsAtOnceWhenNobodyReadsWhatItWrites) {
    // The reader opens its end and never reads: the pipe fills and every
    // further write waits. Ctrl+C ends the wait.
    const fs::path fifo = scratch_.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets this open return although nobody writes yet; without it the test would wait
    // here forever. Since the reading end stays open throughout, wavegen can open the FIFO at once
    // and gets no SIGPIPE. It also keeps the draining reads below from blocking.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The pipe's capacity, asked for and not assumed, since the signal below waits for the pipe to
    // be nearly full.
    const int room = fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(room, 0);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool through_standard_output;
    };
    const Case cases[] = {
        {"standard output", {"--sampling-freq", "1e7", "--use", "all", "--csv", "-"}, true},
        {"named FIFO", {"--sampling-freq", "1e7", "--use", "all", "--csv", fifo.string()}, false},
        {"WAV into a FIFO", {"--sampling-freq", "10000000", "--use", "all", "--wav", fifo.string()}, false},
        {"WAV to standard output", {"--sampling-freq", "10000000", "--use", "all", "--wav", "-"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ProcessOptions options;
        options.signal = SIGINT;
        // Ctrl+C once the pipe is full (less than a page of room: a write
        // fills the pipe's pages only in part) and wavegen waits for room.
        options.signal_when = [&](pid_t pid) {
            int held = 0;
            // Both conditions are needed: the pipe must be full and wavegen must already sleep in
            // poll, otherwise the signal could arrive between two writes and would not test the
            // wait. With a capacity of 65,536 and a PIPE_BUF of 4096, more than 61,440 bytes held
            // count as full.
            return ioctl(reader, FIONREAD, &held) == 0 && held > room - PIPE_BUF &&
                   test_support::sleeps_in(pid, "poll");
        };
        options.signal_when_said = "the pipe full and wavegen waiting in poll";
        options.time_limit = std::chrono::milliseconds(10'000);
        // The same FIFO serves both ways: here the shared options connect it as standard output,
        // and in the other cases wavegen opens it by the name in its arguments.
        if (c.through_standard_output) options.standard_output_file = fifo.string();
        const auto result = test_support::run_program(WAVEGEN, c.arguments, options);
        EXPECT_TRUE(result.signalled || result.timed_out) << "ended before the signal";
        EXPECT_FALSE(result.timed_out) << "still waiting long after Ctrl+C";
        EXPECT_EQ(result.status, 130);
        EXPECT_EQ(result.err, "wavegen: 中断しました。\n");
        // Drained for the next case.
        char buffer[65536];
        // Bytes left over would make the pipe look full at the start of the next case. Once
        // wavegen has ended there is no writer, so the read returns 0 when the pipe is empty and
        // the loop ends.
        while (read(reader, buffer, sizeof buffer) > 0) {
        }
    }
    close(reader);
}

TEST_F(WavegenTest, SummaryGivesTheRangeOfTheNumbersAndCountsTheRest) {
    // Four samples at t = 0, 1/3, 2/3, 1 of a 1 Hz row of amplitude and
    // offset 1e308 and its mirror image: at t = 1/3, 1e308 * sin(2π/3) +
    // 1e308 is beyond the largest double, so the rows are +inf and -inf and
    // their sum is not a number; everywhere else they cancel to 0.
    const Outcome summary =
        run({"--sampling-freq", "4", "--use", "1,2", "--frequency", "1=1", "--frequency", "2=1", "--amplitude",
             "1=1e308", "--offset", "1=1e308", "--amplitude", "2=-1e308", "--offset", "2=-1e308"});
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out, "samples=4 rows=1,2 min=0.0 max=0.0 nan=1\n");
}

#if defined(WAVE_HAVE_SPECTRUM)
// The spectrum CSV's lines as numbers: frequency, amplitude.
std::vector<std::pair<double, double>> spectrum_lines(const std::string& csv) {
    std::vector<std::pair<double, double>> lines;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        // Everything before the comma is the frequency, everything after it the amplitude.
        // std::stod throws on text that does not begin with a number, so a malformed line fails
        // the test instead of being read as 0.
        const auto comma = line.find(',');
        lines.emplace_back(std::stod(line.substr(0, comma)), std::stod(line.substr(comma + 1)));
    }
    return lines;
}

// The highest amplitude within `bins` lines of `frequency`.
double amplitude_near(const std::vector<std::pair<double, double>>& lines, double frequency, double bins = 2) {
    // Takes the spacing from the first two lines, so the spectrum must have at least two and be
    // evenly spaced. `bins` then means the same number of lines at any resolution.
    const double width = lines[1].first - lines[0].first;
    // Stays 0 when no line is near enough, so a check that an amplitude is small has meaning only
    // at a frequency the spectrum covers.
    double highest = 0.0;
    for (const auto& [f, a] : lines) {
        if (std::abs(f - frequency) <= bins * width) highest = std::max(highest, a);
    }
    return highest;
}

TEST_F(WavegenTest, SpectrumCsvReadsEachRowWhereItShows) {
    // 1000 samples on the rate grid: lines 1 Hz apart, 0 to 500 Hz.
    const Outcome result = run({"--sampling-freq", "1000", "--time-axis", "rate", "--use", "1,2", "--amplitude",
                                "1=0.7", "--frequency", "1=100.5", "--amplitude", "2=0.3", "--frequency", "2=600",
                                "--offset", "2=0.2", "--spectrum-csv", "spectrum.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "") << "a spectrum run prints no summary";
    EXPECT_NE(result.err.find("注意: 正弦波2の周波数 600.0 Hz"), std::string::npos) << result.err;
    const std::string csv = read_file(folder_.path() / "spectrum.csv");
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF周波数 (Hz),振幅\n0.0,", 0), 0u) << csv.substr(0, 40);
    const auto lines = spectrum_lines(csv);
    // An even number n of real samples gives n / 2 + 1 lines: 1000 / 2 + 1 = 501, with the last at
    // 500 Hz.
    ASSERT_EQ(lines.size(), 501u);
    EXPECT_EQ(lines.back().first, 500.0);
    EXPECT_NEAR(amplitude_near(lines, 100.5), 0.7, 0.007);
    EXPECT_NEAR(amplitude_near(lines, 400), 0.3, 0.003) << "600 Hz folds to 400 Hz";
    EXPECT_NEAR(lines.front().second, 0.2, 0.002) << "the offset at 0 Hz";
    // Looks at 230 to 270 Hz, between the two rows, where almost nothing may leak.
    EXPECT_LT(amplitude_near(lines, 250, 20), 1e-3);
}

TEST_F(WavegenTest, SpectrumCsvIsTheDisplayWindowsSamplesOnly) {
    // The start values: 44100 samples over 1 s, k / 44099 s apart. The
    // window 0.25 to 0.75 s holds k = 11025 to 33074: 22050 samples
    // (2 x 3^2 x 5^2 x 7^2, transformed as they are), so 11026 lines
    // 44099 / 22050 Hz apart, the last at 22049.5 Hz. Rows 2 and 5 are
    // 200 Hz and 500 Hz of amplitude 1.
    const Outcome result =
        run({"--use", "2,5", "--graph-start", "0.25", "--graph-end", "0.75", "--spectrum-csv", "spectrum.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string csv = read_file(folder_.path() / "spectrum.csv");
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF周波数 (Hz),振幅\n0.0,", 0), 0u) << csv.substr(0, 40);
    const auto lines = spectrum_lines(csv);
    ASSERT_EQ(lines.size(), 11'026u);
    for (const std::size_t k : {std::size_t{1}, std::size_t{100}, std::size_t{11'025}}) {
        // The tolerance grows with k because a small error in the spacing is multiplied by the
        // line's number. The last line shows most clearly whether the spacing comes from the
        // interval 1 / 44099 or from 1 / 44100.
        EXPECT_NEAR(lines[k].first, static_cast<double>(k) * 44'099.0 / 22'050.0, 1e-9 * static_cast<double>(k))
            << "line " << k;
    }
    EXPECT_EQ(lines.back().first, 22'049.5);
    EXPECT_NEAR(amplitude_near(lines, 200), 1.0, 0.01);
    EXPECT_NEAR(amplitude_near(lines, 500), 1.0, 0.01);
    // Twenty lines of almost 2 Hz reach about 40 Hz to either side, so this covers roughly 310 to
    // 390 Hz.
    EXPECT_LT(amplitude_near(lines, 350, 20), 1e-3) << "nothing between the two rows";
    EXPECT_LT(lines.front().second, 1e-3) << "no offset: nothing at 0 Hz";
}

TEST_F(WavegenTest, SpectrumSaysWhatItCannotTell) {
    struct Case {
        std::vector<std::string> arguments;
        std::string note;  // empty: none
    };
    // The first pair is 1 Hz apart where a window of one second needs 5 Hz; the second has 7
    // samples where 20 are needed. The third keeps the start frequencies and must leave standard
    // error empty. These are notes and not failures, so the status is 0 throughout.
    const Case cases[] = {
        {{"--use", "1,2", "--frequency", "1=100", "--frequency", "2=101", "--spectrum-csv", "s.csv"},
         "注意: 正弦波1 と 正弦波2 はスペクトル上で 1.0 Hz しか離れていないため、分けて読めません "
         "(この表示範囲で分けるには 5.0 Hz 以上の差が必要です)。\n"},
        {{"--sampling-freq", "7", "--use", "1", "--frequency", "1=1", "--spectrum-csv", "s.csv"},
         "注意: 表示範囲のサンプルが 7 点しかないため、スペクトルの振幅は正しく読めません "
         "(窓関数には 20 点以上が必要です)。\n"},
        {{"--use", "1,2", "--spectrum-csv", "s.csv"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, c.note);
    }
}

TEST_F(WavegenTest, SpectrumOfTooFewSamplesIsRefused) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // 3 samples at 0, 0.5 and 1 s.
    const Case cases[] = {
        {{"--sampling-freq", "3", "--use", "1", "--frequency", "1=0.25", "--graph-start", "0.2", "--graph-end", "0.4"},
         "エラー: 波形生成中にエラーが発生しました: 表示範囲 0.200～0.400 秒にサンプルがありません。\n"},
        {{"--sampling-freq", "3", "--use", "1", "--frequency", "1=0.25", "--graph-start", "0.4", "--graph-end", "0.6"},
         "エラー: 波形生成中にエラーが発生しました: "
         "サンプルが1点だけでは周波数が定まらないため、スペクトルを求められません。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--spectrum-csv", "spectrum.csv"});
        const Outcome result = run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_TRUE(folder_entries(folder_.path()).empty());
    // Two samples give a spectrum of two lines.
    const Outcome two = run({"--sampling-freq", "3", "--use", "1", "--graph-end", "0.5", "--spectrum-csv", "two.csv"});
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(spectrum_lines(read_file(folder_.path() / "two.csv")).size(), 2u);
}

TEST_F(WavegenTest, SpectrumOptionsAreListedAndTheirNamesChecked) {
    const Outcome help = run({"--help"});
    EXPECT_NE(help.out.find("--spectrum-csv PATH"), std::string::npos);
#if defined(WAVE_HAVE_PNG)
    EXPECT_NE(help.out.find("--spectrum-png PATH"), std::string::npos);
#endif
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The cases for --spectrum-png stand outside the condition for pictures, although the help
    // text above is checked for that option only with them: its names must be judged in a build
    // without charts as well.
    const Case cases[] = {
        {{"--use", "1", "--spectrum-csv", ""}, "wavegen: --spectrum-csv のファイル名が空です。\n"},
        {{"--use", "1", "--spectrum-png", ""}, "wavegen: --spectrum-png のファイル名が空です。\n"},
        {{"--use", "1", "--spectrum-png", "spectrum.jpg"},
         "wavegen: --spectrum-png のファイル名「spectrum.jpg」は .png、.svg、.pdf のどれでも終わっていません。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    }
    EXPECT_TRUE(folder_entries(folder_.path()).empty());
}

#if defined(WAVE_HAVE_PNG)
TEST_F(WavegenTest, SpectrumPngIsTheWindowsSpectrumView) {
    const Outcome result = run({"--use", "1,2,3", "--spectrum-png", "spectrum.png", "--png", "chart.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const QImage image(QString::fromStdString((folder_.path() / "spectrum.png").string()));
    ASSERT_EQ(image.size(), QSize(1000, 700));
    int blue = 0;
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Blue stands for the spectrum's curve and red for the marks on its peaks. The limits
            // are apart enough that no pixel counts as both.
            blue += qBlue(pixel) > 200 && qRed(pixel) < 120 && qGreen(pixel) < 120;
            red += qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
        }
    }
    EXPECT_GT(blue, 300);
    EXPECT_GT(red, 10) << "no peak marked";
    // Both pictures come from one run and have the same size, so this shows that the time chart
    // was not written under the spectrum's name.
    EXPECT_NE(read_file(folder_.path() / "spectrum.png"), read_file(folder_.path() / "chart.png"));

    const Outcome svg = run({"--use", "1", "--spectrum-png", "spectrum.svg"});
    ASSERT_EQ(svg.status, 0) << svg.err;
    // An SVG keeps the title as text, so its wording and the default window of 0.000 to 1.000
    // seconds can be read from the file, which a PNG would not allow.
    EXPECT_NE(read_file(folder_.path() / "spectrum.svg").find("振幅スペクトル (表示範囲: 0.000～1.000秒)"),
              std::string::npos);
}
#endif
#endif

TEST_F(WavegenTest, ChartFormatComesFromTheNameAlone) {
    // The ending is the very last one: chart.png.txt is refused although .png occurs in it. "." is
    // a folder and has no ending, and gets the same answer.
    for (const char* name : {"chart", "chart.jpg", "chart.png.txt", "."}) {
        SCOPED_TRACE(name);
        const Outcome result = run({"--use", "1", "--png", name});
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("は .png、.svg、.pdf のどれでも終わっていません。"), std::string::npos) << result.err;
    }
    EXPECT_TRUE(folder_entries(folder_.path()).empty());
}

TEST_F(WavegenTest, OutputsAreTheSameBytesForAnyNumberOfThreads) {
    // Ten rows over several streamed blocks, the count forced beyond this
    // machine's cores.
    const std::vector<std::string> form{"--sampling-freq", "70001", "--use", "all", "--phase", "3=33.3"};
    struct Output {
        const char* name;
        std::vector<std::string> arguments;
        const char* file;  // nullptr: standard output
    };
    const Output outputs[] = {
        {"CSV", {"--csv", "out.csv"}, "out.csv"},
        {"CSV from memory, with the chart", {"--csv", "memory.csv", "--png", "chart.png"}, "memory.csv"},
        {"WAV, 24 bits, dithered", {"--wav", "out.wav", "--wav-format", "pcm24", "--dither", "tpdf"}, "out.wav"},
        {"WAV, each row", {"--wav", "rows.wav", "--wav-channels", "components"}, "rows.wav"},
        {"summary", {}, nullptr},
    };
    // "1" comes first because the bytes of the first count become the reference for the rest. The
    // table's separator row below has one column for the output's name and one for each of these
    // six, so it has to grow along with this list.
    const char* const counts[] = {"1", "2", "3", "4", "8", "16"};
    std::string table = "\n| output |";
    for (const char* threads : counts) table += std::string(" ") + threads + " |";
    table += "\n|---|---|---|---|---|---|---|\n";
    for (const Output& output : outputs) {
#if !defined(WAVE_HAVE_PNG)
        // The chart case is recognized by the word "chart" in its name, so renaming it would make
        // a build without pictures run it.
        if (std::string(output.name).find("chart") != std::string::npos) continue;
#endif
        SCOPED_TRACE(output.name);
        table += std::string("| ") + output.name + " |";
        std::string first;
        for (const char* threads : counts) {
            SCOPED_TRACE(threads);
            std::vector<std::string> arguments = form;
            arguments.insert(arguments.end(), output.arguments.begin(), output.arguments.end());
            arguments.insert(arguments.end(), {"--threads", threads});
            const Outcome result = run(arguments);
            ASSERT_EQ(result.status, 0) << result.err;
            const std::string bytes = output.file ? read_file(folder_.path() / output.file) : result.out;
            ASSERT_FALSE(bytes.empty());
            // Exactly large enough: a space, 16 hex digits, a space and a bar make 19 characters,
            // and the terminating NUL is the twentieth.
            char shown[20];
            std::snprintf(shown, sizeof shown, " %016llx |",
                          static_cast<unsigned long long>(test_support::digest(bytes)));
            table += shown;
            if (first.empty()) {
                first = bytes;
            } else {
                // Compares the whole contents; the digest serves just the printed table.
                // EXPECT_TRUE keeps a failure from printing two files of this size, as EXPECT_EQ
                // would.
                EXPECT_TRUE(bytes == first) << "differs from the bytes of one thread";
            }
        }
        table += "\n";
    }
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace wave
