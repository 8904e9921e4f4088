// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Programs and functions run as processes of their own, for tests of what
// only a process shows: exit statuses, signals, limits, identities. POSIX only.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wave::test_support {

// A shell word that stays one word whatever it holds, for tests that run a
// command line through the shell as scripts do.
inline std::string quoted(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

struct ProcessOptions {
    std::filesystem::path folder;           // the working folder; empty: the test's own
    std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE in bytes
    bool as_unprivileged_user = false;      // run as "nobody" (65534) when started as root
    // A signal for the program, sent once it catches it (its handler is
    // installed: the signal's bit in SigCgt of /proc/<pid>/status) and is
    // in the state the test wants it in (`signal_when`, asked every few
    // milliseconds). A fixed delay knows neither: on a busy machine the
    // program may not have installed its handler yet, and the signal's
    // default action would end it. A program that reaches neither within
    // `signal_wait_limit` fails the test, which says which it never
    // reached, and is killed.
    std::optional<int> signal;
    std::function<bool(pid_t)> signal_when;     // none: as soon as the program catches the signal
    std::string signal_when_said;               // that state in words, for the failure
    std::chrono::milliseconds signal_after{0};  // and not before this: a moment a scenario chose
    std::chrono::milliseconds signal_wait_limit{120'000};
    int signal_times = 1;  // sent this often in a row, as an impatient user presses Ctrl+C
    // Killed this long after its start, or after the signal where one is
    // sent: a hang, not a result.
    std::chrono::milliseconds time_limit{20'000};
    std::string input;  // standard input's bytes
    bool close_standard_output = false;
    std::string standard_output_file;          // standard output goes here instead of being kept
    bool standard_output_appends = false;      // ...at the end of what it holds, as the shell's ">>" opens it
    bool standard_output_reader_gone = false;  // a pipe whose reader has gone, as `| head` leaves it
};

struct ProcessResult {
    int status = -1;              // the exit status; -1 when ended by a signal
    int end_signal = 0;           // the signal that ended it, if one did
    bool timed_out = false;       // killed after the time limit, or after waiting for the signal's moment
    bool signalled = false;       // the signal asked for was sent (a program may end before its moment)
    std::string never_signalled;  // why it was not: what the program never reached while it ran
    std::string out;
    std::string err;
    std::chrono::milliseconds ran{0};           // from start to end
    std::chrono::milliseconds after_signal{0};  // from the signal to the end
};

namespace detail {

// One line's value in /proc/<pid>/status ("SigCgt", "VmRSS"), blanks
// before it taken away; empty where there is none.
inline std::string status_value(pid_t pid, std::string_view name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || line[name.size()] != ':') continue;
        const std::size_t value = line.find_first_not_of(" \t", name.size() + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

// Whether process `pid` catches `signal` by now: the bit of its mask of
// caught signals (SigCgt).
inline bool catches(pid_t pid, int signal) {
    const std::string caught = status_value(pid, "SigCgt");
    if (caught.empty()) return false;
    return ((std::stoull(caught, nullptr, 16) >> (signal - 1)) & 1) != 0;
}

}  // namespace detail

// The resident memory of process `pid` in bytes (VmRSS); 0 once it has ended.
inline std::uint64_t resident_bytes(pid_t pid) {
    const std::string kilobytes = detail::status_value(pid, "VmRSS");
    return kilobytes.empty() ? 0 : std::stoull(kilobytes) * 1024;
}

// Whether the main thread of process `pid` sleeps in a kernel function
// whose name holds `word`: its wchan ("poll_schedule_timeout" while it
// waits in poll). Where the kernel does not name the function ("0"),
// sleeping at all decides.
inline bool sleeps_in(pid_t pid, std::string_view word) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream stat(base + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command's name, which may hold blanks and parentheses.
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size() || line[name_end + 2] != 'S') return false;
    std::ifstream wchan(base + "/wchan");
    std::string function;
    std::getline(wchan, function);
    return function.empty() || function == "0" || function.find(word) != std::string::npos;
}

namespace detail {

// Everything the child does before its work: limits, identity, streams.
inline void prepare_child(const ProcessOptions& options, int in, int out, int err) {
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(125);
    if (options.file_size_limit) {
        const rlimit limit{*options.file_size_limit, *options.file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (options.as_unprivileged_user && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    }
    dup2(in, STDIN_FILENO);
    if (options.close_standard_output) {
        close(STDOUT_FILENO);
    } else if (options.standard_output_reader_gone) {
        int gone[2];
        if (pipe(gone) != 0) _exit(125);
        close(gone[0]);
        dup2(gone[1], STDOUT_FILENO);
        close(gone[1]);
    } else if (!options.standard_output_file.empty()) {
        const int file = open(options.standard_output_file.c_str(),
                              O_WRONLY | O_CREAT | (options.standard_output_appends ? O_APPEND : O_TRUNC), 0644);
        if (file < 0) _exit(125);
        dup2(file, STDOUT_FILENO);
        close(file);
    } else {
        dup2(out, STDOUT_FILENO);
    }
    dup2(err, STDERR_FILENO);
    // The signals the test sends are the program's to handle.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
}

// A child process that has been started: `wait` sends the signal asked
// for, collects what the child writes and returns once it has ended.
// Starting is split from waiting so that a test can start two processes
// from one thread and then wait for them from two: a process copied while
// another thread of the test holds a lock (the allocator's, say) could wait
// for that lock forever.
class Started {
public:
    using Clock = std::chrono::steady_clock;

    Started(const ProcessOptions& options, const std::function<void()>& child) : options_(options) {
        int in[2];
        int out[2];
        int err[2];
        // Closed on exec, so a program started at the same time does not
        // hold this one's pipes open.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        // The child starts with a copy of this process's unwritten stream
        // buffers: written first, or the child would write them again as its own.
        std::fflush(nullptr);
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ < 0) return;
        if (pid_ == 0) {
            prepare_child(options, in[0], out[1], err[1]);
            for (int descriptor : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(descriptor);
            child();
            _exit(126);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        // Standard input is written at once and closed: the tests' inputs are small.
        if (!options.input.empty() && write(in[1], options.input.data(), options.input.size()) < 0) {
            // A program that does not read its input is no failure here.
        }
        close(in[1]);
        out_ = out[0];
        err_ = err[0];
    }

    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    ProcessResult wait() {
        ProcessResult result;
        if (pid_ <= 0 || out_ < 0) return result;
        std::optional<Clock::time_point> signalled;
        pollfd streams[] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        std::string* texts[] = {&result.out, &result.err};
        int open_streams = 2;
        int status = 0;
        bool ended = false;
        while (!ended) {
            const auto now = Clock::now();
            const bool waits_for_signal = options_.signal && !signalled && !result.timed_out;
            if (waits_for_signal && now - started_ >= options_.signal_after && catches(pid_, *options_.signal) &&
                (!options_.signal_when || options_.signal_when(pid_))) {
                for (int time = 0; time < options_.signal_times; ++time) kill(pid_, *options_.signal);
                signalled = now;
                result.signalled = true;
            } else if (waits_for_signal && now - started_ >= options_.signal_wait_limit) {
                result.never_signalled = !catches(pid_, *options_.signal)
                                             ? "it did not catch signal " + std::to_string(*options_.signal)
                                             : "it did not get to the state the signal waits for: " +
                                                   (options_.signal_when_said.empty() ? std::string("(unnamed)")
                                                                                      : options_.signal_when_said);
                ADD_FAILURE() << "process " << pid_ << " ran for " << options_.signal_wait_limit.count()
                              << " ms without being signalled, and is killed: " << result.never_signalled;
                kill(pid_, SIGKILL);
                result.timed_out = true;
            }
            const bool waits_for_end = !options_.signal || signalled;
            if (waits_for_end && !result.timed_out && now - signalled.value_or(started_) >= options_.time_limit) {
                kill(pid_, SIGKILL);
                result.timed_out = true;
            }
            if (open_streams > 0) {
                poll(streams, 2, 10);
                for (int i = 0; i < 2; ++i) {
                    if (streams[i].fd < 0 || (streams[i].revents & (POLLIN | POLLHUP)) == 0) continue;
                    char buffer[65536];
                    const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
                    if (got > 0) {
                        texts[i]->append(buffer, static_cast<std::size_t>(got));
                    } else {
                        close(streams[i].fd);
                        streams[i].fd = -1;
                        --open_streams;
                    }
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0) continue;
            // What is left once the process has ended.
            char buffer[65536];
            for (ssize_t got; (got = read(streams[i].fd, buffer, sizeof buffer)) > 0;) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            }
            close(streams[i].fd);
        }
        out_ = err_ = -1;
        const auto finished = Clock::now();
        result.ran = std::chrono::duration_cast<std::chrono::milliseconds>(finished - started_);
        if (signalled)
            result.after_signal = std::chrono::duration_cast<std::chrono::milliseconds>(finished - *signalled);
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
        return result;
    }

private:
    ProcessOptions options_;
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    Clock::time_point started_;
};

// Runs `child` in a new process and collects what it writes, its status
// and its timing.
inline ProcessResult run(const ProcessOptions& options, const std::function<void()>& child) {
    return Started(options, child).wait();
}

}  // namespace detail

// Starts `program` with `arguments`. The argument list is built before the
// fork, so the child allocates nothing before it runs the program.
inline std::unique_ptr<detail::Started> start_program(const std::string& program,
                                                      const std::vector<std::string>& arguments,
                                                      const ProcessOptions& options = {}) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return std::make_unique<detail::Started>(options, [&] {
        execv(program.c_str(), argv.data());
        _exit(127);
    });
}

// Runs `program` with `arguments`.
inline ProcessResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                                 const ProcessOptions& options = {}) {
    return start_program(program, arguments, options)->wait();
}

// Starts `work` in a child process; what it returns is the result's `out`,
// and it exits with status 0. Limits and identities stay in the child.
inline std::unique_ptr<detail::Started> start_function(const std::function<std::string()>& work,
                                                       const ProcessOptions& options = {}) {
    return std::make_unique<detail::Started>(options, [&] {
        const std::string answer = work();
        std::string_view rest = answer;
        while (!rest.empty()) {
            const ssize_t written = write(STDOUT_FILENO, rest.data(), rest.size());
            if (written <= 0) _exit(1);
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        _exit(0);
    });
}

inline ProcessResult run_function(const std::function<std::string()>& work, const ProcessOptions& options = {}) {
    return start_function(work, options)->wait();
}

}  // namespace wave::test_support
