// SPDX-License-Identifier: GPL-3.0-or-later

// The platform's part of reading and writing files: opening, judging what
// was opened, temporary files and moving them into place, each with its
// Windows form beside its POSIX one.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "engine/file_calls.h"
#include "engine/files.h"
#include "engine/text_encoding.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#endif

namespace wave {
namespace {

using namespace std::chrono_literals;

// How long a wait for a reader or for room in a pipe lasts before the stop
// request is asked again: short enough that a stop is seen at once.
constexpr auto stop_check_interval = 50ms;

// Temporary names are tried until one is free; a hundred taken names in a
// row mean something else is wrong.
constexpr int max_attempts = 100;

// A tag no other writer picks: 16 random hexadecimal digits.
template <class Char>
std::basic_string<Char> random_tag() {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    const std::uint64_t tag = random() ^ counter.fetch_add(1);
    static constexpr char digits[] = "0123456789abcdef";
    std::basic_string<Char> text;
    for (int shift = 60; shift >= 0; shift -= 4) text += static_cast<Char>(digits[(tag >> shift) & 0xF]);
    return text;
}

// The temporary file's name beside the target: the target's name, a random
// tag and ".part", so that a file left by a crash still tells what it was
// meant to become. Where that would pass the longest name the folder
// allows, the target's part is cut, never inside a character. On Windows
// the name must fit in `longest_name` UTF-16 units and in as many bytes of
// UTF-8 too: a folder shared from a Linux server (or seen through wine)
// counts the bytes.
std::filesystem::path temporary_name(const std::filesystem::path& target, std::size_t longest_name) {
    using String = std::filesystem::path::string_type;
    using Char = String::value_type;
    String name = target.filename().native();
    const String suffix = static_cast<Char>('.') + random_tag<Char>() + String{'.', 'p', 'a', 'r', 't'};
    const std::size_t room = longest_name > suffix.size() ? longest_name - suffix.size() : 0;
    std::size_t cut = 0;
    if constexpr (sizeof(Char) == 1) {
        cut = std::min(name.size(), room);
        while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    } else {
        // Whole characters while both the units and their UTF-8 bytes fit.
        std::size_t bytes = 0;
        while (cut < name.size()) {
            const auto unit = static_cast<std::uint32_t>(name[cut]);
            const bool pair = (unit & 0xFC00) == 0xD800 && cut + 1 < name.size();
            const std::size_t units = pair ? 2 : 1;
            const std::size_t size = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
            if (cut + units > room || bytes + size > room) break;
            cut += units;
            bytes += size;
        }
    }
    name.resize(cut);
    return target.parent_path() / (name + suffix);
}

}  // namespace

#if defined(_WIN32)

namespace {

[[noreturn]] void fail(OutputFile::Step step, DWORD error) {
    throw OutputError(step, std::error_code(static_cast<int>(error), std::system_category()));
}

// Windows allows 255 UTF-16 units in one part of a path.
constexpr std::size_t longest_name = 255;

}  // namespace

struct OutputFile::State {
    OutputTarget target;
    Progress* progress = nullptr;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool owns_handle = true;
    bool in_place = false;
    std::filesystem::path temporary;
    bool temporary_exists = false;
    bool durable = durable_writes();
};

OutputFile::OutputFile(const OutputTarget& target, Progress* progress) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.target = target;
    s.progress = progress;
    if (target.standard_output) {
        s.handle = GetStdHandle(STD_OUTPUT_HANDLE);
        if (s.handle == INVALID_HANDLE_VALUE || s.handle == nullptr) fail(Step::write, ERROR_INVALID_HANDLE);
        s.owns_handle = false;
        s.in_place = true;
        return;
    }
    const std::filesystem::path& path = target.path;
    if (path.filename().empty()) fail(Step::create, ERROR_DIRECTORY);
    // Device names (NUL, CON, COM1) are in no folder: the system is asked
    // what the name opens.
    HANDLE existing = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(existing);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            s.handle = existing;
            s.in_place = true;
            return;
        }
        CloseHandle(existing);
    }
    for (int attempt = 0;; ++attempt) {
        s.temporary = temporary_name(path, longest_name);
        // CREATE_NEW fails when anything of that name exists, a link included.
        HANDLE handle =
            CreateFileW(s.temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            s.handle = handle;
            s.temporary_exists = true;
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt + 1 == max_attempts) fail(Step::create, error);
    }
}

void OutputFile::write(std::string_view bytes) {
    State& s = *state_;
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(s.handle, bytes.data(), piece, &written, nullptr)) {
            const DWORD error = GetLastError();
            throw_if_stopped(s.progress);  // a write the stop request cut short
            fail(Step::write, error);
        }
        bytes.remove_prefix(written);
    }
}

void OutputFile::commit() {
    State& s = *state_;
    HANDLE handle = s.handle;
    const bool owned = s.owns_handle;
    s.handle = INVALID_HANDLE_VALUE;
    // The new file's bytes reach the disk before it replaces the earlier
    // file; the move below waits for its own entry (MOVEFILE_WRITE_THROUGH).
    if (!s.in_place && s.durable && !FlushFileBuffers(handle)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        fail(Step::write, error);
    }
    // A close that fails loses what was written, on every kind of target.
    if (owned && !CloseHandle(handle)) fail(Step::write, GetLastError());
    if (s.in_place) return;
    // While another program has the target open (a second export of the
    // same name at the same moment, a virus scanner, a file indexer) it
    // cannot be replaced; such a hold lasts moments, so the move is tried
    // again for about a second before it counts as failed.
    constexpr int replace_attempts = 40;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(s.temporary.c_str(), s.target.path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            break;
        }
        const DWORD error = GetLastError();
        // A folder or a read-only file in the target's place stays in the way.
        const DWORD target = GetFileAttributesW(s.target.path.c_str());
        const bool lasting =
            target != INVALID_FILE_ATTRIBUTES && (target & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || lasting ||
            attempt == replace_attempts) {
            fail(Step::replace, error);
        }
        std::this_thread::sleep_for(25ms);
    }
    s.temporary_exists = false;
}

bool OutputFile::in_place() const {
    return state_->in_place;
}

OutputFile::~OutputFile() {
    State& s = *state_;
    if (s.handle != INVALID_HANDLE_VALUE && s.owns_handle) CloseHandle(s.handle);
    if (s.temporary_exists) DeleteFileW(s.temporary.c_str());
}

void treat_write_signals_as_failures() {}

FileContents read_whole_file(const std::filesystem::path& file, std::uintmax_t max_bytes) {
    // Backup semantics let a folder open too, so that it can be told apart.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {FileReadStatus::not_found, {}, 0};
        return {FileReadStatus::cannot_open, {}, 0};
    }
    struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{handle};
    if (GetFileType(handle) != FILE_TYPE_DISK) return {FileReadStatus::not_a_file, {}, 0};
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return {FileReadStatus::cannot_open, {}, 0};
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {FileReadStatus::folder, {}, 0};
    const std::uintmax_t size =
        (static_cast<std::uintmax_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (size > max_bytes) return {FileReadStatus::too_large, {}, size};

    // The size may change after it was asked for: read at most one byte past
    // the bound, which tells a file that has grown beyond it.
    FileContents contents;
    contents.bytes.reserve(static_cast<std::size_t>(size));
    char buffer[64 * 1024];
    while (contents.bytes.size() <= max_bytes) {
        const std::uintmax_t room = max_bytes + 1 - contents.bytes.size();
        const auto wanted = static_cast<DWORD>(std::min<std::uintmax_t>(sizeof buffer, room));
        DWORD got = 0;
        if (!ReadFile(handle, buffer, wanted, &got, nullptr)) return {FileReadStatus::read_failed, {}, 0};
        if (got == 0) break;
        contents.bytes.append(buffer, got);
    }
    if (contents.bytes.size() > max_bytes) {
        return {FileReadStatus::too_large, {}, std::max<std::uintmax_t>(size, contents.bytes.size())};
    }
    contents.size = contents.bytes.size();
    return contents;
}

#else

int FileCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t FileCalls::write(int descriptor, const void* bytes, size_t size) {
    return ::write(descriptor, bytes, size);
}
int FileCalls::fsync(int descriptor) {
    return ::fsync(descriptor);
}
int FileCalls::close(int descriptor) {
    return ::close(descriptor);
}
int FileCalls::rename(const char* from, const char* to) {
    return std::rename(from, to);
}
int FileCalls::fchown(int descriptor, uid_t owner, gid_t group) {
    return ::fchown(descriptor, owner, group);
}
int FileCalls::fchmod(int descriptor, mode_t mode) {
    return ::fchmod(descriptor, mode);
}

namespace {

FileCalls system_calls;
FileCalls* calls_in_use = &system_calls;

}  // namespace

FileCalls& file_calls() {
    return *calls_in_use;
}

ScopedFileCalls::ScopedFileCalls(FileCalls& calls) : earlier_(calls_in_use) {
    calls_in_use = &calls;
}

ScopedFileCalls::~ScopedFileCalls() {
    calls_in_use = earlier_;
}

namespace {

[[noreturn]] void fail(OutputFile::Step step, int error) {
    throw OutputError(step, std::error_code(error, std::generic_category()));
}

// The longest name the target's folder allows.
std::size_t longest_name_in(const std::filesystem::path& folder) {
    const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

// Waits until a pipe has room again, or until it is time to ask about a stop.
void wait_until_writable(int descriptor) {
    pollfd watched{descriptor, POLLOUT, 0};
    poll(&watched, 1, static_cast<int>(stop_check_interval.count()));
}

}  // namespace

struct OutputFile::State {
    OutputTarget target;
    Progress* progress = nullptr;
    int descriptor = -1;
    bool owns_descriptor = true;
    bool in_place = false;
    std::filesystem::path temporary;
    bool temporary_exists = false;
    bool durable = durable_writes();
};

OutputFile::OutputFile(const OutputTarget& target, Progress* progress) : state_(std::make_unique<State>()) {
    treat_write_signals_as_failures();
    State& s = *state_;
    s.target = target;
    s.progress = progress;
    if (target.standard_output) {
        s.in_place = true;
#if defined(__linux__)
        // A pipe is opened anew for a description of this process's own,
        // which may then be made non-blocking: the inherited one is shared
        // with other processes. So a reader that stops reading never holds
        // the work past a stop request.
        if (struct stat out{}; fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode)) {
            const int descriptor = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (descriptor >= 0) {
                s.descriptor = descriptor;
                return;
            }
        }
#endif
        // Elsewhere a blocked write is cut short by the stop signal itself.
        s.descriptor = STDOUT_FILENO;
        s.owns_descriptor = false;
        return;
    }
    const std::filesystem::path& path = target.path;
    if (path.filename().empty()) fail(Step::create, EISDIR);

    // What the name opens decides, links followed: a device or a FIFO is
    // written as it is. Opened without waiting, so a FIFO without a reader
    // answers at once (ENXIO) instead of blocking, and nothing is truncated.
    for (;;) {
        const int descriptor = file_calls().open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
        if (descriptor >= 0) {
            struct stat opened {};
            if (fstat(descriptor, &opened) != 0) {
                const int error = errno;
                file_calls().close(descriptor);
                fail(Step::create, error);
            }
            if (!S_ISREG(opened.st_mode)) {
                s.descriptor = descriptor;
                s.in_place = true;
                return;
            }
            file_calls().close(descriptor);
            break;  // a regular file: replaced below
        }
        const int error = errno;
        struct stat named {};
        const bool exists = ::stat(path.c_str(), &named) == 0;
        if (error == EINTR || (error == ENXIO && exists && S_ISFIFO(named.st_mode))) {
            // A FIFO nobody reads yet: waited for until a reader comes or
            // the user stops the work.
            throw_if_stopped(progress);
            pollfd none{};
            poll(&none, 0, static_cast<int>(stop_check_interval.count()));
            continue;
        }
        // A device or socket that cannot be opened for writing stays as it
        // is. Anything else (nothing yet, a dangling link, a folder, a file
        // this user may not open but may replace) is left to the replacing,
        // which fails with its own cause where it cannot be done.
        if (exists && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) fail(Step::create, error);
        break;
    }

    // The earlier file (not a link: a link is replaced by a file of the
    // usual permissions) decides the new file's permission bits, and its
    // owner and group where this process may give them away. The file is
    // created with those bits in the one call, so that no other user can
    // open it in between; a new name gets the usual bits (0666 less the
    // umask).
    struct stat earlier {};
    const bool replaces_file = ::lstat(path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode);
    const mode_t mode = replaces_file ? (earlier.st_mode & 0777) : 0666;
    const std::size_t longest_name = longest_name_in(path.parent_path());
    for (int attempt = 0;; ++attempt) {
        s.temporary = temporary_name(path, longest_name);
        // O_EXCL fails when anything of that name exists, a dangling link
        // included; O_NOFOLLOW says the same for systems that differ.
        const int descriptor =
            file_calls().open(s.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                              replaces_file ? (mode & 0700) : mode);
        if (descriptor >= 0) {
            s.descriptor = descriptor;
            s.temporary_exists = true;
            break;
        }
        if (errno != EEXIST || attempt + 1 == max_attempts) fail(Step::create, errno);
    }
    if (!replaces_file) return;
    // Created for its owner alone: the earlier file's owner and group come
    // first, its permissions after, so that nobody reads the new file who
    // could not read the earlier one. Giving a file away takes privileges
    // (root's); without them the group is still kept where this user
    // belongs to it, and otherwise the file is this user's, as any new file.
    if (earlier.st_uid != geteuid() || earlier.st_gid != getegid()) {
        if (file_calls().fchown(s.descriptor, earlier.st_uid, earlier.st_gid) != 0 &&
            file_calls().fchown(s.descriptor, static_cast<uid_t>(-1), earlier.st_gid) != 0 && errno != EPERM) {
            fail(Step::create, errno);
        }
    }
    if (file_calls().fchmod(s.descriptor, mode) != 0) fail(Step::create, errno);
}

void OutputFile::write(std::string_view bytes) {
    State& s = *state_;
    while (!bytes.empty()) {
        const ssize_t written = file_calls().write(s.descriptor, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        const int error = written == 0 ? EIO : errno;
        if (error == EINTR) {
            throw_if_stopped(s.progress);
        } else if (error == EAGAIN || error == EWOULDBLOCK) {
            throw_if_stopped(s.progress);
            wait_until_writable(s.descriptor);
        } else {
            fail(Step::write, error);
        }
    }
}

void OutputFile::commit() {
    State& s = *state_;
    const int descriptor = s.descriptor;
    const bool owned = s.owns_descriptor;
    s.descriptor = -1;
    // The new file's bytes reach the disk before its name replaces the
    // earlier file: a crash or a power cut then leaves the one or the other
    // whole, never an empty file under the target's name.
    if (!s.in_place && s.durable && file_calls().fsync(descriptor) != 0) {
        const int error = errno;
        file_calls().close(descriptor);
        fail(Step::write, error);
    }
    // A close that fails (a full network disk, a device's late error) loses
    // what was written, on every kind of target. Linux has closed the
    // descriptor even then, so it is never closed twice.
    if (owned && file_calls().close(descriptor) != 0 && errno != EINTR) fail(Step::write, errno);
    if (s.in_place) return;
    if (file_calls().rename(s.temporary.c_str(), s.target.path.c_str()) != 0) fail(Step::replace, errno);
    s.temporary_exists = false;
    // And the folder's new entry after it, which makes the replacing itself
    // last. A file system that cannot flush folders says so with EINVAL.
    if (s.durable) {
        const std::filesystem::path folder = s.target.path.parent_path();
        const int handle =
            file_calls().open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (handle >= 0) {
            const int flushed = file_calls().fsync(handle);
            const int error = errno;
            file_calls().close(handle);
            if (flushed != 0 && error != EINVAL && error != EROFS) fail(Step::replace, error);
        }
    }
}

bool OutputFile::in_place() const {
    return state_->in_place;
}

OutputFile::~OutputFile() {
    State& s = *state_;
    if (s.descriptor >= 0 && s.owns_descriptor) file_calls().close(s.descriptor);
    if (s.temporary_exists) ::unlink(s.temporary.c_str());
}

void treat_write_signals_as_failures() {
    // Asked of the process as it is now, not once: a child forked after
    // the first call (whose signals were reset) is guarded as well. A
    // handler the program set itself stays.
    for (const int signal : {SIGXFSZ, SIGPIPE}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL) {
            std::signal(signal, SIG_IGN);
        }
    }
}

FileContents read_whole_file(const std::filesystem::path& file, std::uintmax_t max_bytes) {
    // Opened first and judged on what was opened: no look at the name
    // beforehand can be overtaken by an exchange of the file. Without
    // waiting, a FIFO opens at once (and is then refused, unread).
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {FileReadStatus::not_found, {}, 0};
        return {FileReadStatus::cannot_open, {}, 0};
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat opened {};
    if (fstat(descriptor, &opened) != 0) return {FileReadStatus::cannot_open, {}, 0};
    if (S_ISDIR(opened.st_mode)) return {FileReadStatus::folder, {}, 0};
    if (!S_ISREG(opened.st_mode)) return {FileReadStatus::not_a_file, {}, 0};
    const auto size = static_cast<std::uintmax_t>(opened.st_size);
    if (size > max_bytes) return {FileReadStatus::too_large, {}, size};

    // The size may change after it was asked for: read at most one byte past
    // the bound, which tells a file that has grown beyond it.
    FileContents contents;
    contents.bytes.reserve(static_cast<std::size_t>(size));
    char buffer[64 * 1024];
    while (contents.bytes.size() <= max_bytes) {
        const std::uintmax_t room = max_bytes + 1 - contents.bytes.size();
        const auto wanted = static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof buffer, room));
        const ssize_t got = ::read(descriptor, buffer, wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {FileReadStatus::read_failed, {}, 0};
        if (got == 0) break;
        contents.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (contents.bytes.size() > max_bytes) {
        return {FileReadStatus::too_large, {}, std::max<std::uintmax_t>(size, contents.bytes.size())};
    }
    contents.size = contents.bytes.size();
    return contents;
}

#endif

}  // namespace wave
