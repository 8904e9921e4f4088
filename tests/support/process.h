// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Programs and functions run as processes of their own, for tests of what
// only a process shows: exit statuses, signals, limits, identities. POSIX only.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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
    std::optional<int> signal;              // sent after `signal_after`
    std::chrono::milliseconds signal_after{300};
    std::chrono::milliseconds time_limit{20'000};  // killed after this: a hang, not a result
    std::string input;                             // standard input's bytes
    bool close_standard_output = false;
    std::string standard_output_file;  // standard output goes here instead of being kept
};

struct ProcessResult {
    int status = -1;         // the exit status; -1 when ended by a signal
    int end_signal = 0;      // the signal that ended it, if one did
    bool timed_out = false;  // killed after the time limit
    std::string out;
    std::string err;
    std::chrono::milliseconds ran{0};           // from start to end
    std::chrono::milliseconds after_signal{0};  // from the signal to the end
};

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
    } else if (!options.standard_output_file.empty()) {
        const int file = open(options.standard_output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

// Runs `child` in a new process and collects what it writes, its status
// and its timing.
inline ProcessResult run(const ProcessOptions& options, const std::function<void()>& child) {
    using Clock = std::chrono::steady_clock;
    int in[2];
    int out[2];
    int err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    // The child starts with a copy of this process's unwritten stream
    // buffers: written first, or the child would write them again as its own.
    std::fflush(nullptr);
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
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

    ProcessResult result;
    std::optional<Clock::time_point> signalled;
    pollfd streams[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[] = {&result.out, &result.err};
    int open_streams = 2;
    int status = 0;
    bool ended = false;
    while (!ended) {
        const auto now = Clock::now();
        if (options.signal && !signalled && now - started >= options.signal_after) {
            kill(pid, *options.signal);
            signalled = now;
        }
        if (now - started >= options.time_limit && !result.timed_out) {
            kill(pid, SIGKILL);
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
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    for (pollfd& stream : streams) {
        if (stream.fd < 0) continue;
        // What is left once the process has ended.
        char buffer[65536];
        for (ssize_t got; (got = read(stream.fd, buffer, sizeof buffer)) > 0;) {
            (stream.fd == out[0] ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
        }
        close(stream.fd);
    }
    const auto finished = Clock::now();
    result.ran = std::chrono::duration_cast<std::chrono::milliseconds>(finished - started);
    if (signalled) result.after_signal = std::chrono::duration_cast<std::chrono::milliseconds>(finished - *signalled);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
    return result;
}

}  // namespace detail

// Runs `program` with `arguments`.
inline ProcessResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                                 const ProcessOptions& options = {}) {
    return detail::run(options, [&] {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    });
}

// Runs `work` in a child process; what it returns is the result's `out`,
// and it exits with status 0. Limits and identities stay in the child.
inline ProcessResult run_function(const std::function<std::string()>& work, const ProcessOptions& options = {}) {
    return detail::run(options, [&] {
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

}  // namespace wave::test_support
