// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/memory.h"
#include "engine/text_encoding.h"
#include "engine/wave_synthesis.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;

// A control-group file system laid out in a temporary folder.
class CgroupTree : public ::testing::Test {
protected:
    void put(const fs::path& group, const std::string& file, const std::string& text) {
        fs::create_directories(root_ / group);
        std::ofstream(root_ / group / file) << text << "\n";
    }

    const test_support::TempFolder temp_;
    const fs::path root_ = temp_.path();
};

TEST_F(CgroupTree, HeadroomIsTheTightestLimitOnTheWayUp) {
    // Unified hierarchy: the parent's limit binds more than the group's own.
    put("user.slice", "memory.max", "1000000");
    put("user.slice", "memory.current", "400000");
    put("user.slice/app.scope", "memory.max", "max");
    put("user.slice/app.scope", "memory.current", "300000");
    EXPECT_EQ(detail::cgroup_headroom_bytes(root_, "0::/user.slice/app.scope\n"), 600000u);

    put("user.slice/app.scope", "memory.max", "500000");
    EXPECT_EQ(detail::cgroup_headroom_bytes(root_, "0::/user.slice/app.scope\n"), 200000u);

    // Use beyond the limit leaves nothing.
    put("user.slice/app.scope", "memory.current", "700000");
    EXPECT_EQ(detail::cgroup_headroom_bytes(root_, "0::/user.slice/app.scope\n"), 0u);
}

TEST_F(CgroupTree, OlderHierarchyIsReadFromTheMemoryController) {
    put("memory/box", "memory.limit_in_bytes", "2000000");
    put("memory/box", "memory.usage_in_bytes", "500000");
    EXPECT_EQ(detail::cgroup_headroom_bytes(root_, "9:cpu,cpuacct:/other\n4:memory:/box\n0::/\n"), 1500000u);
}

TEST_F(CgroupTree, NoLimitGivesNothing) {
    EXPECT_EQ(detail::cgroup_headroom_bytes(root_, "0::/\n"), std::nullopt);
    EXPECT_EQ(detail::cgroup_headroom_bytes(root_, ""), std::nullopt);
    EXPECT_EQ(detail::cgroup_headroom_bytes(root_, "garbage without colons\n3:cpu:/x\n"), std::nullopt);
    put("limited", "memory.max", "max");
    put("limited", "memory.current", "12");
    EXPECT_EQ(detail::cgroup_headroom_bytes(root_, "0::/limited\n"), std::nullopt);
}

TEST(DescribeError, GivesTheSystemsTextAsOneClause) {
    // The messages wrap the text as "(…)。", so it carries no line break
    // and no final stop of its own.
    std::vector<std::error_code> codes = {std::make_error_code(std::errc::no_such_file_or_directory),
                                          std::make_error_code(std::errc::no_space_on_device)};
#if defined(_WIN32)
    // Windows' own codes, in the user's language.
    codes.emplace_back(ERROR_PATH_NOT_FOUND, std::system_category());
    codes.emplace_back(ERROR_ACCESS_DENIED, std::system_category());
    codes.emplace_back(ERROR_DISK_FULL, std::system_category());
#endif
    for (const std::error_code& code : codes) {
        const std::string text = describe_error(code);
        EXPECT_FALSE(text.empty()) << code.value();
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_FALSE(text.ends_with(".") || text.ends_with("\u3002") || text.ends_with(" ")) << text;
    }
#if !defined(_WIN32)
    EXPECT_EQ(describe_error(std::make_error_code(std::errc::no_space_on_device)), "No space left on device");
#endif
}

#if defined(_WIN32)
TEST(AvailableMemory, IsWithinWhatWindowsHasAndThisProcessCanAddress) {
    // Neither more than the machine's memory nor more than this process's
    // address space, and a real figure; a generation asking for more than
    // it is refused with the memory message before anything is allocated.
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    const std::optional<std::uint64_t> available = available_memory_bytes();
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0u);
    EXPECT_LE(*available, status.ullTotalPhys);
    EXPECT_LE(*available, status.ullTotalVirtual);

    // One row: three arrays of doubles, 24 bytes a sample; twice too many.
    WaveParameters parameters;
    parameters.sine_vars[0] = true;
    parameters.sampling_freq = std::to_string(*available / 24 * 2);
    const GenerateOutcome outcome = compute_waves(parameters);
    ASSERT_TRUE(std::holds_alternative<UserMessage>(outcome));
    EXPECT_NE(std::get<UserMessage>(outcome).text.find("メモリが不足しています。"), std::string::npos);
}
#endif

#if defined(__linux__)
TEST(AvailableMemory, StaysWithinTheAddressSpaceLimit) {
    // The limit is set in a child process, which then reports whether the
    // figure respects it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        const std::uint64_t used = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        constexpr std::uint64_t room = 256u << 20;
        const rlimit limit{used + room, used + room};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        const std::optional<std::uint64_t> available = available_memory_bytes();
        _exit(available && *available <= room ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the figure ignores the address-space limit";
}
#endif

#if defined(__linux__) && defined(__GLIBC__)
// Under an address-space limit a thread's first allocation mapped a heap of
// its own, 64 MiB of the limit, and the window had no room left to draw.
TEST(SharedHeap, AThreadTakesNoHeapOfItsOwnUnderALimit) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto address_space = [] {
            std::ifstream statm("/proc/self/statm");
            std::uint64_t pages = 0;
            statm >> pages;
            return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        };
        const std::uint64_t used = address_space();
        constexpr std::uint64_t room = 512u << 20;
        const rlimit limit{used + room, used + room};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        share_heap_under_address_limit();
        std::thread allocating([] {
            std::vector<char> some(1000, 'x');
            if (some.back() != 'x') _exit(3);
        });
        allocating.join();
        // The thread's stack (8 MiB, kept for the next thread) may stay;
        // stacks the test program kept before may have gone.
        const std::uint64_t now = address_space();
        _exit(now < used + (32u << 20) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a thread's allocation mapped a heap of its own";
}
#endif

}  // namespace
}  // namespace wave
