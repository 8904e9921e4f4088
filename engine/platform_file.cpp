// The platform-specific piece of the engine that writes files.
#include "engine/platform_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace wave {
namespace {

#if defined(_WIN32)
std::system_error last_error() {
    return std::system_error(static_cast<int>(GetLastError()), std::system_category());
}
#else
std::system_error last_error() {
    return std::system_error(errno, std::generic_category());
}

// Past a file-size limit the kernel sends SIGXFSZ, which ends the process
// unless ignored; ignored, the write fails with EFBIG like any other.
void ignore_file_size_signal() {
    static const bool ignored = [] {
        signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
}
#endif

// A name no other writer picks: the target's name, a random tag and ".part",
// so that a file left by a crash still tells what it was meant to become.
std::filesystem::path candidate_name(const std::filesystem::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    const std::uint64_t tag = random() ^ counter.fetch_add(1);
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix = ".";
    for (int shift = 60; shift >= 0; shift -= 4) suffix += digits[(tag >> shift) & 0xF];
    suffix += ".part";
    std::filesystem::path name = target;
    name += suffix;
    return name;
}

constexpr int max_attempts = 100;

}  // namespace

#if defined(_WIN32)

ExclusiveFile::ExclusiveFile(const std::filesystem::path& target) : target_(target) {
    for (int attempt = 0;; ++attempt) {
        path_ = candidate_name(target);
        // CREATE_NEW fails when anything of that name exists, a link included.
        HANDLE handle =
            CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            handle_ = handle;
            owned_ = true;
            return;
        }
        if (GetLastError() != ERROR_FILE_EXISTS || attempt + 1 == max_attempts) throw last_error();
    }
}

void ExclusiveFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data(), piece, &written, nullptr)) throw last_error();
        bytes.remove_prefix(written);
    }
}

void ExclusiveFile::close() {
    HANDLE handle = static_cast<HANDLE>(handle_);
    handle_ = nullptr;
    if (!CloseHandle(handle)) throw last_error();
}

void ExclusiveFile::replace_target() {
    if (!MoveFileExW(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw last_error();
    }
    owned_ = false;
}

ExclusiveFile::~ExclusiveFile() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
    if (owned_) DeleteFileW(path_.c_str());
}

#else

ExclusiveFile::ExclusiveFile(const std::filesystem::path& target) : target_(target) {
    ignore_file_size_signal();
    for (int attempt = 0;; ++attempt) {
        path_ = candidate_name(target);
        // O_EXCL fails when anything of that name exists, a dangling link
        // included; O_NOFOLLOW says the same for systems that differ.
        const int handle = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (handle >= 0) {
            handle_ = handle;
            owned_ = true;
            return;
        }
        if (errno != EEXIST || attempt + 1 == max_attempts) throw last_error();
    }
}

void ExclusiveFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(handle_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ExclusiveFile::close() {
    const int handle = handle_;
    handle_ = -1;
    if (::close(handle) != 0) throw last_error();
}

void ExclusiveFile::replace_target() {
    if (std::rename(path_.c_str(), target_.c_str()) != 0) throw last_error();
    owned_ = false;
}

ExclusiveFile::~ExclusiveFile() {
    if (handle_ >= 0) ::close(handle_);
    if (owned_) unlink(path_.c_str());
}

#endif

}  // namespace wave
