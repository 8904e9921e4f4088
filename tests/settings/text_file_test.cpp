// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/temp_folder.h"

#if defined(__unix__)
#include <sys/stat.h>
#endif

namespace wave {
namespace {

using namespace std::string_literals;
using test_support::TempFolder;

// Checks the UTF-8 validator, the line-break normaliser and the bounded file reader against inputs
// whose answers are known. The first two are pure string functions driven by tables of cases. The
// reader's tests build real entries in a temporary folder and compare the returned status, bytes
// and, for an oversized file, the size. A refusal must be told by its status, since the bytes are
// empty both then and for an empty file.
TEST(Utf8Validation, AcceptsWellFormedAndRejectsEveryKindOfMalformedSequence) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // Several rows pair the two sides of a limit: ED 9F BF passes while ED A0 80 fails, and F4 8F
    // BF BF passes while F4 90 80 80 fails. The s suffix on the NUL row keeps all three bytes; a
    // plain literal would end at the NUL and test only "a".
    const Case cases[] = {
        {"empty", "", true},
        {"ascii with NUL", "a\0b"s, true},
        {"two bytes U+00E9", "\xC3\xA9", true},
        {"three bytes U+20AC", "\xE2\x82\xAC", true},
        {"byte-order mark", "\xEF\xBB\xBF", true},
        {"last before surrogates U+D7FF", "\xED\x9F\xBF", true},
        {"first after surrogates U+E000", "\xEE\x80\x80", true},
        {"four bytes U+1D11E", "\xF0\x9D\x84\x9E", true},
        {"highest U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"japanese", "株式会社テスト", true},
        {"stray continuation", "a\x80", false},
        {"overlong NUL C0 80", "\xC0\x80", false},
        {"overlong C1", "\xC1\xBF", false},
        {"overlong three bytes", "\xE0\x9F\xBF", false},
        {"surrogate U+D800", "\xED\xA0\x80", false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead F5", "\xF5\x80\x80\x80", false},
        {"byte FF", "\xFF", false},
        {"truncated two bytes at end", "ok\xC3", false},
        {"truncated three bytes at end", "\xE2\x82", false},
        {"truncated four bytes at end", "\xF0\x9D\x84", false},
        {"ascii where continuation expected", "\xE2\x28\xA1", false},
        {"lead where continuation expected", "\xE2\x82\xE2\x82\xAC", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
    }
}

TEST(LineBreaks, CrLfAndLoneCrBecomeLfAndNothingElseChanges) {
    struct Case {
        std::string in;
        std::string out;
    };
    // CR LF must be taken as one break before a lone CR is considered. So "\r\r\n\n" gives three
    // breaks: the lone CR, the CR LF pair, then the LF.
    const Case cases[] = {
        {"", ""},
        {"a\nb\n", "a\nb\n"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r", "a\nb\n"},
        {"\r\r\n\n", "\n\n\n"},
        {"\n\r", "\n\n"},
        {"end\r", "end\n"},
        {"\xEF\xBB\xBFtab\there\0x"s, "\xEF\xBB\xBFtab\there\0x"s},
    };
    for (const Case& c : cases) {
        // PrintToString escapes control characters, so a failure shows which CR and LF were in the
        // input.
        EXPECT_EQ(normalise_line_breaks(c.in), c.out) << ::testing::PrintToString(c.in);
    }
}

TEST(ReadWholeFile, ReturnsEveryByteUnchanged) {
    const TempFolder folder;
    std::string bytes;
    // Longer than one read buffer, with every byte value, NUL and CR included.
    for (int i = 0; i < 200'000; ++i) {
        bytes += static_cast<char>(i % 256);
    }
    // The bound equals the file's size, so a full-length read must still count as ok.
    const FileContents read = read_whole_file(folder.write("data.bin", bytes), bytes.size());
    EXPECT_EQ(read.status, FileReadStatus::ok);
    EXPECT_EQ(read.bytes, bytes);

    const FileContents empty = read_whole_file(folder.write("empty.txt", ""), 0);
    EXPECT_EQ(empty.status, FileReadStatus::ok);
    EXPECT_EQ(empty.bytes, "");
}

TEST(ReadWholeFile, TellsMissingFilesAndFoldersApart) {
    const TempFolder folder;
    EXPECT_EQ(read_whole_file(folder.path() / "absent.txt", 100).status, FileReadStatus::not_found);
    // A missing parent folder reads the same as a missing file.
    EXPECT_EQ(read_whole_file(folder.path() / "absent" / "inner.txt", 100).status, FileReadStatus::not_found);

    // The folder bears a text file's name, so the extension cannot decide the answer.
    std::filesystem::create_directory(folder.path() / "named.txt");
    const FileContents read = read_whole_file(folder.path() / "named.txt", 100);
    EXPECT_EQ(read.status, FileReadStatus::folder);
    EXPECT_EQ(read.bytes, "");
}

TEST(ReadWholeFile, HoldsNoMoreThanTheBound) {
    const TempFolder folder;
    const auto file = folder.write("ten.txt", "0123456789");
    const FileContents exact = read_whole_file(file, 10);
    EXPECT_EQ(exact.status, FileReadStatus::ok);
    EXPECT_EQ(exact.bytes, "0123456789");

    // One byte over the bound yields no partial content, yet size still reports the whole 10
    // bytes.
    const FileContents over = read_whole_file(file, 9);
    EXPECT_EQ(over.status, FileReadStatus::too_large);
    EXPECT_EQ(over.bytes, "");
    EXPECT_EQ(over.size, 10u);
}

#if defined(__unix__)
TEST(ReadWholeFile, NeverOpensPipesOrDevices) {
    // A pipe without a writer would block the reader for good, and a device
    // like /dev/zero never ends; both are refused before they are opened.
    const TempFolder folder;
    const auto pipe = folder.path() / "pipe";
    // Asserted because without the pipe the loop would meet a missing path instead.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto zero_link = folder.path() / "zero";
    std::filesystem::create_symlink("/dev/zero", zero_link);
    // The link must be judged by its target. /dev/null would read as an empty file, so only the
    // status reveals a wrong answer there.
    for (const auto& path : {pipe, zero_link, std::filesystem::path("/dev/null")}) {
        const FileContents read = read_whole_file(path, 1024);
        EXPECT_EQ(read.status, FileReadStatus::not_a_file) << path;
        EXPECT_EQ(read.bytes, "");
    }
}
#endif

}  // namespace
}  // namespace wave
