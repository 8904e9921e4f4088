// SPDX-License-Identifier: GPL-3.0-or-later

// The one writer against a system that fails on cue: every fault of a write
// (a short write, an interrupted call, a full disk at byte N, a failed
// flush, close or rename) in this process, for every developer, without
// root, devices or small file systems. And the order of the calls that makes
// a replace private and lasting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/file_calls.h"
#include "engine/files.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;

// The system's calls, with faults on cue and a log of what was asked.
class ScriptedCalls final : public FileCalls {
public:
    std::size_t longest_write = 0;  // more is written short; 0: any size
    int interrupt_every = 0;        // every Nth write is interrupted (EINTR) first
    std::int64_t full_after = -1;   // ENOSPC once this many bytes are in the new file
    int file_flush_error = 0;       // fsync of the new file fails with this
    int close_error = 0;            // closing the new file fails with this (it is closed)
    int rename_error = 0;           // the replace fails with this
    int folder_flush_error = 0;     // fsync of the folder fails with this
    int owner_error = 0;            // fchown of the new file fails with this
    int mode_error = 0;             // fchmod of the new file fails with this
    std::vector<std::string> log;   // "open new 0600", "fsync new", "close new", "rename", "fsync folder"
    mode_t created_mode = 0;

    int open(const char* path, int flags, mode_t mode) override {
        const int descriptor = FileCalls::open(path, flags, mode);
        if (descriptor >= 0 && (flags & O_CREAT) != 0) {
            new_file_ = descriptor;
            created_mode = mode;
            log.push_back("open new");
        } else if (descriptor >= 0 && (flags & O_DIRECTORY) != 0) {
            folder_ = descriptor;
        }
        return descriptor;
    }

    ssize_t write(int descriptor, const void* bytes, size_t size) override {
        if (descriptor == new_file_) {
            if (interrupt_every > 0 && ++writes_ % interrupt_every == 0) return fail(EINTR);
            if (full_after >= 0 && written_ >= full_after) return fail(ENOSPC);
            if (full_after >= 0) size = std::min<size_t>(size, static_cast<size_t>(full_after - written_));
            if (longest_write > 0) size = std::min(size, longest_write);
        }
        const ssize_t done = FileCalls::write(descriptor, bytes, size);
        if (descriptor == new_file_ && done > 0) written_ += done;
        return done;
    }

    int fsync(int descriptor) override {
        if (descriptor == new_file_) {
            log.push_back("fsync new");
            if (file_flush_error != 0) return fail(file_flush_error);
        } else if (descriptor == folder_) {
            log.push_back("fsync folder");
            if (folder_flush_error != 0) return fail(folder_flush_error);
        }
        return FileCalls::fsync(descriptor);
    }

    int close(int descriptor) override {
        const int closed = FileCalls::close(descriptor);
        if (descriptor == new_file_) {
            log.push_back("close new");
            new_file_ = -1;
            if (close_error != 0) return fail(close_error);
        }
        if (descriptor == folder_) folder_ = -1;
        return closed;
    }

    int fchown(int descriptor, uid_t owner, gid_t group) override {
        if (descriptor == new_file_ && owner_error != 0) return fail(owner_error);
        return FileCalls::fchown(descriptor, owner, group);
    }

    int fchmod(int descriptor, mode_t mode) override {
        if (descriptor == new_file_ && mode_error != 0) return fail(mode_error);
        return FileCalls::fchmod(descriptor, mode);
    }

    int rename(const char* from, const char* to) override {
        log.push_back("rename");
        if (rename_error != 0) return fail(rename_error);
        return FileCalls::rename(from, to);
    }

private:
    static int fail(int error) {
        errno = error;
        return -1;
    }

    int new_file_ = -1;
    int folder_ = -1;
    int writes_ = 0;
    std::int64_t written_ = 0;
};

// Content long enough for many writes.
std::string content() {
    std::string text;
    for (int line = 0; line < 2000; ++line) text += std::to_string(line) + ",0.5,-0.25\n";
    return text;
}

// Writes the content over an earlier file under the scripted calls; what
// became of it.
struct WriteRun {
    WriteOutcome outcome;
    std::string target_bytes;
    std::vector<std::string> entries;
};

WriteRun write_over_earlier_file(ScriptedCalls& calls, const std::string& bytes) {
    const test_support::TempFolder folder;
    const fs::path target = folder.path() / "wave.csv";
    test_support::write_file(target, "earlier\n");
    WriteOutcome outcome;
    {
        const ScopedFileCalls scoped(calls);
        // Written as the CSV is: in pieces.
        outcome = write_output(OutputTarget::file(target), [&](OutputFile& file) {
            for (std::size_t at = 0; at < bytes.size(); at += 4096)
                file.write(std::string_view(bytes).substr(at, 4096));
        });
    }
    return {outcome, test_support::read_file(target), test_support::folder_entries(folder.path())};
}

struct FaultCase {
    const char* name;
    std::function<void(ScriptedCalls&)> arrange;
    const char* failure;  // the message, or nothing where the write succeeds whole
};

TEST(WriterFaults, EachFaultIsAMessageAndLeavesTheEarlierFileOrTheWholeNewOne) {
    const FaultCase cases[] = {
        {"short writes of 7 bytes", [](ScriptedCalls& c) { c.longest_write = 7; }, nullptr},
        {"every other write interrupted", [](ScriptedCalls& c) { c.interrupt_every = 2; }, nullptr},
        {"the disk full at byte 10000", [](ScriptedCalls& c) { c.full_after = 10000; },
         "ファイル「wave.csv」に書き込めません (No space left on device)。"},
        {"the disk full at byte 0", [](ScriptedCalls& c) { c.full_after = 0; },
         "ファイル「wave.csv」に書き込めません (No space left on device)。"},
        {"the new file's flush fails", [](ScriptedCalls& c) { c.file_flush_error = EIO; },
         "ファイル「wave.csv」に書き込めません (Input/output error)。"},
        {"the new file's close fails", [](ScriptedCalls& c) { c.close_error = EDQUOT; },
         "ファイル「wave.csv」に書き込めません (Disk quota exceeded)。"},
        {"the replace fails", [](ScriptedCalls& c) { c.rename_error = EXDEV; },
         "ファイル「wave.csv」を置き換えられません (Invalid cross-device link)。"},
        {"a folder that cannot be flushed", [](ScriptedCalls& c) { c.folder_flush_error = EINVAL; }, nullptr},
    };
    const std::string bytes = content();
    for (const FaultCase& fault : cases) {
        SCOPED_TRACE(fault.name);
        ScriptedCalls calls;
        fault.arrange(calls);
        const WriteRun run = write_over_earlier_file(calls, bytes);
        EXPECT_EQ(run.entries, std::vector<std::string>{"wave.csv"}) << "a temporary file was left";
        if (fault.failure == nullptr) {
            EXPECT_EQ(run.outcome, WriteOutcome{Written{}});
            EXPECT_EQ(run.target_bytes, bytes);
        } else {
            EXPECT_EQ(run.outcome, WriteOutcome{WriteFailure{fault.failure}});
            EXPECT_EQ(run.target_bytes, "earlier\n");
        }
    }
}

TEST(WriterFaults, AFolderFlushThatFailsAfterTheReplaceIsReported) {
    // The new file is in place by then, but whether it stays after a crash
    // is not known: that is said, not hidden.
    ScriptedCalls calls;
    calls.folder_flush_error = EIO;
    const WriteRun run = write_over_earlier_file(calls, content());
    EXPECT_EQ(run.outcome, WriteOutcome{WriteFailure{
                               "ファイル「wave.csv」は書き出しましたが、ディスクへの記録を確定できません "
                               "(Input/output error)。クラッシュや停電のあとには残っていないことがあります。"}});
    EXPECT_EQ(run.entries, std::vector<std::string>{"wave.csv"});
    EXPECT_EQ(run.target_bytes, content()) << "the new file is in place, as the message says";
}

TEST(WriterFaults, TheNewFileIsFlushedBeforeItReplacesTheTargetAndTheFolderAfter) {
    ScriptedCalls calls;
    const WriteRun run = write_over_earlier_file(calls, "new\n");
    ASSERT_EQ(run.outcome, WriteOutcome{Written{}});
    EXPECT_EQ(calls.log, (std::vector<std::string>{"open new", "fsync new", "close new", "rename", "fsync folder"}));

    // Scratch disks may do without both flushes; the rest stays.
    ScriptedCalls unsynced;
    set_durable_writes(false);
    const WriteRun quick = write_over_earlier_file(unsynced, "new\n");
    set_durable_writes(true);
    ASSERT_EQ(quick.outcome, WriteOutcome{Written{}});
    EXPECT_EQ(quick.target_bytes, "new\n");
    EXPECT_EQ(unsynced.log, (std::vector<std::string>{"open new", "close new", "rename"}));
}

TEST(WriterPermissions, APrivateFileIsPrivateFromTheCreateCallOn) {
    // Replacing a 0600 file, the new file is never open to others, not even
    // for a moment: the create call itself grants the owner alone.
    for (const mode_t earlier : {mode_t{0600}, mode_t{0640}, mode_t{0644}, mode_t{0400}}) {
        SCOPED_TRACE(earlier);
        const test_support::TempFolder folder;
        const fs::path target = folder.path() / "secret.csv";
        test_support::write_file(target, "earlier\n");
        ASSERT_EQ(chmod(target.c_str(), earlier), 0);
        ScriptedCalls calls;
        {
            const ScopedFileCalls scoped(calls);
            ASSERT_EQ(write_output(OutputTarget::file(target), "new\n"), WriteOutcome{Written{}});
        }
        EXPECT_EQ(calls.created_mode & 077, 0u) << "created open to others: " << std::oct << calls.created_mode;
        struct stat written {};
        ASSERT_EQ(stat(target.c_str(), &written), 0);
        EXPECT_EQ(written.st_mode & 0777, earlier) << "the earlier file's permissions are kept";
        EXPECT_EQ(test_support::read_file(target), "new\n");
    }
}

TEST(WriterPermissions, ANewNameGetsTheUsualPermissions) {
    const test_support::TempFolder folder;
    const fs::path target = folder.path() / "new.csv";
    const mode_t mask = umask(022);
    const WriteOutcome outcome = write_output(OutputTarget::file(target), "new\n");
    umask(mask);
    ASSERT_EQ(outcome, WriteOutcome{Written{}});
    struct stat written {};
    ASSERT_EQ(stat(target.c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 0777, 0644u);
}

TEST(WriterPermissions, RootKeepsTheEarlierFilesOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const test_support::TempFolder folder;
    const fs::path target = folder.path() / "theirs.csv";
    test_support::write_file(target, "earlier\n");
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(write_output(OutputTarget::file(target), "new\n"), WriteOutcome{Written{}});
    struct stat written {};
    ASSERT_EQ(stat(target.c_str(), &written), 0);
    EXPECT_EQ(written.st_uid, 65534u);
    EXPECT_EQ(written.st_gid, 65534u);
    EXPECT_EQ(written.st_mode & 0777, 0640u);
}

TEST(WriterPermissions, AnOwnerOrGroupThatCannotBeKeptOpensTheFileToNobodyNew) {
    // The earlier file belongs to another group; giving the new file that
    // group fails: for want of privileges (EPERM), for an owner a user
    // namespace cannot name (EINVAL), or for a failing disk (EIO). The
    // first two leave the file this user's, granting its group nothing; the
    // last is a failure that leaves no temporary file behind, as does a
    // failing change of the permissions themselves.
    struct Case {
        const char* name;
        int owner_error;
        int mode_error;
        const char* failure;  // nothing where the new file is written
    };
    const Case cases[] = {
        {"no privileges", EPERM, 0, nullptr},
        {"an owner the namespace cannot map", EINVAL, 0, nullptr},
        {"a failing disk", EIO, 0, "ファイル「wave.csv」を作成できません (Input/output error)。"},
        {"the permissions cannot be set", 0, EIO, "ファイル「wave.csv」を作成できません (Input/output error)。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::TempFolder folder;
        const fs::path target = folder.path() / "wave.csv";
        test_support::write_file(target, "earlier\n");
        // A group this process is not in, where it may set one (root).
        const bool other_group = chown(target.c_str(), static_cast<uid_t>(-1), getegid() + 1) == 0;
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        ScriptedCalls calls;
        calls.owner_error = c.owner_error;
        calls.mode_error = c.mode_error;
        WriteOutcome outcome;
        {
            const ScopedFileCalls scoped(calls);
            outcome = write_output(OutputTarget::file(target), "new\n");
        }
        EXPECT_EQ(test_support::folder_entries(folder.path()), std::vector<std::string>{"wave.csv"});
        if (c.failure != nullptr && (other_group || c.mode_error != 0)) {
            EXPECT_EQ(outcome, WriteOutcome{WriteFailure{c.failure}});
            EXPECT_EQ(test_support::read_file(target), "earlier\n");
            continue;
        }
        ASSERT_EQ(outcome, WriteOutcome{Written{}});
        struct stat written {};
        ASSERT_EQ(stat(target.c_str(), &written), 0);
        EXPECT_EQ(written.st_mode & 0777, other_group ? 0600u : 0640u) << std::oct << written.st_mode;
    }
}

TEST(WriterPermissions, AHardLinkedTargetBecomesANewFile) {
    // The replace makes a new file under the name; the other name keeps the
    // earlier content, as the user's guide says.
    const test_support::TempFolder folder;
    const fs::path target = folder.path() / "wave.csv";
    const fs::path other = folder.path() / "other-name.csv";
    test_support::write_file(target, "earlier\n");
    fs::create_hard_link(target, other);
    ASSERT_EQ(write_output(OutputTarget::file(target), "new\n"), WriteOutcome{Written{}});
    EXPECT_EQ(test_support::read_file(target), "new\n");
    EXPECT_EQ(test_support::read_file(other), "earlier\n");
}

}  // namespace
}  // namespace wave
