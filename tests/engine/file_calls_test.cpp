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

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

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
    int range_sync_error = 0;       // sync_file_range fails with this ...
    int range_sync_failing = 1;     // ... from its Nth call on
    std::size_t stretch = 0;        // the writer's stretch of write-back; 0: its own
    std::vector<std::string> log;   // "open new 0600", "fsync new", "close new", "rename", "fsync folder"
    mode_t created_mode = 0;

    // Each sync_file_range asked, of any file, and how much of the new file
    // was written by then.
    struct RangeSync {
        bool new_file = false;
        off_t offset = 0;
        off_t size = 0;
        unsigned int flags = 0;
        std::int64_t written = 0;
    };
    std::vector<RangeSync> range_syncs;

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

    int sync_file_range(int descriptor, off_t offset, off_t size, unsigned int flags) override {
        range_syncs.push_back({descriptor == new_file_, offset, size, flags, written_});
        if (range_sync_error != 0 && static_cast<int>(range_syncs.size()) >= range_sync_failing) {
            return fail(range_sync_error);
        }
        return FileCalls::sync_file_range(descriptor, offset, size, flags);
    }

    std::size_t write_back_stretch() const override { return stretch != 0 ? stretch : FileCalls::write_back_stretch(); }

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

#if defined(__linux__)

constexpr unsigned int start_write_back = SYNC_FILE_RANGE_WRITE;
constexpr unsigned int wait_write_back =
    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

// `size` bytes of the content, repeated.
std::string content_of_size(std::size_t size) {
    const std::string piece = content();
    std::string text;
    text.reserve(size);
    while (text.size() < size) text.append(piece, 0, std::min(piece.size(), size - text.size()));
    return text;
}

TEST(WriterWriteBack, StartsWhileADurableNewFileIsWrittenAndTheFlushStillFollows) {
    // Two and a half of the writer's own stretches: each whole stretch is
    // handed to the disk as soon as it is written, the first waited for
    // once the second is on its way; the last half is left to the flush,
    // which still comes before the replace.
    ScriptedCalls calls;
    const std::size_t stretch = calls.write_back_stretch();
    const std::string bytes = content_of_size(stretch * 5 / 2);
    const WriteRun run = write_over_earlier_file(calls, bytes);
    ASSERT_EQ(run.outcome, WriteOutcome{Written{}});
    EXPECT_TRUE(run.target_bytes == bytes)
        << "the target holds " << run.target_bytes.size() << " bytes of " << bytes.size();
    const auto length = static_cast<off_t>(stretch);
    const std::pair<off_t, unsigned int> expected[] = {
        {0, start_write_back}, {length, start_write_back}, {0, wait_write_back}};
    ASSERT_EQ(calls.range_syncs.size(), std::size(expected));
    for (std::size_t at = 0; at < std::size(expected); ++at) {
        SCOPED_TRACE(at);
        const ScriptedCalls::RangeSync& call = calls.range_syncs[at];
        EXPECT_TRUE(call.new_file);
        EXPECT_EQ(call.offset, expected[at].first);
        EXPECT_EQ(call.size, length);
        EXPECT_EQ(call.flags, expected[at].second);
        // Asked during the write, for bytes already in the file.
        EXPECT_GE(call.written, call.offset + call.size);
        EXPECT_LT(call.written, static_cast<std::int64_t>(bytes.size()));
    }
    EXPECT_EQ(calls.log, (std::vector<std::string>{"open new", "fsync new", "close new", "rename", "fsync folder"}));
}

TEST(WriterWriteBack, AFileSystemWithoutItLeavesAllToTheFlushAndAFailedWriteBackFailsTheWrite) {
    // With a stretch of 4 KiB the calls go: start 0, start 4096, wait 0,
    // start 8192, wait 4096, ... The first failure ends them for the file.
    // A file system that cannot (or a call cut short) changes nothing but
    // the speed; an error of the write-back itself is the data not reaching
    // the disk, which the system tells only once: the write fails with it.
    struct Case {
        const char* name;
        int error;
        int failing_call;
        const char* failure;  // nothing where the write succeeds whole
    };
    const Case cases[] = {
        {"no such call (ENOSYS)", ENOSYS, 1, nullptr},
        {"a file system that cannot (EINVAL)", EINVAL, 1, nullptr},
        {"a file that cannot (ESPIPE)", ESPIPE, 1, nullptr},
        {"not offered (EOPNOTSUPP)", EOPNOTSUPP, 1, nullptr},
        {"a start short of memory (ENOMEM)", ENOMEM, 2, nullptr},
        {"an interrupted wait (EINTR)", EINTR, 3, nullptr},
        {"the disk fails the write-back (EIO)", EIO, 1, "ファイル「wave.csv」に書き込めません (Input/output error)。"},
        {"the disk full under a wait (ENOSPC)", ENOSPC, 3,
         "ファイル「wave.csv」に書き込めません (No space left on device)。"},
    };
    const std::string bytes = content();
    ASSERT_GT(bytes.size(), 4u * 4096u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCalls calls;
        calls.stretch = 4096;
        calls.range_sync_error = c.error;
        calls.range_sync_failing = c.failing_call;
        const WriteRun run = write_over_earlier_file(calls, bytes);
        EXPECT_EQ(run.entries, std::vector<std::string>{"wave.csv"}) << "a temporary file was left";
        EXPECT_EQ(calls.range_syncs.size(), static_cast<std::size_t>(c.failing_call)) << "asked again after a failure";
        if (c.failure == nullptr) {
            EXPECT_EQ(run.outcome, WriteOutcome{Written{}});
            EXPECT_EQ(run.target_bytes, bytes);
            EXPECT_EQ(calls.log,
                      (std::vector<std::string>{"open new", "fsync new", "close new", "rename", "fsync folder"}));
        } else {
            EXPECT_EQ(run.outcome, WriteOutcome{WriteFailure{c.failure}});
            EXPECT_EQ(run.target_bytes, "earlier\n");
        }
    }
}

// Reads what a pipe or a FIFO is given until its writers are gone, on a
// thread of its own, as the program at the other end would.
class Drain {
public:
    explicit Drain(int descriptor) : thread_([this, descriptor] { read_all(descriptor); }) {}
    explicit Drain(const fs::path& fifo)
        : fifo_(fifo), thread_([this] { read_all(::open(fifo_.c_str(), O_RDONLY | O_CLOEXEC)); }) {}
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;
    ~Drain() { bytes(); }

    // The count of bytes read, once every writer has closed its end.
    std::size_t bytes() {
        if (thread_.joinable()) {
            // A reader still waiting for a writer to come is let go.
            if (!fifo_.empty()) {
                const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) ::close(writer);
            }
            thread_.join();
        }
        return bytes_;
    }

private:
    void read_all(int descriptor) {
        if (descriptor < 0) return;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            bytes_ += static_cast<std::size_t>(got);
        }
        ::close(descriptor);
    }

    fs::path fifo_;
    std::size_t bytes_ = 0;
    std::thread thread_;
};

TEST(WriterWriteBack, NeverWithoutTheFlushNorForATargetWrittenInPlace) {
    // Small stretches, which a durable new file of this content would see
    // several of: none is asked for where nothing is flushed (--no-sync) or
    // nothing is replaced (a FIFO, a stream of the process, a device).
    const std::string bytes = content();
    const test_support::TempFolder folder;
    auto range_syncs_writing = [&](const OutputTarget& target) {
        ScriptedCalls calls;
        calls.stretch = 4096;
        const ScopedFileCalls scoped(calls);
        EXPECT_EQ(write_output(target,
                               [&](OutputFile& file) {
                                   for (std::size_t at = 0; at < bytes.size(); at += 4096)
                                       file.write(std::string_view(bytes).substr(at, 4096));
                               }),
                  WriteOutcome{Written{}});
        return calls.range_syncs.size();
    };
    {
        SCOPED_TRACE("a new file with --no-sync");
        const fs::path target = folder.path() / "wave.csv";
        set_durable_writes(false);
        const std::size_t asked = range_syncs_writing(OutputTarget::file(target));
        set_durable_writes(true);
        EXPECT_EQ(asked, 0u);
        EXPECT_EQ(test_support::read_file(target), bytes);
    }
    {
        SCOPED_TRACE("a FIFO");
        const fs::path fifo = folder.path() / "fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        Drain reader(fifo);
        EXPECT_EQ(range_syncs_writing(OutputTarget::file(fifo)), 0u);
        EXPECT_EQ(reader.bytes(), bytes.size());
    }
    {
        SCOPED_TRACE("a pipe named as one of the process's streams");
        int ends[2] = {-1, -1};
        ASSERT_EQ(pipe(ends), 0);
        Drain reader(ends[0]);
        const std::size_t asked = range_syncs_writing(OutputTarget::file("/dev/fd/" + std::to_string(ends[1])));
        ::close(ends[1]);
        EXPECT_EQ(asked, 0u);
        EXPECT_EQ(reader.bytes(), bytes.size());
    }
    {
        SCOPED_TRACE("a null device of the test's own");
        const fs::path device = folder.path() / "null";
        if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
            EXPECT_EQ(range_syncs_writing(OutputTarget::file(device)), 0u);
            struct stat after {};
            ASSERT_EQ(lstat(device.c_str(), &after), 0);
            EXPECT_TRUE(S_ISCHR(after.st_mode)) << "the device was replaced";
        } else {
            std::cout << "No device node here (" << std::strerror(errno) << "): that case is left out.\n";
        }
    }
}

#endif

}  // namespace
}  // namespace wave
