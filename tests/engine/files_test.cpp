// SPDX-License-Identifier: GPL-3.0-or-later

// The one writer's rules that the fault table (tests/cli) cannot show from
// outside: names of wide characters at the longest, and the wait for a
// FIFO's reader ended by a stop request.
#include "engine/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace wave {
namespace {

namespace fs = std::filesystem;

class StopAfter final : public Progress {
public:
    explicit StopAfter(int checks) : checks_left_(checks) {}
    void report(std::uint64_t, std::uint64_t) override {}
    bool stop_requested() override { return --checks_left_ < 0; }
    int checks_left() const { return checks_left_; }

private:
    int checks_left_;
};

TEST(OneWriter, LongestNamesOfWideCharactersAreWritten) {
    // 85 characters of three UTF-8 bytes: 255 bytes on Linux, 85 UTF-16
    // units on Windows. The temporary name beside it is cut to fit.
    const test_support::TempFolder folder;
    std::u8string name;
    for (int i = 0; i < 85; ++i) name += u8"波";
    const fs::path target = folder.path() / name;
    ASSERT_EQ(write_output(OutputTarget::file(target), "bytes"), WriteOutcome{Written{}});
    EXPECT_EQ(test_support::read_file(target), "bytes");
    EXPECT_EQ(test_support::folder_entries(folder.path()).size(), 1u);

    // Replacing it goes the same way.
    ASSERT_EQ(write_output(OutputTarget::file(target), "other"), WriteOutcome{Written{}});
    EXPECT_EQ(test_support::read_file(target), "other");
    EXPECT_EQ(test_support::folder_entries(folder.path()).size(), 1u);
}

TEST(OneWriter, SubjectNamesTheTargetAsMessagesDo) {
    EXPECT_EQ(OutputTarget::file(fs::path("folder") / "wave.csv").subject(), "ファイル「wave.csv」");
    EXPECT_EQ(OutputTarget::to_standard_output().subject(), "標準出力");
}

TEST(OneWriter, NamesAreComparedAsTheFileSystemFindsThem) {
    // Names not taken yet: one folder reached two ways, a name in two
    // spellings. Windows finds names without regard to case.
    const test_support::TempFolder folder;
    fs::create_directory(folder.path() / "sub");
    const OutputTarget plain = OutputTarget::file(folder.path() / "wave.csv");
    EXPECT_TRUE(reach_the_same(plain, OutputTarget::file(folder.path() / "sub" / ".." / "wave.csv")));
    EXPECT_FALSE(reach_the_same(plain, OutputTarget::file(folder.path() / "other.csv")));
    EXPECT_FALSE(reach_the_same(plain, OutputTarget::to_standard_output()));
#if defined(_WIN32)
    EXPECT_TRUE(reach_the_same(plain, OutputTarget::file(folder.path() / "WAVE.CSV")));
#endif
    // And once the file is there, by the file itself.
    ASSERT_EQ(write_output(plain, "bytes"), WriteOutcome{Written{}});
    EXPECT_TRUE(reach_the_same(plain, OutputTarget::file(folder.path() / "sub" / ".." / "wave.csv")));
}

#if !defined(_WIN32)
TEST(OneWriter, WaitForAReaderEndsWithTheStopRequest) {
    const test_support::TempFolder folder;
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    StopAfter stop(3);
    EXPECT_EQ(write_output(OutputTarget::file(fifo), "never read", &stop), WriteOutcome{Cancelled{}});
    EXPECT_LT(stop.checks_left(), 0) << "stopped before it was asked to";
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(test_support::folder_entries(folder.path()), std::vector<std::string>{"fifo"});
}
#endif

}  // namespace
}  // namespace wave
