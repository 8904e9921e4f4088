// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The system calls the one writer makes on a POSIX system, behind one small
// interface: the writer asks file_calls() for each, so that a test can stand
// in for the system and fail any of them (a short write, a full disk at byte
// N, an interrupted call, a failed flush, close or rename) without root,
// devices or small file systems. Each call has the system call's contract:
// -1 and errno on failure.

#if !defined(_WIN32)

#include <sys/types.h>

#include <cstddef>

namespace wave {

class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int descriptor, const void* bytes, size_t size);
    virtual int fsync(int descriptor);
    // Linux's sync_file_range: starts (or waits for) the write-back of a
    // part of a file. Elsewhere it fails with ENOSYS, and the writer does
    // not ask for it.
    virtual int sync_file_range(int descriptor, off_t offset, off_t size, unsigned int flags);
    virtual int close(int descriptor);
    virtual int rename(const char* from, const char* to);
    virtual int fchown(int descriptor, uid_t owner, gid_t group);
    virtual int fchmod(int descriptor, mode_t mode);

    // How many bytes of a new file the writer lets pile up before it starts
    // their write-back (Linux only), so that the flush at the end has
    // little left to wait for. Not a system call: a test makes it small to
    // see the write-back on a small file.
    virtual std::size_t write_back_stretch() const;
};

// The calls in use: the system's, unless a test has put others in place.
FileCalls& file_calls();

// Puts `calls` in place of the system's for as long as the object lives.
// For tests, on one thread, while no file is being written.
class ScopedFileCalls {
public:
    explicit ScopedFileCalls(FileCalls& calls);
    ~ScopedFileCalls();
    ScopedFileCalls(const ScopedFileCalls&) = delete;
    ScopedFileCalls& operator=(const ScopedFileCalls&) = delete;

private:
    FileCalls* earlier_;
};

}  // namespace wave

#endif
