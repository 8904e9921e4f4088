// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Every file the programs read or write goes through this header: one
// writer that knows the rules for every kind of target, and one reader that
// judges what it opened before it reads.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "engine/progress.h"

namespace wave {

// Where an output goes: a path, or the process's standard output.
struct OutputTarget {
    std::filesystem::path path;
    bool standard_output = false;

    static OutputTarget file(std::filesystem::path path) { return {std::move(path), false}; }
    static OutputTarget to_standard_output() { return {{}, true}; }

    // How messages name it: 「name」 for a file (its last part, never the
    // temporary file it is written as), or standard output.
    std::string subject() const;
};

// The one writer. Every output of both programs (CSV, WAV, chart images,
// presets) is written through it, by these rules:
//
// - A regular file, or a name not taken yet, is written as a new file beside
//   the target, under a unique name that is created exclusively and never
//   through a link, and moved over the target in one step once complete. It
//   keeps the earlier file's permission bits, owner, group and access
//   control list, as far as the process may give them; where the group
//   cannot be kept, the new file grants its group nothing. On any failure,
//   and when the work is stopped, the new file is removed and the earlier
//   file is as it was. A name as long as the file system allows works: the
//   temporary name is shortened to fit.
// - A name that means one of the process's open streams (/dev/stdout,
//   /dev/stderr, /dev/fd/N, /proc/self/fd/N, a link that ends at one of
//   them) or that is the very file standard output already is, is written
//   through that stream, in place, as a shell's redirection does, whatever
//   kind of file the stream is. Only streams the process was started with
//   count: a descriptor of its own is never written through.
// - A device, a FIFO or a socket named as the target (as the opened target
//   shows it, not as its name suggests) is written in place, never replaced
//   or removed. A FIFO without a reader is waited for as long as the work is
//   not stopped; a reader that reads nothing does not hold the work for good.
// - A symbolic link named as the target is replaced by the new file; the
//   file it points to is never written. Only when it points to a device or a
//   FIFO is that written in place, as it would be when named itself.
// - Standard output is written as it is.
//
// - A replaced file's bytes are flushed to the disk before it takes the
//   target's name, and the folder after, so that a crash leaves the earlier
//   file or the new one; where the folder's flush fails after the move, the
//   new file is in place and the failure says so (Step::persist). On Linux
//   the disk is given the bytes while they are written, so that the flush
//   finds little left (FileCalls::write_back_stretch).
//
// Failures throw OutputError; a stop requested through the Progress, while
// waiting for a reader or a full pipe, throws Cancelled.
class OutputFile {
public:
    // Where a failure happened: creating the new file, writing it, moving it
    // over the target, or making the move last (the file is in place then).
    enum class Step { create, write, replace, persist };

    OutputFile(const OutputTarget& target, Progress* progress = nullptr);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // True when the target is written in place (a stream, a device, a FIFO),
    // so that nothing can be taken back.
    bool in_place() const;

    void write(std::string_view bytes);

    // The three steps of commit(), for several outputs that take their
    // places together: every file finished first, then each placed, then
    // each made lasting. finish() flushes and closes the new file (the
    // target is as it was until place()); place() moves it over the target;
    // persist() flushes the target's folder. Each does nothing where there
    // is nothing to do (a file written in place, a step already taken).
    void finish();
    void place();
    void persist();

    // Everything is written: finish(), place() and persist(). Without this
    // call (or place()) the target stays as it was.
    void commit();

private:
    struct State;  // the platform's handle and names
    std::unique_ptr<State> state_;
};

// A failure of the writer, with the step it failed at.
class OutputError : public std::system_error {
public:
    OutputError(OutputFile::Step step, std::error_code code) : std::system_error(code), step_(step) {}
    OutputFile::Step step() const { return step_; }

private:
    OutputFile::Step step_;
};

// Whether `error` says that the reader of a pipe went away (`head` has read
// what it wanted): the end of a run, not a failure to report.
bool reader_went_away(const std::error_code& error);

// The content of an output could not be made: what() is a whole sentence,
// shown after 「…」を書き出せません。
class OutputContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Written {
    friend bool operator==(const Written&, const Written&) = default;
};

// Why an output failed, as one sentence that names the target and the
// cause: "ファイル「wave.csv」に書き込めません (No space left on device)。".
// The caller puts the action's prefix in front.
struct WriteFailure {
    std::string description;
    // The target was a pipe whose reader went away: a command-line program
    // then ends quietly, as `seq 1e9 | head` does.
    bool reader_gone = false;
    friend bool operator==(const WriteFailure&, const WriteFailure&) = default;
};

using WriteOutcome = std::variant<Written, WriteFailure, Cancelled>;

// Writes the output `produce` hands to the file into `target` by the rules
// above. `produce` may fail with OutputError (a failed write), with
// OutputContentError or any other std::exception (its own failure, described
// by what()) or stop with Cancelled; each leaves the target as it was.
WriteOutcome write_output(const OutputTarget& target, const std::function<void(OutputFile&)>& produce,
                          Progress* progress = nullptr);
// The same for bytes already at hand.
WriteOutcome write_output(const OutputTarget& target, std::string_view bytes, Progress* progress = nullptr);

// How write_output words `error`, a failure thrown while `target` was
// written (OutputError, OutputContentError, any other std::exception), for
// callers that hold an OutputFile themselves.
WriteFailure describe_write_failure(const OutputTarget& target, const std::exception_ptr& error);

// Whether `first` and `second` reach one file or stream: the same stream
// (standard output and every name that means it), the same file (through
// links, "." and "..", bind mounts, hard links or another spelling), or one
// name in one folder where neither exists yet (the folder compared as the
// system knows it, the name without regard to case where the file system
// folds case). Two outputs of one run must never do; a name that cannot be
// looked up is compared by its spelling, made absolute.
bool reach_the_same(const OutputTarget& first, const OutputTarget& second);

// Removes at once every temporary file the writer has open, and nothing
// else: for a process that must end now (a second Ctrl+C), from a signal
// handler. Async-signal-safe: it calls nothing but the system's unlink.
void remove_temporary_files_now();

// Whether replaced files are flushed to the disk first (the default):
// wavegen's --no-sync turns it off for the whole process, for scratch disks
// where speed counts more than a crash.
void set_durable_writes(bool durable);
bool durable_writes();

// Ignores the signals a write may raise, so that each is an ordinary failed
// write with a message instead of the silent end of the process: a file
// beyond the size limit (SIGXFSZ) and a pipe whose reader has gone
// (SIGPIPE). Called at the start of every program that writes files.
void treat_write_signals_as_failures();

// Reading

// Why a whole-file read did or did not give the file's bytes.
enum class FileReadStatus {
    ok,
    not_found,    // nothing exists at that path
    folder,       // the path names a folder
    not_a_file,   // a pipe, a device or a socket, which may never end or never answer
    cannot_open,  // it exists but could not be opened (permissions, ...)
    too_large,    // larger than the reader's bound
    read_failed,  // it was opened but reading stopped with an error
};

struct FileContents {
    FileReadStatus status = FileReadStatus::ok;
    std::string bytes;        // the whole file when status is ok, empty otherwise
    std::uintmax_t size = 0;  // bytes found: the file's size, or for too_large at least the bound plus one
};

// Opens the file, reads all of it and closes it again; nothing is kept
// between calls. The bytes are returned exactly as stored. The file is
// opened first, without waiting (a FIFO never blocks the open), and judged
// on what was opened: only a regular file (or a link to one) is read, so no
// file exchanged for a pipe or a device after any look at its name can
// block or flood the reader, and no more than `max_bytes` are ever held: a
// longer file is reported as too large.
FileContents read_whole_file(const std::filesystem::path& file, std::uintmax_t max_bytes);

}  // namespace wave
