// SPDX-License-Identifier: GPL-3.0-or-later

// What a name reaches, as the one writer judges it: names that mean one of
// the process's open streams are written through that stream, never
// replaced; two names are one place where they reach one file or one
// stream; a replaced file keeps the earlier file's owner, group and access
// control list. Cases that change the process's own streams or mounts run
// in a child process; those that touch the machine's /dev do so only in a
// private mount namespace, on a /dev of their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;
using test_support::folder_entries;
using test_support::read_file;
using test_support::TempFolder;

// The outcome as one line for the parent to compare.
std::string said(const WriteOutcome& outcome) {
    if (std::holds_alternative<Written>(outcome)) return "written";
    if (std::holds_alternative<Cancelled>(outcome)) return "cancelled";
    return std::get<WriteFailure>(outcome).description;
}

// Runs `work` in a child whose standard output is the file `out`, opened
// as a shell's redirection opens it, with `header` already written to it;
// what `work` says comes back through standard error.
test_support::ProcessResult with_standard_output_in(const fs::path& out, const std::string& header,
                                                    const std::function<std::string()>& work) {
    test_support::ProcessOptions options;
    options.standard_output_file = out.string();
    return test_support::detail::run(options, [&] {
        if (write(STDOUT_FILENO, header.data(), header.size()) != static_cast<ssize_t>(header.size())) _exit(3);
        const std::string answer = work();
        if (write(STDERR_FILENO, answer.data(), answer.size()) < 0) _exit(4);
        _exit(0);
    });
}

// A /dev of this child's own, in a mount namespace of its own, laid out as
// the system's: /dev/stdout and /dev/fd lead to /proc/self/fd. Anything
// written to its names can never reach the machine's devices. False where
// the process may not make one.
bool private_dev() {
    if (unshare(CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount("tmpfs", "/dev", "tmpfs", 0, "size=64k") != 0) return false;
    return symlink("/proc/self/fd/1", "/dev/stdout") == 0 && symlink("/proc/self/fd/2", "/dev/stderr") == 0 &&
           symlink("/proc/self/fd", "/dev/fd") == 0;
}

// Every name in `folder` and below, with where each link leads.
std::vector<std::string> entries_and_links(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string line = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink()) line += " -> " + fs::read_symlink(entry.path()).string();
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

struct StreamName {
    const char* name;
    // Lays the name out in `folder` (links, say) and gives the path to write to.
    std::function<fs::path(const fs::path& folder)> arrange;
    bool needs_private_dev = false;
};

TEST(WriteThrough, NamesOfTheStandardOutputAreWrittenThroughItAsARedirectionIs) {
    const StreamName names[] = {
        {"/proc/self/fd/1", [](const fs::path&) { return fs::path("/proc/self/fd/1"); }},
        {"/dev/fd/1", [](const fs::path&) { return fs::path("/dev/fd/1"); }},
        {"/dev/stdout", [](const fs::path&) { return fs::path("/dev/stdout"); }, true},
        {"a link to /proc/self/fd/1",
         [](const fs::path& folder) {
             fs::create_symlink("/proc/self/fd/1", folder / "out");
             return folder / "out";
         }},
        {"a chain of links, the last relative, to /dev/fd/1",
         [](const fs::path& folder) {
             fs::create_directory(folder / "sub");
             fs::create_symlink("/dev/fd", folder / "sub" / "streams");
             fs::create_symlink("streams/1", folder / "sub" / "one");
             fs::create_symlink(folder / "sub" / "one", folder / "first");
             return folder / "first";
         }},
        {"the very file standard output is", [](const fs::path& folder) { return folder / "o.csv"; }},
        {"another name of that file",
         [](const fs::path& folder) {
             fs::create_hard_link(folder / "o.csv", folder / "same.csv");
             return folder / "same.csv";
         }},
    };
    for (const StreamName& stream : names) {
        SCOPED_TRACE(stream.name);
        const TempFolder folder;
        const fs::path out = folder.path() / "o.csv";
        test_support::write_file(out, "");
        const fs::path target = stream.arrange(folder.path());
        const std::vector<std::string> entries_before = entries_and_links(folder.path());
        const auto result = with_standard_output_in(out, "header\n", [&] {
            if (stream.needs_private_dev && !private_dev()) return std::string("no private /dev");
            return said(write_output(OutputTarget::file(target), "rows\n"));
        });
        if (result.err == "no private /dev") GTEST_SKIP() << "a mount namespace of its own needs privileges";
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "written");
        EXPECT_EQ(read_file(out), "header\nrows\n") << "written after what the stream held, not over it";
        EXPECT_EQ(entries_and_links(folder.path()), entries_before) << "a link was replaced or a file left";
    }
}

TEST(WriteThrough, OnlyStreamsTheProcessWasStartedWithAreWrittenThrough) {
    // A file of the process's own (opened close-on-exec, as all of them
    // are) is never written through its number: it may be another output's
    // temporary file. The same file handed down as a stream is.
    const TempFolder folder;
    const fs::path own = folder.path() / "own.csv";
    const auto result = test_support::detail::run({}, [&] {
        const int descriptor = open(own.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string by_number = "/proc/self/fd/" + std::to_string(descriptor);
        std::string answer = said(write_output(OutputTarget::file(by_number), "rows\n")) + "|";
        const int inherited = fcntl(descriptor, F_DUPFD, 10);  // without close-on-exec
        answer += said(write_output(OutputTarget::file("/dev/fd/" + std::to_string(inherited)), "rows\n"));
        if (write(STDERR_FILENO, answer.data(), answer.size()) < 0) _exit(4);
        _exit(0);
    });
    const std::string own_answer = result.err.substr(0, result.err.find('|'));
    EXPECT_TRUE(own_answer.starts_with("ファイル「") &&
                own_answer.ends_with("」を作成できません (Bad file descriptor)。"))
        << own_answer;
    EXPECT_EQ(result.err.substr(result.err.find('|') + 1), "written");
    EXPECT_EQ(read_file(own), "rows\n");
}

// Two names and whether they reach one place, laid out in a folder.
struct PlacePair {
    const char* name;
    std::function<std::pair<OutputTarget, OutputTarget>(const fs::path& folder)> arrange;
    bool same;
};

OutputTarget file(const fs::path& path) {
    return OutputTarget::file(path);
}

TEST(OutputPlaces, TwoNamesReachTheSamePlaceExactlyWhereTheyLeadToOneFileOrStream) {
    const OutputTarget standard_output = OutputTarget::to_standard_output();
    const PlacePair pairs[] = {
        {"one name twice, not taken yet",
         [](const fs::path& f) {
             return std::pair{file(f / "n.csv"), file(f / "n.csv")};
         },
         true},
        {"through . and ..",
         [](const fs::path& f) {
             fs::create_directory(f / "sub");
             return std::pair{file(f / "n.csv"), file(f / "sub" / ".." / "." / "n.csv")};
         },
         true},
        {"two names",
         [](const fs::path& f) {
             return std::pair{file(f / "n.csv"), file(f / "m.csv")};
         },
         false},
        {"names differing in case on a file system that does not fold it",
         [](const fs::path& f) {
             return std::pair{file(f / "N.csv"), file(f / "n.csv")};
         },
         false},
        {"a folder reached through a link, the name not taken yet",
         [](const fs::path& f) {
             fs::create_directory(f / "real");
             fs::create_directory_symlink(f / "real", f / "alias");
             return std::pair{file(f / "real" / "n.csv"), file(f / "alias" / "n.csv")};
         },
         true},
        {"a link and the file it points to",
         [](const fs::path& f) {
             test_support::write_file(f / "pointed.csv", "x");
             fs::create_symlink(f / "pointed.csv", f / "link.csv");
             return std::pair{file(f / "link.csv"), file(f / "pointed.csv")};
         },
         true},
        {"a dangling link and the name it points to",
         [](const fs::path& f) {
             fs::create_symlink("later.csv", f / "dangling.csv");
             return std::pair{file(f / "dangling.csv"), file(f / "later.csv")};
         },
         true},
        {"two hard links of one file",
         [](const fs::path& f) {
             test_support::write_file(f / "h1.csv", "x");
             fs::create_hard_link(f / "h1.csv", f / "h2.csv");
             return std::pair{file(f / "h1.csv"), file(f / "h2.csv")};
         },
         true},
        {"standard output and /proc/self/fd/1",
         [&](const fs::path&) {
             return std::pair{standard_output, file("/proc/self/fd/1")};
         },
         true},
        {"standard output and /dev/fd/1",
         [&](const fs::path&) {
             return std::pair{standard_output, file("/dev/fd/1")};
         },
         true},
        {"standard output and a link to /proc/self/fd/1",
         [&](const fs::path& f) {
             fs::create_symlink("/proc/self/fd/1", f / "out");
             return std::pair{standard_output, file(f / "out")};
         },
         true},
    };
    for (const PlacePair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        const TempFolder folder;
        const auto [first, second] = pair.arrange(folder.path());
        EXPECT_EQ(reach_the_same(first, second), pair.same);
        EXPECT_EQ(reach_the_same(second, first), pair.same) << "not symmetric";
        EXPECT_TRUE(reach_the_same(first, first));
    }
}

TEST(OutputPlaces, StandardOutputIsTheFileItIsAndABindMountTheFolderItShows) {
    const TempFolder folder;
    const fs::path out = folder.path() / "o.csv";
    test_support::write_file(out, "");
    fs::create_directory(folder.path() / "a");
    fs::create_directory(folder.path() / "b");
    const auto result = with_standard_output_in(out, "", [&] {
        std::string answer = reach_the_same(OutputTarget::to_standard_output(), file(out)) ? "same" : "apart";
        answer += reach_the_same(file(folder.path() / "other.csv"), file(out)) ? " same" : " apart";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount((folder.path() / "a").c_str(), (folder.path() / "b").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return answer + " no-mount";
        }
        const bool bound = reach_the_same(file(folder.path() / "a" / "n.csv"), file(folder.path() / "b" / "n.csv"));
        return answer + (bound ? " same" : " apart");
    });
    EXPECT_EQ(result.status, 0);
    if (result.err.ends_with("no-mount")) {
        EXPECT_EQ(result.err, "same apart no-mount");
        GTEST_SKIP() << "a bind mount needs privileges";
    }
    EXPECT_EQ(result.err, "same apart same");
}

// The access control list of `path` as the system stores it; empty for none.
std::string access_list(const fs::path& path) {
    char list[1024];
    const ssize_t size = lgetxattr(path.c_str(), "system.posix_acl_access", list, sizeof list);
    return size > 0 ? std::string(list, static_cast<std::size_t>(size)) : std::string();
}

bool run_command(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

TEST(WriterAccess, TheEarlierFilesAccessControlListIsKeptAndNoOtherIsAdded) {
    const TempFolder folder;
    const fs::path target = folder.path() / "shared.csv";
    test_support::write_file(target, "earlier\n");
    // One user kept out, another let in beyond the permission bits.
    if (!run_command("setfacl -m u:65534:---,u:1:r " + test_support::quoted(target.string()))) {
        GTEST_SKIP() << "no setfacl, or a file system without access control lists";
    }
    chmod(target.c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    const std::string list = access_list(target);
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(write_output(OutputTarget::file(target), "new\n"), WriteOutcome{Written{}});
    EXPECT_EQ(read_file(target), "new\n");
    EXPECT_EQ(access_list(target), list);
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);

    // A folder's default list goes to every file made in it; a file that
    // had none of its own gets none when replaced.
    const fs::path plain = folder.path() / "plain.csv";
    test_support::write_file(plain, "earlier\n");
    ASSERT_TRUE(run_command("setfacl -d -m u:1:rwx " + test_support::quoted(folder.path().string())));
    ASSERT_EQ(access_list(plain), "");
    ASSERT_EQ(write_output(OutputTarget::file(plain), "new\n"), WriteOutcome{Written{}});
    EXPECT_EQ(access_list(plain), "") << "the folder's default list was added";
}

TEST(WriterAccess, ASetgidFoldersGroupNeverTakesTheEarlierFilesPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder another group needs root";
    const TempFolder folder;
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), 0, 65534), 0);
    ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
    const fs::path target = shared / "r.csv";
    test_support::write_file(target, "earlier\n");
    ASSERT_EQ(chown(target.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(write_output(OutputTarget::file(target), "new\n"), WriteOutcome{Written{}});
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, 0u) << "the folder's group can now read the file";
    EXPECT_EQ(after.st_mode & 0777, 0640u);
}

bool write_text(const char* file, const char* text) {
    const int descriptor = open(file, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const auto size = static_cast<ssize_t>(std::strlen(text));
    const bool written = write(descriptor, text, static_cast<std::size_t>(size)) == size;
    close(descriptor);
    return written;
}

TEST(WriterAccess, AGroupTheUserNamespaceCannotNameIsNeverTakenForTheEarlierFiles) {
    // In a user namespace that maps root alone, every other group shows as
    // the same overflow group: the setgid folder's 1000 looked like the
    // earlier file's 65534, and the new file gave group 1000 what the
    // earlier one gave 65534.
    if (geteuid() != 0) GTEST_SKIP() << "giving files other groups needs root";
    const TempFolder folder;
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), 0, 1000), 0);
    ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
    const fs::path target = shared / "r.csv";
    test_support::write_file(target, "earlier\n");
    ASSERT_EQ(chown(target.c_str(), 0, 65534), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const auto result = test_support::run_function([&] {
        // As `unshare -U -r` makes it: root inside is root outside, nobody else is mapped.
        if (unshare(CLONE_NEWUSER) != 0 || !write_text("/proc/self/setgroups", "deny") ||
            !write_text("/proc/self/uid_map", "0 0 1") || !write_text("/proc/self/gid_map", "0 0 1")) {
            return std::string("no-namespace");
        }
        return said(write_output(OutputTarget::file(target), "new\n"));
    });
    ASSERT_EQ(result.status, 0);
    if (result.out == "no-namespace") GTEST_SKIP() << "this machine allows no user namespace";
    ASSERT_EQ(result.out, "written");
    EXPECT_EQ(read_file(target), "new\n");
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_gid, 1000u) << "the folder's group, the earlier one being beyond the namespace";
    EXPECT_EQ(after.st_mode & 0777, 0600u) << "the folder's group may read what only group 65534 could";
}

TEST(TemporaryFiles, AreRemovedAtOnceWhenTheProcessMustEndNow) {
    const TempFolder folder;
    const fs::path target = folder.path() / "big.csv";
    test_support::write_file(target, "earlier\n");
    {
        OutputFile file(OutputTarget::file(target));
        file.write("partial");
        ASSERT_EQ(folder_entries(folder.path()).size(), 2u) << "the temporary file beside the target";
        remove_temporary_files_now();
        EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"big.csv"});
        EXPECT_EQ(read_file(target), "earlier\n");
    }
    // Placed files are no longer the writer's to remove.
    {
        OutputFile file(OutputTarget::file(target));
        file.write("new\n");
        file.commit();
    }
    remove_temporary_files_now();
    EXPECT_EQ(read_file(target), "new\n");
}

TEST(WriterSteps, AFinishedFileTakesTheTargetsPlaceOnlyWhenPlaced) {
    const TempFolder folder;
    const fs::path target = folder.path() / "wave.csv";
    test_support::write_file(target, "earlier\n");
    {
        OutputFile file(OutputTarget::file(target));
        file.write("new\n");
        file.finish();
        EXPECT_EQ(read_file(target), "earlier\n");
        // Dropped without being placed: as if never written.
    }
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"wave.csv"});
    EXPECT_EQ(read_file(target), "earlier\n");
    OutputFile file(OutputTarget::file(target));
    file.write("new\n");
    file.finish();
    file.place();
    EXPECT_EQ(read_file(target), "new\n");
    file.persist();
    file.commit();  // nothing left to do
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"wave.csv"});
}

}  // namespace
}  // namespace wave
