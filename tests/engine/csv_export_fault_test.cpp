// SPDX-License-Identifier: GPL-3.0-or-later

// The export under hostile conditions: no permission, a full disk, a size
// limit, names taken by the user's files and links. Each case checks the
// message, that no temporary file is left and that an earlier file is intact.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/csv_export.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;

const std::string failure_prefix = "CSV出力中にエラーが発生しました: ファイル「wave_data_20250102_030405.csv」";

using test_support::folder_entries;
using test_support::read_file;

// Runs `work` in a child process (see tests/support/process.h) and returns
// the text it produced; nothing when the child did not end normally.
std::optional<std::string> in_child(const std::function<std::string()>& work,
                                    const test_support::ProcessOptions& options = {}) {
    const test_support::ProcessResult result = test_support::run_function(work, options);
    if (result.status != 0) return std::nullopt;
    return result.out;
}

class CsvExportFaults : public ::testing::Test {
protected:
    void SetUp() override { result_ = std::get<WaveResult>(compute_waves(start_values_with_first_row())); }

    static WaveParameters start_values_with_first_row() {
        WaveParameters parameters;
        parameters.sine_vars[0] = true;
        return parameters;
    }

    // An earlier export's file under the target name.
    void place_earlier_file(const fs::path& folder) { std::ofstream(folder / name_) << earlier_; }

    void expect_failure_keeping_earlier_file(const std::string& message, const std::string& cause,
                                             const fs::path& folder) {
        EXPECT_EQ(message, failure_prefix + cause) << message;
        EXPECT_EQ(message.find(".part"), std::string::npos) << "names the temporary file: " << message;
        EXPECT_EQ(folder_entries(folder), std::vector<std::string>{name_}) << "a temporary file was left";
        EXPECT_EQ(read_file(folder / name_), earlier_);
    }

    std::string export_text(const fs::path& folder) const { return export_csv(result_, when_, folder).text; }

    // The export's message in a child process whose files may not grow past
    // 64 KiB; nothing when the limit ended the child.
    std::optional<std::string> export_under_file_size_limit() const {
        test_support::ProcessOptions limited;
        limited.file_size_limit = 64 * 1024;
        return in_child([&] { return export_text(folder_); }, limited);
    }

    const LocalDateTime when_{2025, 1, 2, 3, 4, 5};
    const std::string name_ = "wave_data_20250102_030405.csv";
    const std::string earlier_ = "an earlier export\n";
    const test_support::TempFolder temp_;
    const fs::path folder_ = temp_.path();
    WaveResult result_;
};

TEST_F(CsvExportFaults, FolderWithoutWritePermission) {
    place_earlier_file(folder_);
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Permissions do not bind the superuser, so the export runs as a plain
    // user in a child process.
    test_support::ProcessOptions plain_user;
    plain_user.as_unprivileged_user = true;
    const std::optional<std::string> message = in_child([&] { return export_text(folder_); }, plain_user);
    ASSERT_TRUE(message);
    expect_failure_keeping_earlier_file(*message, "を作成できません (Permission denied)。", folder_);
}

TEST_F(CsvExportFaults, FullDisk) {
    // A tiny file system of its own. The writer's own tests fill the disk
    // without one, for everybody (file_calls_test.cpp).
    const fs::path small = folder_ / "small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    place_earlier_file(small);
    const std::string message = export_text(small);
    expect_failure_keeping_earlier_file(message, "に書き込めません (No space left on device)。", small);
    EXPECT_EQ(umount(small.c_str()), 0);
}

TEST_F(CsvExportFaults, FileSizeLimitIsAnOrdinaryFailure) {
    place_earlier_file(folder_);
    const std::optional<std::string> message = export_under_file_size_limit();
    ASSERT_TRUE(message) << "the size limit ended the process";
    expect_failure_keeping_earlier_file(*message, "に書き込めません (File too large)。", folder_);
}

TEST_F(CsvExportFaults, TargetThatCannotBeReplaced) {
    // A folder of the target's name, with something in it.
    fs::create_directory(folder_ / name_);
    std::ofstream(folder_ / name_ / "inside.txt") << "kept";
    const std::string message = export_text(folder_);
    EXPECT_EQ(message, failure_prefix + "を置き換えられません (Is a directory)。");
    EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{name_});
    EXPECT_EQ(read_file(folder_ / name_ / "inside.txt"), "kept");
}

TEST_F(CsvExportFaults, UsersFilesAndLinksNamedLikeTheTemporaryFileAreNeverTouched) {
    const fs::path outside = folder_ / "outside";
    fs::create_directory(outside);
    std::ofstream(outside / "precious.txt") << "precious";
    const fs::path in = folder_ / "in";
    fs::create_directory(in);
    fs::create_symlink(outside / "precious.txt", in / (name_ + ".part"));
    std::ofstream(in / ("other" + name_ + ".part")) << "mine";

    EXPECT_EQ(export_csv(result_, when_, in).kind, MessageKind::information);
    EXPECT_EQ(read_file(outside / "precious.txt"), "precious");
    EXPECT_TRUE(fs::is_symlink(in / (name_ + ".part")));
    EXPECT_EQ(read_file(in / ("other" + name_ + ".part")), "mine");
    EXPECT_EQ(folder_entries(in).size(), 3u);
    EXPECT_EQ(read_file(in / name_).substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(CsvExportFaults, TargetThatIsALinkIsReplacedNotFollowed) {
    std::ofstream(folder_ / "precious.txt") << "precious";
    fs::create_symlink(folder_ / "precious.txt", folder_ / name_);
    EXPECT_EQ(export_csv(result_, when_, folder_).kind, MessageKind::information);
    EXPECT_EQ(read_file(folder_ / "precious.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(folder_ / name_));
    EXPECT_EQ(folder_entries(folder_), (std::vector<std::string>{"precious.txt", name_}));
}

}  // namespace
}  // namespace wave
