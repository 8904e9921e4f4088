// SPDX-License-Identifier: GPL-3.0-or-later

// wavegen's command line read in the process, on every platform: under wine
// with the option parser's Windows defaults too.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace wave {
namespace {

// The arguments as main gets them, after the program's name.
CommandLine read(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "wavegen");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return read_command_line(static_cast<int>(arguments.size()), argv.data());
}

struct FileNameCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string (*given)(const CommandLine&);  // the name the command line read
    std::string file;
};

void PrintTo(const FileNameCase& c, std::ostream* out) {
    for (const std::string& argument : c.arguments) *out << argument << ' ';
}

class SlashedFileName : public ::testing::TestWithParam<FileNameCase> {};

std::string csv_of(const CommandLine& line) {
    return line.outputs.csv_path;
}

// A path as Git Bash, MSYS2 and wine users type it: --csv, whose name may be
// left out, took "/tmp/x.csv" for a Windows-style option of its own.
INSTANTIATE_TEST_SUITE_P(
    Paths, SlashedFileName,
    ::testing::Values(FileNameCase{"csv_from_the_root", {"--use", "1", "--csv", "/tmp/x.csv"}, csv_of, "/tmp/x.csv"},
                      FileNameCase{"csv_on_a_drive", {"--csv", "C:/x.csv"}, csv_of, "C:/x.csv"},
                      FileNameCase{"csv_after_an_equals_sign", {"--csv=/tmp/x.csv"}, csv_of, "/tmp/x.csv"},
                      FileNameCase{"csv_named_as_its_option", {"--csv", "/csv"}, csv_of, "/csv"},
                      FileNameCase{"wav_on_a_drive",
                                   {"--wav", "C:/x.wav"},
                                   [](const CommandLine& line) { return line.outputs.wav_path; },
                                   "C:/x.wav"},
                      FileNameCase{"preset_from_the_root",
                                   {"--preset", "/tmp/p.ini"},
                                   [](const CommandLine& line) { return line.preset.value_or(""); },
                                   "/tmp/p.ini"}),
    [](const ::testing::TestParamInfo<FileNameCase>& info) { return std::string(info.param.name); });

TEST_P(SlashedFileName, IsTheFilesName) {
    const FileNameCase& c = GetParam();
    try {
        EXPECT_EQ(c.given(read(c.arguments)), c.file);
    } catch (const UsageError& error) {
        FAIL() << "refused: " << error.text;
    }
}

TEST(CommandLine, AWordAfterASlashIsNoOption) {
    // Windows' style would read them as --help and --csv.
    EXPECT_THROW(read({"/help"}), UsageError);
    EXPECT_THROW(read({"/csv", "x.csv"}), UsageError);
    EXPECT_TRUE(read({"--help"}).reply.has_value());
}

// The option parser's refusals, each in the program's own words with the
// option and the value it concerns, whatever the platform's defaults.
struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string text;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    for (const std::string& argument : c.arguments) *out << argument << ' ';
}

class ParserRefusal : public ::testing::TestWithParam<RefusalCase> {};

INSTANTIATE_TEST_SUITE_P(
    Kinds, ParserRefusal,
    ::testing::Values(
        RefusalCase{"unknown_option", {"--use", "1", "--bogus"}, "オプション「--bogus」はありません。"},
        RefusalCase{"unknown_option_with_a_value", {"--bogus=3"}, "オプション「--bogus=3」はありません。"},
        RefusalCase{"unknown_short_option", {"-x"}, "オプション「-x」はありません。"},
        RefusalCase{"word_after_a_slash", {"/csv", "x.csv"}, "引数「/csv」はどのオプションの値でもありません。"},
        RefusalCase{"argument_no_option_took",
                    {"--csv", "x.csv", "extra"},
                    "引数「extra」はどのオプションの値でもありません。"},
        RefusalCase{"negative_number_no_option_took",
                    {"--csv", "x.csv", "-5"},
                    "引数「-5」はどのオプションの値でもありません。"},
        RefusalCase{"option_after_the_end_of_options",
                    {"--sampling-freq", "8000", "--", "--csv", "x.csv"},
                    "引数「--csv」はどのオプションの値でもありません。"},
        RefusalCase{"value_missing_at_the_end", {"--use", "1", "--png"}, "--png の値が指定されていません。"},
        RefusalCase{"value_missing_after_equals", {"--png="}, "--png の値が指定されていません。"},
        RefusalCase{"choice_missing_at_the_end", {"--wav-format"}, "--wav-format の値が指定されていません。"},
        RefusalCase{"option_given_twice", {"--seed", "1", "--seed", "2"}, "--seed は1回しか指定できません。"},
        RefusalCase{"csv_given_twice_without_names", {"--csv", "--csv"}, "--csv は1回しか指定できません。"},
        // The line is read to its end before the values are looked at.
        RefusalCase{"value_missing_after_an_option_given_twice",
                    {"--seed", "1", "--seed", "2", "--png"},
                    "--png の値が指定されていません。"},
        RefusalCase{"word_not_among_the_choices",
                    {"--time-axis", "grid"},
                    "--time-axis の値「grid」は span、rate のどれでもありません。"},
        RefusalCase{"flag_given_a_value",
                    {"--no-sync=maybe"},
                    "--no-sync に値「maybe」は指定できません。値なしで指定してください。"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_P(ParserRefusal, SaysWhatIsWrongInJapanese) {
    const RefusalCase& c = GetParam();
    try {
        read(c.arguments);
        ADD_FAILURE() << "the command line was taken";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.text, c.text);
    }
}

}  // namespace
}  // namespace wave
