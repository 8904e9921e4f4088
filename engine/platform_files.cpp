// SPDX-License-Identifier: GPL-3.0-or-later

// The platform's part of reading and writing files: opening, judging what
// was opened, temporary files and moving them into place, telling whether
// two names reach one file, each with its Windows form beside its POSIX one.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
#if defined(__linux__)
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#endif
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

// Links followed before a name counts as a loop, as the system counts them.
constexpr int max_link_hops = 40;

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

// The names of the temporary files being written, for a process that must
// end at once: slots of static storage that a signal handler can read
// without a lock or an allocation. A name too long for a slot, or a slot
// wanted while all are taken, is simply not listed (the file is then left
// by such an end, as it would be by a crash).
class TemporaryNames {
public:
    using Char = std::filesystem::path::value_type;

    // The slot the name went into, or -1.
    int add(const std::filesystem::path& name) {
        const auto& text = name.native();
        if (text.size() >= longest) return -1;
        for (std::size_t at = 0; at < slot_count; ++at) {
            int expected = free_slot;
            if (!slots_[at].state.compare_exchange_strong(expected, filling)) continue;
            std::copy(text.begin(), text.end(), slots_[at].name);
            slots_[at].name[text.size()] = 0;
            slots_[at].state.store(listed, std::memory_order_release);
            return static_cast<int>(at);
        }
        return -1;
    }

    void remove(int slot) {
        if (slot >= 0) slots_[slot].state.store(free_slot, std::memory_order_release);
    }

    template <class Remove>
    void remove_files(Remove remove_file) {
        for (Slot& slot : slots_) {
            if (slot.state.load(std::memory_order_acquire) == listed) remove_file(slot.name);
        }
    }

private:
    static constexpr std::size_t slot_count = 32;
    static constexpr std::size_t longest = 4096;
    static constexpr int free_slot = 0;
    static constexpr int filling = 1;
    static constexpr int listed = 2;
    static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

    struct Slot {
        std::atomic<int> state{free_slot};
        Char name[longest];
    };
    Slot slots_[slot_count];
};

TemporaryNames temporary_names;

// What tells one place from another: a stream of the process by its
// number, a file by its device and number, an entry of a folder by the
// folder's device and number and the name (folded where the file system
// folds case), or, where a name cannot be looked up, its spelling.
struct PlaceKey {
    enum class Kind { stream, file, entry, spelling };
    Kind kind = Kind::spelling;
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    std::filesystem::path::string_type name;
    friend bool operator==(const PlaceKey&, const PlaceKey&) = default;
};

PlaceKey stream_key(int stream) {
    return {PlaceKey::Kind::stream, 0, static_cast<std::uint64_t>(stream), {}};
}

PlaceKey spelling_key(const std::filesystem::path& path) {
    std::error_code ignored;
    return {PlaceKey::Kind::spelling, 0, 0, std::filesystem::absolute(path, ignored).lexically_normal().native()};
}

std::vector<PlaceKey> place_keys(const OutputTarget& target);

}  // namespace

bool reach_the_same(const OutputTarget& first, const OutputTarget& second) {
    const std::vector<PlaceKey> keys = place_keys(first);
    for (const PlaceKey& key : place_keys(second)) {
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) return true;
    }
    return false;
}

#if defined(_WIN32)

namespace {

[[noreturn]] void fail(OutputFile::Step step, DWORD error) {
    throw OutputError(step, std::error_code(static_cast<int>(error), std::system_category()));
}

// Windows allows 255 UTF-16 units in one part of a path.
constexpr std::size_t longest_name = 255;

struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The volume and the file's number on it, for a file on a disk.
std::optional<FileIdentity> identity_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information)) return {};
    return FileIdentity{information.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

// The same for a name; a folder opens too, with backup semantics.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::optional<FileIdentity> identity = identity_of(handle);
    CloseHandle(handle);
    return identity;
}

// Whether `path` is the very file standard output already is: written
// through it, as the shell's redirection does, never replaced under it.
bool is_standard_output(const std::filesystem::path& path) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return false;
    const std::optional<FileIdentity> stream = identity_of(out);
    return stream && identity_of(path) == stream;
}

// A name as Windows compares names in a folder: without regard to case.
std::wstring folded(const std::wstring& name) {
    if (name.empty()) return name;
    std::wstring upper(name.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                                     upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (length <= 0) return name;
    upper.resize(static_cast<std::size_t>(length));
    return upper;
}

std::vector<PlaceKey> place_keys(const OutputTarget& target) {
    std::vector<PlaceKey> keys;
    auto add_file = [&](const std::optional<FileIdentity>& identity) {
        if (identity) keys.push_back({PlaceKey::Kind::file, identity->volume, identity->index, {}});
    };
    if (target.standard_output || is_standard_output(target.path)) {
        keys.push_back(stream_key(1));
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (out != INVALID_HANDLE_VALUE && out != nullptr) add_file(identity_of(out));
        if (target.standard_output) return keys;
    }
    const std::filesystem::path folder = target.path.parent_path().empty() ? "." : target.path.parent_path();
    if (const std::optional<FileIdentity> place = identity_of(folder)) {
        keys.push_back({PlaceKey::Kind::entry, place->volume, place->index, folded(target.path.filename().native())});
    } else {
        keys.push_back(spelling_key(folded(target.path.native())));
    }
    add_file(identity_of(target.path));
    return keys;
}

}  // namespace

struct OutputFile::State {
    OutputTarget target;
    Progress* progress = nullptr;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool owns_handle = true;
    bool in_place = false;
    std::filesystem::path temporary;
    bool temporary_exists = false;
    int listed_as = -1;  // the temporary file's slot among the names removed at once
    bool finished = false;
    bool placed = false;
    bool durable = durable_writes();

    // Whatever is left undone (a failure, a stop, a constructor that
    // threw) leaves the target as it was.
    ~State() {
        if (handle != INVALID_HANDLE_VALUE && owns_handle) CloseHandle(handle);
        if (temporary_exists) DeleteFileW(temporary.c_str());
        temporary_names.remove(listed_as);
    }

    void open_standard_output();
    bool open_in_place(const std::filesystem::path& path);
    void create_temporary(const std::filesystem::path& path);
};

// Written through the stream itself, as the shell's redirection does.
void OutputFile::State::open_standard_output() {
    handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) fail(Step::write, ERROR_INVALID_HANDLE);
    owns_handle = false;
    in_place = true;
}

// Device names (NUL, CON, COM1) are in no folder: the system is asked what
// the name opens, and a character device or a pipe is written as it is.
// False for a name that is replaced.
bool OutputFile::State::open_in_place(const std::filesystem::path& path) {
    HANDLE existing = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(existing);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        handle = existing;
        in_place = true;
        return true;
    }
    CloseHandle(existing);
    return false;
}

// The new file beside the target, which replaces it once complete.
void OutputFile::State::create_temporary(const std::filesystem::path& path) {
    for (int attempt = 0;; ++attempt) {
        temporary = temporary_name(path, longest_name);
        // CREATE_NEW fails when anything of that name exists, a link included.
        HANDLE created =
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            handle = created;
            temporary_exists = true;
            listed_as = temporary_names.add(temporary);
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt + 1 == max_attempts) fail(Step::create, error);
    }
}

OutputFile::OutputFile(const OutputTarget& target, Progress* progress) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.target = target;
    s.progress = progress;
    // Written through standard output, in place as what the name opens (a
    // device, a pipe), or replaced by a new file.
    if (target.standard_output || is_standard_output(target.path)) {
        s.open_standard_output();
        return;
    }
    if (target.path.filename().empty()) fail(Step::create, ERROR_DIRECTORY);
    if (!s.open_in_place(target.path)) s.create_temporary(target.path);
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

void OutputFile::finish() {
    State& s = *state_;
    if (s.finished) return;
    s.finished = true;
    HANDLE handle = s.handle;
    const bool owned = s.owns_handle;
    s.handle = INVALID_HANDLE_VALUE;
    // The new file's bytes reach the disk before it replaces the earlier
    // file; the move waits for its own entry (MOVEFILE_WRITE_THROUGH).
    if (!s.in_place && s.durable && !FlushFileBuffers(handle)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        fail(Step::write, error);
    }
    // A close that fails loses what was written, on every kind of target.
    if (owned && !CloseHandle(handle)) fail(Step::write, GetLastError());
}

void OutputFile::place() {
    finish();
    State& s = *state_;
    if (s.in_place || s.placed) return;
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
    s.placed = true;
    temporary_names.remove(s.listed_as);
    s.listed_as = -1;
}

// The move itself was written through to the disk (MOVEFILE_WRITE_THROUGH):
// nothing is left to flush.
void OutputFile::persist() {}

void OutputFile::commit() {
    finish();
    place();
    persist();
}

bool OutputFile::in_place() const {
    return state_->in_place;
}

OutputFile::~OutputFile() = default;

bool reader_went_away(const std::error_code& error) {
    if (error.category() == std::system_category()) {
        return error.value() == ERROR_BROKEN_PIPE || error.value() == ERROR_NO_DATA;
    }
    return error == std::errc::broken_pipe;
}

void remove_temporary_files_now() {
    temporary_names.remove_files([](const wchar_t* name) { DeleteFileW(name); });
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
int FileCalls::sync_file_range(int descriptor, off_t offset, off_t size, unsigned int flags) {
#if defined(__linux__)
    return ::sync_file_range(descriptor, offset, size, flags);
#else
    (void)descriptor, (void)offset, (void)size, (void)flags;
    errno = ENOSYS;
    return -1;
#endif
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
std::size_t FileCalls::write_back_stretch() const {
    // Of 8, 16 and 32 MiB, tried on a CSV of 235 MB: 16 left the flush at
    // the end about as little as 8 did, with half the calls; 32 left it
    // more, and keeps more memory dirty.
    return std::size_t{16} << 20;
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

// The write-back of a new file, started while it is being written, so that
// the flush before it takes its name finds little left to do instead of the
// whole file. After each stretch written, its write-back is started without
// waiting, and the stretch before it is waited for: no more than two
// stretches ever wait for the disk, which works while the rest is made. The
// flush at the end stays what makes the file lasting; this only hands it
// less. Linux's sync_file_range does it; elsewhere nothing is done here.
class WriteBack {
public:
    // `size` more bytes went to the end of the file `descriptor`.
    void written(int descriptor, std::size_t size) {
#if defined(__linux__)
        written_ += size;
        const std::uint64_t stretch = file_calls().write_back_stretch();
        while (!given_up_ && stretch > 0 && written_ - started_until_ >= stretch) {
            const auto start = static_cast<off_t>(started_until_);
            const auto length = static_cast<off_t>(stretch);
            if (!sync(descriptor, start, length, SYNC_FILE_RANGE_WRITE)) return;
            if (start >= length &&
                !sync(descriptor, start - length, length,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)) {
                return;
            }
            started_until_ += stretch;
        }
#else
        (void)descriptor, (void)size;
#endif
    }

private:
#if defined(__linux__)
    // False where the file system cannot do it (a call it does not offer, a
    // pipe, an interrupted or short-of-memory call): the flush at the end
    // then does it all, as it would without this. Any other error is the
    // disk refusing the data, which the system reports only once, to the
    // first call that asks: it fails the write here, or the flush after
    // would find nothing wrong.
    bool sync(int descriptor, off_t start, off_t length, unsigned int flags) {
        if (file_calls().sync_file_range(descriptor, start, length, flags) == 0) return true;
        const int error = errno;
        given_up_ = true;
        if (error == EINVAL || error == ENOSYS || error == ESPIPE || error == EOPNOTSUPP || error == EINTR ||
            error == ENOMEM) {
            return false;
        }
        fail(OutputFile::Step::write, error);
    }

    std::uint64_t written_ = 0;
    std::uint64_t started_until_ = 0;  // where the stretches whose write-back was started end
    bool given_up_ = false;
#endif
};

std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

bool same_file(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether `folder` is where the system lists this process's open streams
// by number (/proc/self/fd, and /dev/fd, which leads there).
bool is_stream_folder(const std::filesystem::path& folder) {
    struct stat named {};
    if (::stat(folder.c_str(), &named) != 0 || !S_ISDIR(named.st_mode)) return false;
    for (const char* streams : {"/proc/self/fd", "/proc/thread-self/fd", "/dev/fd"}) {
        struct stat known {};
        if (::stat(streams, &known) == 0 && same_file(named, known)) return true;
    }
    return false;
}

// A stream's number as such a folder lists it: digits alone.
std::optional<int> stream_number(const std::filesystem::path& name) {
    const std::string& text = name.native();
    if (text.empty() || text.size() > 9) return std::nullopt;
    int number = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        number = number * 10 + (digit - '0');
    }
    return number;
}

// Where the link at `path` leads, or nothing where `path` is no link.
std::optional<std::filesystem::path> link_target(const std::filesystem::path& path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISLNK(named.st_mode)) return std::nullopt;
    // The system's own links (those of /proc) give no length: grown until it fits.
    std::string target(named.st_size > 0 ? static_cast<std::size_t>(named.st_size) + 1 : 256, '\0');
    for (;;) {
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        if (target.size() > 65536) return std::nullopt;
        target.resize(target.size() * 2);
    }
    const std::filesystem::path next(target);
    return next.is_absolute() ? next : path.parent_path() / next;
}

// The number of this process's stream that `path` means: /dev/stdout,
// /dev/fd/N, /proc/self/fd/N or a chain of links that ends at one of them,
// or a name of the very file standard output is (but for a terminal or a
// device, which is written in place by its name just the same).
std::optional<int> stream_named_by(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    for (int hop = 0; hop <= max_link_hops; ++hop) {
        // A stream's own entry is a link too, but one that only the system
        // can follow: it ends the chain.
        if (const std::optional<int> number = stream_number(at.filename()); number && is_stream_folder(folder_of(at))) {
            return number;
        }
        const std::optional<std::filesystem::path> next = link_target(at);
        if (!next) break;
        at = *next;
    }
    struct stat named {};
    struct stat out {};
    if (::stat(path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &out) == 0 && same_file(named, out) &&
        !S_ISCHR(out.st_mode)) {
        return STDOUT_FILENO;
    }
    return std::nullopt;
}

// Whether the file system of `folder` finds names without regard to case
// (FAT, exFAT, NTFS, SMB shares, a case-folding folder of ext4).
bool folds_case(const std::filesystem::path& folder) {
#if defined(__linux__)
    struct statfs system {};
    if (statfs(folder.c_str(), &system) == 0) {
        constexpr unsigned long folding[] = {MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC, SMB_SUPER_MAGIC,
                                             CIFS_SUPER_MAGIC,  SMB2_SUPER_MAGIC,
                                             0x5346544e,   // NTFS
                                             0x7366746e};  // the ntfs3 driver's
        const auto type = static_cast<unsigned long>(system.f_type);
        if (std::find(std::begin(folding), std::end(folding), type) != std::end(folding)) return true;
    }
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) return false;
    int flags = 0;
    const bool folded = ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
    ::close(handle);
    return folded;
#elif defined(_PC_CASE_SENSITIVE)
    return pathconf(folder.c_str(), _PC_CASE_SENSITIVE) == 0;
#else
    (void)folder;
    return false;
#endif
}

PlaceKey file_key(const struct stat& file) {
    return {PlaceKey::Kind::file, static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino), {}};
}

// The entry `path` names: its folder as the system knows it, and its name.
PlaceKey entry_key(const std::filesystem::path& path) {
    const std::filesystem::path folder = folder_of(path);
    struct stat place {};
    if (::stat(folder.c_str(), &place) != 0) return spelling_key(path);
    std::string name = path.filename().native();
    if (folds_case(folder)) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    }
    return {PlaceKey::Kind::entry, static_cast<std::uint64_t>(place.st_dev), static_cast<std::uint64_t>(place.st_ino),
            name};
}

std::vector<PlaceKey> stream_keys(int stream) {
    std::vector<PlaceKey> keys{stream_key(stream)};
    struct stat opened {};
    if (fstat(stream, &opened) == 0 && !S_ISCHR(opened.st_mode)) keys.push_back(file_key(opened));
    return keys;
}

// A stream by its number, and the file it is; a name by every entry along
// its chain of links (the link is what is replaced, and a dangling link
// still names where its file would be) and the file it reaches.
std::vector<PlaceKey> place_keys(const OutputTarget& target) {
    if (target.standard_output) return stream_keys(STDOUT_FILENO);
    if (const std::optional<int> stream = stream_named_by(target.path)) return stream_keys(*stream);
    std::vector<PlaceKey> keys;
    std::filesystem::path at = target.path;
    for (int hop = 0; hop <= max_link_hops; ++hop) {
        keys.push_back(entry_key(at));
        const std::optional<std::filesystem::path> next = link_target(at);
        if (!next) break;
        at = *next;
    }
    struct stat reached {};
    if (::stat(target.path.c_str(), &reached) == 0) keys.push_back(file_key(reached));
    return keys;
}

// Whether a failed change of owner means only that this process may not
// make it: no privilege (EPERM), or an owner a user namespace cannot name
// (EINVAL).
bool may_not(int error) {
    return error == EPERM || error == EINVAL;
}

// Whether this process's user namespace maps `group`. A group it does not
// map shows as the overflow group, whichever it is, so two such groups look
// alike and may not be. Where the map cannot be read, every group is.
bool group_mapped(gid_t group) {
#if defined(__linux__)
    const FileContents map = read_whole_file("/proc/self/gid_map", 64 * 1024);
    if (map.status != FileReadStatus::ok) return true;
    for (std::size_t at = 0; at < map.bytes.size();) {
        const std::size_t end = std::min(map.bytes.find('\n', at), map.bytes.size());
        unsigned long long inside = 0;
        unsigned long long outside = 0;
        unsigned long long count = 0;
        if (std::sscanf(map.bytes.substr(at, end - at).c_str(), "%llu %llu %llu", &inside, &outside, &count) == 3 &&
            group >= inside && group - inside < count) {
            return true;
        }
        at = end + 1;
    }
    return false;
#else
    (void)group;
    return true;
#endif
}

// The earlier file's access control list, given to the new file. Where the
// earlier file has none, the new file keeps none either, not even one its
// folder's default gave it.
void copy_access_list(int descriptor, const std::filesystem::path& earlier) {
#if defined(__linux__)
    static constexpr char key[] = "system.posix_acl_access";
    std::vector<char> list(256);
    for (;;) {
        const ssize_t size = lgetxattr(earlier.c_str(), key, list.data(), list.size());
        if (size >= 0) {
            list.resize(static_cast<std::size_t>(size));
            break;
        }
        if (errno == ERANGE && list.size() < 65536) {
            list.resize(list.size() * 4);
            continue;
        }
        if (errno == ENOTSUP) return;  // a file system without such lists
        if (errno != ENODATA) fail(OutputFile::Step::create, errno);
        if (fremovexattr(descriptor, key) != 0 && errno != ENODATA && errno != ENOTSUP) {
            fail(OutputFile::Step::create, errno);
        }
        return;
    }
    if (fsetxattr(descriptor, key, list.data(), list.size(), 0) != 0) fail(OutputFile::Step::create, errno);
#else
    (void)descriptor, (void)earlier;
#endif
}

// One of the process's streams, as a target is written through it.
struct StreamTarget {
    int number = STDOUT_FILENO;
    bool named = false;  // named by a path, not asked for as standard output
};

// The stream the target means, told by its name alone; nothing for a name
// whose opening decides (written in place or replaced). A name that can
// only be a folder's ("out/") is refused here, before anything is opened.
std::optional<StreamTarget> stream_target(const OutputTarget& target) {
    if (target.standard_output) return StreamTarget{STDOUT_FILENO, false};
    if (target.path.filename().empty()) fail(OutputFile::Step::create, EISDIR);
    if (const std::optional<int> stream = stream_named_by(target.path)) return StreamTarget{*stream, true};
    return std::nullopt;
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
    int listed_as = -1;  // the temporary file's slot among the names removed at once
    bool finished = false;
    bool placed = false;
    bool persisted = false;
    bool durable = durable_writes();
    WriteBack write_back;  // of a new file written durably

    // Whatever is left undone (a failure, a stop, a constructor that
    // threw) leaves the target as it was.
    ~State() {
        if (descriptor >= 0 && owns_descriptor) file_calls().close(descriptor);
        if (temporary_exists) ::unlink(temporary.c_str());
        temporary_names.remove(listed_as);
    }

    void open_stream(int number, bool named);
    bool open_in_place(const std::filesystem::path& path);
    void create_replacement(const std::filesystem::path& path);
    void create_temporary(const std::filesystem::path& path, mode_t mode);
    void adopt_access(const std::filesystem::path& path, const struct stat& earlier);
};

// Written through the stream itself, as the shell's redirection does, at
// its own position. A stream named by its number must be one the process
// was started with: the program's own files are all opened close-on-exec,
// and one of them is never written through.
void OutputFile::State::open_stream(int number, bool named) {
    in_place = true;
    if (named) {
        const int flags = fcntl(number, F_GETFD);
        if (flags == -1 || (flags & FD_CLOEXEC) != 0) fail(Step::create, EBADF);
    }
#if defined(__linux__)
    // A pipe is opened anew for a description of this process's own,
    // which may then be made non-blocking: the inherited one is shared
    // with other processes. So a reader that stops reading never holds
    // the work past a stop request.
    if (struct stat out{}; fstat(number, &out) == 0 && S_ISFIFO(out.st_mode)) {
        const std::string name = "/proc/self/fd/" + std::to_string(number);
        const int reopened = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (reopened >= 0) {
            descriptor = reopened;
            return;
        }
    }
#endif
    // Elsewhere a blocked write is cut short by the stop signal itself.
    descriptor = number;
    owns_descriptor = false;
}

// What the name opens decides, links followed: a device, a FIFO or a socket
// is written as it is. Opened without waiting, so a FIFO without a reader
// answers at once (ENXIO) instead of blocking, and nothing is truncated.
// False for a name that is replaced (a regular file, nothing yet, a
// dangling link, a folder, a file this user may not open but may replace).
bool OutputFile::State::open_in_place(const std::filesystem::path& path) {
    for (;;) {
        const int opened_descriptor = file_calls().open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
        if (opened_descriptor >= 0) {
            struct stat opened {};
            if (fstat(opened_descriptor, &opened) != 0) {
                const int error = errno;
                file_calls().close(opened_descriptor);
                fail(Step::create, error);
            }
            if (!S_ISREG(opened.st_mode)) {
                descriptor = opened_descriptor;
                in_place = true;
                return true;
            }
            file_calls().close(opened_descriptor);
            return false;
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
        // is; anything else is left to the replacing, which fails with its
        // own cause where it cannot be done.
        if (exists && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) fail(Step::create, error);
        return false;
    }
}

// The new file that replaces the target once complete. The earlier file
// (not a link: a link is replaced by a file of the usual permissions)
// decides the new file's access; the new file is created for its owner
// alone until it has it. A new name gets the usual bits (0666 less the
// umask).
void OutputFile::State::create_replacement(const std::filesystem::path& path) {
    struct stat earlier {};
    const bool replaces_file = ::lstat(path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode);
    create_temporary(path, replaces_file ? (earlier.st_mode & 0700) : 0666);
    if (replaces_file) adopt_access(path, earlier);
}

// The new file beside the target, created with `mode` in the one call, so
// that no other user can open it before it has its owner and group.
void OutputFile::State::create_temporary(const std::filesystem::path& path, mode_t mode) {
    const std::size_t longest_name = longest_name_in(path.parent_path());
    for (int attempt = 0;; ++attempt) {
        temporary = temporary_name(path, longest_name);
        // O_EXCL fails when anything of that name exists, a dangling link
        // included; O_NOFOLLOW says the same for systems that differ.
        const int created =
            file_calls().open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (created >= 0) {
            descriptor = created;
            temporary_exists = true;
            listed_as = temporary_names.add(temporary);
            return;
        }
        if (errno != EEXIST || attempt + 1 == max_attempts) fail(Step::create, errno);
    }
}

// The earlier file's owner and group first, as the new file actually has
// them (a setgid folder gives its own group), its access control list and
// permissions after, so that nobody reads the new file who could not read
// the earlier one. Giving a file away takes privileges (root's); without
// them the group is still kept where this user belongs to it, and otherwise
// the file is this user's, as any new file, and grants its group nothing.
void OutputFile::State::adopt_access(const std::filesystem::path& path, const struct stat& earlier) {
    struct stat created {};
    if (fstat(descriptor, &created) != 0) fail(Step::create, errno);
    if (created.st_uid != earlier.st_uid || created.st_gid != earlier.st_gid) {
        if (file_calls().fchown(descriptor, earlier.st_uid, earlier.st_gid) != 0) {
            if (!may_not(errno)) fail(Step::create, errno);
            if (created.st_gid != earlier.st_gid &&
                file_calls().fchown(descriptor, static_cast<uid_t>(-1), earlier.st_gid) != 0 && !may_not(errno)) {
                fail(Step::create, errno);
            }
        }
        if (fstat(descriptor, &created) != 0) fail(Step::create, errno);
    }
    // A group the user namespace does not map cannot be told apart from
    // another such group (a setgid folder's): it counts as not kept.
    mode_t mode = earlier.st_mode & 0777;
    if (created.st_gid != earlier.st_gid || !group_mapped(earlier.st_gid)) mode &= ~static_cast<mode_t>(S_IRWXG);
    copy_access_list(descriptor, path);
    if (file_calls().fchmod(descriptor, mode) != 0) fail(Step::create, errno);
}

OutputFile::OutputFile(const OutputTarget& target, Progress* progress) : state_(std::make_unique<State>()) {
    treat_write_signals_as_failures();
    State& s = *state_;
    s.target = target;
    s.progress = progress;
    // Written through one of the process's streams, in place as what the
    // name opens (a device, a FIFO, a socket), or replaced by a new file.
    if (const std::optional<StreamTarget> stream = stream_target(target)) {
        s.open_stream(stream->number, stream->named);
    } else if (!s.open_in_place(target.path)) {
        s.create_replacement(target.path);
    }
}

void OutputFile::write(std::string_view bytes) {
    State& s = *state_;
    const std::size_t size = bytes.size();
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
    if (!s.in_place && s.durable) s.write_back.written(s.descriptor, size);
}

void OutputFile::finish() {
    State& s = *state_;
    if (s.finished) return;
    s.finished = true;
    const int descriptor = s.descriptor;
    const bool owned = s.owns_descriptor;
    s.descriptor = -1;
    // The new file's bytes reach the disk before its name replaces the
    // earlier file: a crash or a power cut then leaves the one or the other
    // whole, never an empty file under the target's name. fsync, not
    // fdatasync: the owner, group and permissions the file was given must
    // last too, and the write-back started while writing has left it
    // little data to wait for.
    if (!s.in_place && s.durable && file_calls().fsync(descriptor) != 0) {
        const int error = errno;
        file_calls().close(descriptor);
        fail(Step::write, error);
    }
    // A close that fails (a full network disk, a device's late error) loses
    // what was written, on every kind of target. Linux has closed the
    // descriptor even then, so it is never closed twice.
    if (owned && file_calls().close(descriptor) != 0 && errno != EINTR) fail(Step::write, errno);
}

void OutputFile::place() {
    finish();
    State& s = *state_;
    if (s.in_place || s.placed) return;
    if (file_calls().rename(s.temporary.c_str(), s.target.path.c_str()) != 0) fail(Step::replace, errno);
    s.temporary_exists = false;
    s.placed = true;
    temporary_names.remove(s.listed_as);
    s.listed_as = -1;
}

// The folder's new entry after the move, which makes the replacing itself
// last. A file system that cannot flush folders says so with EINVAL.
void OutputFile::persist() {
    State& s = *state_;
    if (!s.placed || s.persisted || !s.durable) return;
    s.persisted = true;
    const int handle = file_calls().open(folder_of(s.target.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (handle < 0) return;
    const int flushed = file_calls().fsync(handle);
    const int error = errno;
    file_calls().close(handle);
    if (flushed != 0 && error != EINVAL && error != EROFS) fail(Step::persist, error);
}

void OutputFile::commit() {
    finish();
    place();
    persist();
}

bool OutputFile::in_place() const {
    return state_->in_place;
}

OutputFile::~OutputFile() = default;

bool reader_went_away(const std::error_code& error) {
    return error == std::errc::broken_pipe;
}

void remove_temporary_files_now() {
    temporary_names.remove_files([](const char* name) { ::unlink(name); });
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
