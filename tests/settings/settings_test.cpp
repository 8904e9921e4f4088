// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/ini_reader.h"
#include "tests/support/temp_folder.h"
#include "wave_version.h"

#if defined(__unix__)
#include <sys/stat.h>
#endif

namespace wave {

// Checks the settings functions against real files in temporary folders: the identity from
// setting.ini, the about text, the folder in which both are looked for, and the copies shipped
// with the program. A test writes a file, hands its path over directly or by way of
// get_resource_path, and compares what comes back. Failures arrive as ordinary results, fallbacks
// for the identity and a Japanese message with the full path for the about text, so the tests
// compare values and expect no exceptions. The working directory belongs to the whole process, so
// tests that change it declare a guard first. PrintTo lies in the namespace of AppIdentity because
// GoogleTest looks for it there when a comparison fails.
void PrintTo(const AppIdentity& identity, std::ostream* out) {
    *out << '{' << ::testing::PrintToString(identity.company) << ", " << ::testing::PrintToString(identity.version)
         << ", " << ::testing::PrintToString(identity.app_name) << '}';
}

namespace {

using test_support::TempFolder;
using test_support::utf8_of;
using test_support::WorkingDirectoryGuard;

// The fallbacks are spelled out here instead of being taken from the settings code, so a change to
// them there makes these tests fail.
constexpr const char* fallback_company = "KELDORAN";
constexpr const char* fallback_version = "V1.00";
constexpr const char* fallback_app_name = "Quillane";
// The whole identity at once, for files from which nothing can be used.
const AppIdentity fallbacks{fallback_company, fallback_version, fallback_app_name};

// ---------------------------------------------------------------------------
// setting.ini: what each text gives, faults included.

struct IdentityCase {
    // This becomes part of the GoogleTest name, so it must be unique and consist of letters,
    // digits and underscores. The tables further down put their names into messages only and may
    // use blanks.
    const char* name;
    // An empty string is a different case: the file is then written, with no bytes in it.
    std::optional<std::string> file;  // nullopt: there is no setting.ini
    AppIdentity expected;
};

// The expected values stand in the order company, version, app_name. A key that is present but
// empty counts as given, so `company =` yields an empty text; a fallback steps in when the key is
// missing or its value cannot be expanded. In the case of the unclosed header, `[Application` has
// no separator and is skipped as a faulty line, so the company after it lands in `[Other]` and is
// not seen.
const IdentityCase identity_cases[] = {
    // Ordinary reading.
    {"no_file", std::nullopt, {fallback_company, fallback_version, fallback_app_name}},
    {"empty_file", "", {fallback_company, fallback_version, fallback_app_name}},
    {"all_three", "[Application]\ncompany = ACME\nversion = 3.1\napp_name = Wave\n", {"ACME", "3.1", "Wave"}},
    {"only_version", "[Application]\nversion = 2.0\n", {fallback_company, "2.0", fallback_app_name}},
    {"key_case_ignored", "[Application]\nCompany = X\nVERSION = 2\nApp_Name = N\n", {"X", "2", "N"}},
    {"section_case_matters", "[application]\ncompany = X\n", {fallback_company, fallback_version, fallback_app_name}},
    {"section_name_not_trimmed",
     "[ Application ]\ncompany = X\n",
     {fallback_company, fallback_version, fallback_app_name}},
    {"empty_values", "[Application]\ncompany =\nversion =   \n", {"", "", fallback_app_name}},
    {"comment_marks_and_quotes_in_value",
     "[Application]\ncompany = A ; B\nversion = 1 # 2\napp_name = \"Q\"\n",
     {"A ; B", "1 # 2", "\"Q\""}},
    {"blanks_around_key_and_value", "[Application]\n  company\t=\t X  \n", {"X", fallback_version, fallback_app_name}},
    {"colon_separator", "[Application]\ncompany: X\nversion : 2\n", {"X", "2", fallback_app_name}},
    {"first_separator_wins", "[Application]\ncompany: a=b\nversion = x:y\n", {"a=b", "x:y", fallback_app_name}},
    {"comments",
     "# top\n; top\n[Application]\n# company = no\n  ; version = no\ncompany = X\n",
     {"X", fallback_version, fallback_app_name}},
    {"crlf", "[Application]\r\ncompany = X\r\nversion = 2\r\n", {"X", "2", fallback_app_name}},
    {"lone_cr", "[Application]\rcompany = X\rversion = 2\r", {"X", "2", fallback_app_name}},
    {"bom_skipped", "\xEF\xBB\xBF[Application]\ncompany = X\n", {"X", fallback_version, fallback_app_name}},
    {"non_ascii_values",
     "[Application]\ncompany = 株式会社テスト\napp_name = 波形ツール\n",
     {"株式会社テスト", fallback_version, "波形ツール"}},
    {"non_ascii_key_referenced",
     "[Application]\n会社 = 株式会社\ncompany = %(会社)s\n",
     {"株式会社", fallback_version, fallback_app_name}},
    {"other_sections_ignored",
     "[Other]\ncompany = no\n[Application]\nversion = 2\n",
     {fallback_company, "2", fallback_app_name}},

    // DEFAULT.
    {"default_without_application",
     "[DEFAULT]\ncompany = X\n",
     {fallback_company, fallback_version, fallback_app_name}},
    {"default_fills_application",
     "[DEFAULT]\ncompany = X\nversion = 9\n[Application]\nversion = 2\n",
     {"X", "2", fallback_app_name}},
    {"default_after_application",
     "[Application]\n[DEFAULT]\ncompany = X\n",
     {"X", fallback_version, fallback_app_name}},

    // Continuation lines.
    {"deeper_line_continues_value",
     "[Application]\ncompany = X\n    version = 9\n",
     {"X\nversion = 9", fallback_version, fallback_app_name}},
    {"blank_line_inside_value",
     "[Application]\ncompany = A\n  B\n\n  C\n\n\nversion = 2\n",
     {"A\nB\n\nC", "2", fallback_app_name}},
    {"continuation_with_crlf",
     "[Application]\r\ncompany = A\r\n  B\r\n",
     {"A\nB", fallback_version, fallback_app_name}},

    // Interpolation.
    {"percent_escape", "[Application]\ncompany = 100%% pure\n", {"100% pure", fallback_version, fallback_app_name}},
    {"reference",
     "[Application]\nbase = Wave\napp_name = %(base)s Studio\n",
     {fallback_company, fallback_version, "Wave Studio"}},
    {"reference_name_case_ignored",
     "[Application]\nBase = W\napp_name = %(BASE)s\n",
     {fallback_company, fallback_version, "W"}},
    {"reference_from_default",
     "[DEFAULT]\nmaker = ACME\n[Application]\ncompany = %(maker)s Co\n",
     {"ACME Co", fallback_version, fallback_app_name}},
    {"default_value_uses_application_key",
     "[DEFAULT]\ncompany = %(short)s Inc\n[Application]\nshort = AC\n",
     {"AC Inc", fallback_version, fallback_app_name}},
    {"nested_references",
     "[Application]\na = 1\nb = %(a)s.%(a)s\nversion = V%(b)s\n",
     {fallback_company, "V1.1", fallback_app_name}},

    // Faults. The file as a whole is lost only when it is not UTF-8; a faulty
    // line is skipped together with its continuation lines; duplicates keep
    // the last; a faulty expansion loses only the values that need it.
    {"invalid_utf8_loses_all",
     "[Application]\ncompany = X\xFF\nversion = 2\napp_name = N\n",
     {fallback_company, fallback_version, fallback_app_name}},
    {"invalid_utf8_in_comment_loses_all",
     "# \xC3\n[Application]\nversion = 2\n",
     {fallback_company, fallback_version, fallback_app_name}},
    {"entry_before_any_section",
     "company = X\n[Application]\nversion = 2\n",
     {fallback_company, "2", fallback_app_name}},
    {"line_without_separator", "[Application]\ncompany X\nversion = 2\n", {fallback_company, "2", fallback_app_name}},
    {"faulty_line_takes_its_continuation",
     "[Application]\ncompany X\n  version = 9\n",
     {fallback_company, fallback_version, fallback_app_name}},
    {"unclosed_section_header",
     "[Other]\n[Application\ncompany = X\n",
     {fallback_company, fallback_version, fallback_app_name}},
    {"empty_key", "[Application]\n= X\n: Y\nversion = 2\n", {fallback_company, "2", fallback_app_name}},
    {"key_twice_keeps_last", "[Application]\ncompany = A\nCOMPANY = B\n", {"B", fallback_version, fallback_app_name}},
    {"section_twice_merges",
     "[Application]\ncompany = A\nversion = 1\n[Application]\ncompany = B\napp_name = N\n",
     {"B", "1", "N"}},
    {"lone_percent", "[Application]\ncompany = 100% pure\nversion = 2\n", {fallback_company, "2", fallback_app_name}},
    {"bad_reference_syntax",
     "[Application]\ncompany = %(version\napp_name = %(version)d\n",
     {fallback_company, fallback_version, fallback_app_name}},
    {"unknown_reference",
     "[Application]\ncompany = %(nobody)s\nversion = 2\n",
     {fallback_company, "2", fallback_app_name}},
    {"reference_to_faulty_value",
     "[Application]\na = 50%\ncompany = %(a)s\nversion = 2\n",
     {fallback_company, "2", fallback_app_name}},
    {"faulty_default_value",
     "[DEFAULT]\ncompany = 50%\n[Application]\nversion = 2\n",
     {fallback_company, "2", fallback_app_name}},
    {"references_in_circle",
     "[Application]\ncompany = %(version)s\nversion = %(company)s\napp_name = N\n",
     {fallback_company, fallback_version, "N"}},
    {"self_reference",
     "[Application]\ncompany = %(company)s\nversion = 2\n",
     {fallback_company, "2", fallback_app_name}},
};

// The class adds nothing of its own; it only ties the table's cases to the test below.
class ReadAppIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(ReadAppIdentity, GivesTheExpectedIdentity) {
    // Every case runs in a new folder, so the file of one case cannot be found by another that
    // expects none.
    const TempFolder folder;
    const IdentityCase& c = GetParam();
    // Without a text nothing is written, and the path passed below then names a file that does not
    // exist.
    if (c.file) {
        folder.write("setting.ini", *c.file);
    }
    EXPECT_EQ(read_app_identity(folder.path() / "setting.ini"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(IniTexts, ReadAppIdentity, ::testing::ValuesIn(identity_cases),
                         [](const ::testing::TestParamInfo<IdentityCase>& info) {
                             // Without this function GoogleTest would number the cases, and a
                             // failure would not say which text it belongs to.
                             return std::string(info.param.name);
                         });

TEST(ReadAppIdentityFile, UnreadableFilesGiveTheFallbacks) {
    const TempFolder folder;
    // The folder is still empty here, so this is the missing file; the next step puts a directory
    // at the very same path.
    EXPECT_EQ(read_app_identity(folder.path() / "setting.ini"), fallbacks);

    std::filesystem::create_directory(folder.path() / "setting.ini");
    EXPECT_EQ(read_app_identity(folder.path() / "setting.ini"), fallbacks);

    // E3 81 are the first two bytes of a character of three, and the line break stands where the
    // third should be. The company line has the right form otherwise, so the encoding alone causes
    // the fallback.
    folder.write("broken.ini", "[Application]\ncompany = \xE3\x81\n");
    EXPECT_EQ(read_app_identity(folder.path() / "broken.ini"), fallbacks);
}

TEST(ReadAppIdentityFile, ReferencesThatTakeTooMuchWorkGiveTheFallbacks) {
    // 2.7 MB: references to a key of 27,000 characters, 99 to a level and
    // 990 levels to a value, within every bound of depth, size and count;
    // the window once took ten seconds to start on it. The company is read
    // before the budget is spent, the rest after.
    const TempFolder folder;
    // The name is long because each reference to it costs its full length: `version` leads to 990
    // x 99 = 98,010 of them, about 2.6 billion characters.
    const std::string name(27'000, 'L');
    std::string text = "[Application]\ncompany = ACME\n" + name + " =\nx =";
    for (int i = 0; i < 99; ++i) text += " %(" + name + ")s";
    text += "\nversion =";
    // Each of these takes only six bytes of the file but calls for all 99 references in `x`, so
    // the work multiplies while the file hardly grows.
    for (int i = 0; i < 990; ++i) text += " %(x)s";
    text += "\napp_name = N\n";
    // The text comes to about 2.7 million bytes. It has to stay below 4 MiB as well, or the file
    // would be refused for its size and the company would be lost too.
    ASSERT_GT(text.size(), 2'700'000u);
    // The result depends on the order in which the three values are read. `app_name = N` is a
    // sound entry, yet it falls back, because `version` has used up the budget that both share.
    EXPECT_EQ(read_app_identity(folder.write("setting.ini", text)),
              (AppIdentity{"ACME", fallback_version, fallback_app_name}));
}

TEST(ReadAppIdentityFile, FilesTooLargeToBeSettingsGiveTheFallbacks) {
    // 100 million blank lines once took memory without bound; beyond 4 MiB a
    // file is not read at all, and below it lines cost no more than their bytes.
    const TempFolder folder;
    // These two lines take 28 bytes, which count towards the size of both files below.
    const std::string entries = "[Application]\ncompany = Big\n";
    // 28 bytes more than 4 MiB. The company stands at the very start, so the fallback shows that
    // the beginning of an oversized file is not used either.
    const auto big = folder.write("big.ini", entries + std::string(4 * 1024 * 1024, '\n'));
    EXPECT_EQ(read_app_identity(big), fallbacks);
    // 28 - 64 leaves this file 36 bytes below 4 MiB, close enough to catch a limit that has been
    // set lower.
    const auto large_but_fine = folder.write("fine.ini", entries + std::string(4 * 1024 * 1024 - 64, '\n'));
    EXPECT_EQ(read_app_identity(large_but_fine).company, "Big");
}

#if defined(__unix__)
TEST(ReadAppIdentityFile, PipesAndDevicesGiveTheFallbacks) {
    const TempFolder folder;
    const auto pipe = folder.path() / "setting.ini";
    // Nobody opens the other end, so an ordinary blocking open for reading would wait here for
    // good. ASSERT is used because without the pipe the next check would only repeat the case of
    // the missing file.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(read_app_identity(pipe), fallbacks);
    const auto zero_link = folder.path() / "zero.ini";
    // The device never runs out of bytes, and its name is hidden behind a link, so the kind of
    // file has to be judged at the link's target.
    std::filesystem::create_symlink("/dev/zero", zero_link);
    EXPECT_EQ(read_app_identity(zero_link), fallbacks);
}
#endif

TEST(ReadAppIdentityFile, ReadsTheFileAnewEachTime) {
    const TempFolder folder;
    const auto file = folder.write("setting.ini", "[Application]\ncompany = A\n");
    EXPECT_EQ(read_app_identity(file).company, "A");
    // The path stays the same and only the content changes, so a result remembered by path would
    // still say A.
    folder.write("setting.ini", "[Application]\ncompany = B\n");
    EXPECT_EQ(read_app_identity(file).company, "B");
    std::filesystem::remove(file);
    // Once the file is gone the fallback returns, not the last company that was read.
    EXPECT_EQ(read_app_identity(file).company, fallback_company);
}

// ---------------------------------------------------------------------------
// get_resource_path

TEST(GetResourcePath, FollowsTheWorkingDirectoryAtEachCall) {
    const TempFolder first;
    const TempFolder second;
    first.write("setting.ini", "[Application]\ncompany = first\n");
    second.write("setting.ini", "[Application]\ncompany = second\n");
    // The guard is declared after both folders and so destroyed before them: the process has left
    // a folder by the time it is removed.
    const WorkingDirectoryGuard restore;

    std::filesystem::current_path(first.path());
    const std::filesystem::path in_first = get_resource_path("setting.ini");
    EXPECT_TRUE(in_first.is_absolute());
    EXPECT_EQ(in_first.filename(), "setting.ini");
    // equivalent() asks whether both paths lead to the same folder. Comparing the texts could fail
    // where the temporary folder is reached through a link and the working directory is given
    // without it.
    EXPECT_TRUE(std::filesystem::equivalent(in_first.parent_path(), first.path()));
    EXPECT_EQ(read_app_identity(in_first).company, "first");

    std::filesystem::current_path(second.path());
    // The same name is asked for again after the change; a folder remembered from the first call
    // would lead back to `first`.
    const std::filesystem::path in_second = get_resource_path("setting.ini");
    EXPECT_TRUE(in_second.is_absolute());
    EXPECT_TRUE(std::filesystem::equivalent(in_second.parent_path(), second.path()));
    EXPECT_EQ(read_app_identity(get_resource_path("setting.ini")).company, "second");
}

// The data folder counts where it holds a shipped file: share/quillane
// beside an installed program's bin folder on Linux, the program's own folder
// on Windows; a program merely built reads the working directory.
TEST(DataFolder, CountsWhereItHoldsAShippedFile) {
    struct Case {
        const char* name;
        std::vector<const char*> shipped;
        bool is_data_folder;
    };
    const Case cases[] = {
        {"an empty folder", {}, false},
        {"setting.ini alone", {"setting.ini"}, true},
        {"about.txt alone", {"about.txt"}, true},
        {"both", {"setting.ini", "about.txt"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder root;
        // data_folder_of takes the folder in which the program lies, not the path of the program
        // itself.
        const std::filesystem::path program = root.path() / "bin";
#if defined(_WIN32)
        const std::filesystem::path data = program;
#else
        // The data folder is found from bin by going one level up and then down into share.
        const std::filesystem::path data = root.path() / "share" / "quillane";
#endif
        std::filesystem::create_directories(program);
        // Both folders exist even in the case without files, so the missing result there is due to
        // the missing files and not to a missing folder. Where the two are the same folder, this
        // second call changes nothing.
        std::filesystem::create_directories(data);
        // The stream is a temporary, so each file is closed before the search begins. about.txt
        // gets the same INI line as setting.ini: its presence counts, not its content.
        for (const char* name : c.shipped) std::ofstream(data / name) << "[Application]\n";
        const std::optional<std::filesystem::path> found = data_folder_of(program);
        // ASSERT ends the test at a mismatch, and the check below then runs only for the cases in
        // which a folder was due.
        ASSERT_EQ(found.has_value(), c.is_data_folder);
        if (found) {
            // The folder may be spelled differently, for instance with a step up in the middle, so
            // it is compared as a place and not as text.
            EXPECT_TRUE(std::filesystem::equivalent(*found, data));
        }
    }
}

TEST(GetResourcePath, KeepsNestedNames) {
    const TempFolder folder;
    std::filesystem::create_directory(folder.path() / "sub");
    folder.write(std::filesystem::path("sub") / "about.txt", "nested");
    const WorkingDirectoryGuard restore;
    std::filesystem::current_path(folder.path());
    // The text can only come from the file in `sub`, as there is no about.txt in the working
    // directory itself; dropping the folder part would give the message for a missing file.
    EXPECT_EQ(read_about_text(get_resource_path(std::filesystem::path("sub") / "about.txt")), "nested");
}

// ---------------------------------------------------------------------------
// about.txt

const std::string not_found_text = "about.txtファイルが見つかりません。\nパス: ";
// The reason follows directly, then a line break and the path. The message for a missing file
// needs no reason, so its constant already contains the label in front of the path.
const std::string read_error_text = "about.txtファイルの読み込みエラー: ";

TEST(ReadAboutText, NormalisesLineBreaksAndKeepsEverythingElse) {
    struct Case {
        const char* name;
        std::string file;
        std::string text;
    };
    // CRLF has to be taken as one break before a lone CR is looked at. In the mixed case the four
    // breaks CRLF, CR, LF and CRLF become four line feeds; replacing each CR by itself would give
    // six. Unlike the reader of setting.ini, this one keeps a byte order mark.
    const Case cases[] = {
        {"lf", "一行目\n二行目\n", "一行目\n二行目\n"},
        {"crlf", "一行目\r\n二行目\r\n", "一行目\n二行目\n"},
        {"lone cr", "一行目\r二行目\r", "一行目\n二行目\n"},
        {"mixed", "a\r\n\rb\n\r\n", "a\n\nb\n\n"},
        {"bom kept", "\xEF\xBB\xBFtext", "\xEF\xBB\xBFtext"},
        {"blanks and tabs kept", "  a\t \n\n", "  a\t \n\n"},
        {"empty", "", ""},
    };
    const TempFolder folder;
    for (const Case& c : cases) {
        // write() puts each case into the same about.txt, so the next text replaces the one
        // before.
        EXPECT_EQ(read_about_text(folder.write("about.txt", c.file)), c.text) << c.name;
    }
}

TEST(ReadAboutText, MissingFileNamesTheFullPath) {
    const TempFolder folder;
    const std::filesystem::path file = folder.path() / "about.txt";
    EXPECT_EQ(read_about_text(file), not_found_text + utf8_of(file));

    // The u8 prefix makes the path from UTF-8 on every platform; a plain literal would be read in
    // the system's own encoding on Windows. Here the folder is missing too, and the message is
    // still the one for a missing file.
    const std::filesystem::path non_ascii = folder.path() / u8"データ" / "about.txt";
    EXPECT_EQ(read_about_text(non_ascii), not_found_text + utf8_of(non_ascii));
}

TEST(Resources, AreReadFromAWorkingFolderWithAJapaneseName) {
    // Started in 「波形データ」, the program finds both files there and names
    // the folder in its messages as the characters it is.
    const TempFolder temp;
    const std::filesystem::path folder = temp.path() / u8"波形データ";
    std::filesystem::create_directory(folder);
    const WorkingDirectoryGuard restore;
    std::filesystem::current_path(folder);
    // The path in the message uses the platform's own separator, so the slash is converted before
    // the expected text is put together.
    const std::string separator = utf8_of(std::filesystem::path("/").make_preferred());
    // This comes before the files are written, because only the message for a missing file shows
    // the folder's name.
    EXPECT_EQ(read_about_text(get_resource_path("about.txt")),
              not_found_text + utf8_of(temp.path()) + separator + "波形データ" + separator + "about.txt");

    // Binary mode writes the bytes as they stand; in text mode Windows would turn each line feed
    // into CRLF.
    std::ofstream(folder / "setting.ini", std::ios::binary) << "[Application]\ncompany = 株式会社テスト\n"
                                                               "version = V2.00\napp_name = 波形ツール\n";
    // In text mode on Windows this ending would become CR CR LF, which would then be read as two
    // line breaks.
    std::ofstream(folder / "about.txt", std::ios::binary) << "波形ツールについて\r\n";
    EXPECT_EQ(read_app_identity(get_resource_path("setting.ini")),
              (AppIdentity{"株式会社テスト", "V2.00", "波形ツール"}));
    EXPECT_EQ(read_about_text(get_resource_path("about.txt")), "波形ツールについて\n");
}

TEST(ReadAboutText, RelativePathIsShownInFull) {
    const TempFolder folder;
    const WorkingDirectoryGuard restore;
    std::filesystem::current_path(folder.path());
    // The expected path starts from the working directory as the system gives it, which may be
    // spelled differently from the path of the temporary folder.
    const std::string expected_path = utf8_of(std::filesystem::current_path() / "about.txt");
    EXPECT_EQ(read_about_text("about.txt"), not_found_text + expected_path);
}

TEST(ReadAboutText, UnreadableFileGivesTheReadErrorWithTheFullPath) {
    const TempFolder folder;
    // The first line is valid, and E6 AD are two bytes of a character of three that is cut off by
    // the end of the file. None of the valid part is returned, only the message.
    const auto invalid = folder.write("about.txt", "正しい\n\xE6\xAD");
    EXPECT_EQ(read_about_text(invalid), read_error_text + "UTF-8として読み込めません。\nパス: " + utf8_of(invalid));

    // about.txt is itself a directory here. It has a reason of its own in the message, separate
    // from the one for pipes and devices.
    const std::filesystem::path as_folder = folder.path() / "sub" / "about.txt";
    std::filesystem::create_directories(as_folder);
    EXPECT_EQ(read_about_text(as_folder), read_error_text + "フォルダーです。\nパス: " + utf8_of(as_folder));
}

TEST(ReadAboutText, OversizedFileNamesItsSize) {
    const TempFolder folder;
    // 9 x 1,048,576 = 9,437,184 bytes, one MiB above the limit of 8,388,608. The message gives
    // both numbers with their digits in groups of three, and the limit is twice that of
    // setting.ini.
    const auto file = folder.write("about.txt", std::string(9 * 1024 * 1024, 'a'));
    EXPECT_EQ(read_about_text(file), read_error_text +
                                         "ファイルが大きすぎます (9,437,184 バイト、上限 8,388,608 バイト)。"
                                         "\nパス: " +
                                         utf8_of(file));
}

#if defined(__unix__)
TEST(ReadAboutText, PipesAndDevicesAreNotRead) {
    const TempFolder folder;
    const auto pipe = folder.path() / "about.txt";
    // As the pipe has no writer, a reader that opened it in the ordinary way would hang the whole
    // test run instead of failing.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(read_about_text(pipe), read_error_text + "通常のファイルではありません。\nパス: " + utf8_of(pipe));
    const auto zero_link = folder.path() / "zero.txt";
    // Reading this to its end is impossible, and the message has to name the link that was asked
    // for, not the device behind it.
    std::filesystem::create_symlink("/dev/zero", zero_link);
    EXPECT_EQ(read_about_text(zero_link),
              read_error_text + "通常のファイルではありません。\nパス: " + utf8_of(zero_link));
}
#endif

#if defined(__linux__)
TEST(ReadAboutText, RemovedWorkingFolderIsStillNamedInFull) {
    // Windows keeps a working folder from being removed; Linux lets it go
    // and still knows the path it had.
    const WorkingDirectoryGuard restore;
    std::filesystem::path gone;
    {
        const TempFolder folder;
        // The path is resolved while the folder still exists, since canonical() fails for one that
        // is gone.
        gone = std::filesystem::canonical(folder.path());
        // The inner block ends right after this, which removes the folder while the process still
        // stands in it. The guard lives outside the block, so it can lead back out at the end of
        // the test.
        std::filesystem::current_path(folder.path());
    }
    // If the folder were still there, the checks below would only repeat the ordinary case of a
    // missing file.
    ASSERT_FALSE(std::filesystem::exists(gone));
    const std::filesystem::path resource = get_resource_path("about.txt");
    EXPECT_EQ(resource, gone / "about.txt");
    EXPECT_EQ(read_about_text(resource), not_found_text + utf8_of(gone / "about.txt"));
    // The relative name takes its own way to a full path inside read_about_text, so it is checked
    // beside the path that was completed beforehand.
    EXPECT_EQ(read_about_text("about.txt"), not_found_text + utf8_of(gone / "about.txt"));
}
#endif

TEST(ReadAboutText, ReadsTheFileAnewEachTime) {
    const TempFolder folder;
    const auto file = folder.write("about.txt", "最初");
    EXPECT_EQ(read_about_text(file), "最初");
    // The second text is shorter and ends in CRLF, so the result shows both that the old text has
    // gone and that the new one was normalised.
    folder.write("about.txt", "次\r\n");
    EXPECT_EQ(read_about_text(file), "次\n");
    std::filesystem::remove(file);
    EXPECT_EQ(read_about_text(file), not_found_text + utf8_of(file));
}

// ---------------------------------------------------------------------------
// The files shipped beside the program.

const std::filesystem::path shipped = WAVE_RESOURCE_DIR;

TEST(ShippedResources, SettingIniNamesTheProductWithoutFaults) {
    const auto file = shipped / "setting.ini";
    EXPECT_EQ(read_app_identity(file), (AppIdentity{"KELDORAN", "V1.00", "Quillane"}));

    // The fallbacks are the same names, so check that they really are read.
    const std::string bytes = [&] {
        // Opened in binary mode so that a CR in the file reaches the check below even on Windows,
        // where text mode would swallow it before a line feed.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const IniDocument ini = IniDocument::parse(bytes);
    EXPECT_TRUE(ini.problems().empty());
    // found() is asked of the parsed document itself, where no fallback can hide a missing key or
    // a value that fails to expand.
    for (const char* key : {"company", "version", "app_name"}) {
        EXPECT_TRUE(ini.value("Application", key).found()) << key;
    }
    // The reader skips a byte order mark and accepts every kind of line end, so neither would show
    // in the values; that is why the raw bytes are examined.
    EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
}

TEST(ShippedResources, VersionIsTheProjectsEverywhere) {
    // The build's version is written once; the shipped file and the README
    // must say the same, or the header and the documentation drift apart.
    std::string version = "V";  // appended, not "V" + ...: GCC 12 warns wrongly about the latter
    // The build's version carries no letter, while the shipped file and the README write a V in
    // front. A new version also means changing the literal V1.00 in the test before this one.
    version += project_version;
    EXPECT_EQ(read_app_identity(shipped / "setting.ini").version, version);
    const std::string readme = test_support::read_file(std::filesystem::path(WAVE_SOURCE_DIR) / "README.md");
    EXPECT_NE(readme.find("Version " + version), std::string::npos) << "the README does not name " << version;
}

TEST(ShippedResources, AboutTextIsPlainUtf8DescribingTheTool) {
    const std::string text = read_about_text(shipped / "about.txt");
    // read_about_text reports a failure as text, so the beginning of the text is what tells a
    // message from the real content.
    EXPECT_FALSE(text.starts_with(not_found_text)) << text;
    EXPECT_FALSE(text.starts_with(read_error_text)) << text;
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));
    EXPECT_NE(text.find("wave_data_YYYYMMDD_HHMMSS.csv"), std::string::npos);

    // The file is read a second time because read_about_text has already turned each CR into a
    // line feed, so a search in its result would find none whatever the file holds.
    std::ifstream in(shipped / "about.txt", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace wave
