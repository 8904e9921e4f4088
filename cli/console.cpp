// SPDX-License-Identifier: GPL-3.0-or-later

// The platform-specific piece of the command-line program.
#include "cli/console.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/files.h"
#include "engine/text_encoding.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace wave {
namespace {

volatile std::sig_atomic_t interrupt_requested = 0;

// Said where a second stop request ends the process at once, when there is
// no time for the usual printer.
constexpr char interrupted_line[] = "wavegen: 中断しました。\n";

}  // namespace

bool interrupted() {
    return interrupt_requested != 0;
}

#if defined(_WIN32)

namespace {

HANDLE main_thread = nullptr;
volatile LONG stop_honoured = 0;

// Runs on a thread of its own: the flag is set, and a write the main thread
// waits in (a pipe nobody reads) is cut short so that it sees the flag.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (stop_honoured != 0) return TRUE;
    if (interrupt_requested != 0) {
        // A second request while the first is being honoured: the user
        // wants out now. Only the files being written go with the process.
        remove_temporary_files_now();
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), interrupted_line, sizeof interrupted_line - 1, &written, nullptr);
        std::_Exit(130);
    }
    interrupt_requested = 1;
    if (main_thread != nullptr) CancelSynchronousIo(main_thread);
    return TRUE;
}

}  // namespace

void catch_interrupts() {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void ignore_interrupts() {
    stop_honoured = 1;
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8_from_wide(wide[i]));
    LocalFree(wide);
    return arguments;
}

void guard_standard_streams() {}

bool write_standard_error(std::string_view text) {
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        std::fflush(stderr);
        const std::wstring wide = wide_from_utf8(text);
        DWORD written = 0;
        return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), stderr) == text.size();
    return std::fflush(stderr) == 0 && written;
}

bool standard_error_is_terminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void prepare_standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
}

void* load_symbol(const std::filesystem::path& file, const char* symbol, std::string* failure) {
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return nullptr;
    HMODULE library = LoadLibraryW(file.c_str());
    if (library == nullptr) {
        const auto error = static_cast<int>(GetLastError());
        if (failure != nullptr) {
            *failure = path_to_utf8(file) + ": " + describe_error(std::error_code(error, std::system_category()));
        }
        return nullptr;
    }
    void* address = reinterpret_cast<void*>(GetProcAddress(library, symbol));
    if (address == nullptr && failure != nullptr) *failure = path_to_utf8(file) + ": no " + symbol + " in it";
    return address;
}

#else

namespace {

volatile std::sig_atomic_t error_is_terminal = 0;

extern "C" void on_interrupt(int) {
    if (interrupt_requested != 0) {
        // A second request while the first is being honoured (a stop that
        // waits for a slow disk, say): the user wants out now. Only the
        // files being written go with the process; nothing here may
        // allocate or take a lock.
        remove_temporary_files_now();
        // Over a progress bar on a terminal, as the printer says every line.
        static constexpr char blank[] =
            "\r                                                                                \r";
        if (error_is_terminal != 0 && write(STDERR_FILENO, blank, sizeof blank - 1) < 0) {
            // Nothing more can be said then.
        }
        if (write(STDERR_FILENO, interrupted_line, sizeof interrupted_line - 1) < 0) {
            // Nor here: the process ends all the same.
        }
        std::_Exit(130);
    }
    interrupt_requested = 1;
}

}  // namespace

void catch_interrupts() {
    // Without SA_RESTART: a write that waits (for a pipe's reader, say) ends
    // with EINTR, and the writer then sees the flag.
    error_is_terminal = isatty(STDERR_FILENO) != 0 ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    // A terminal closed under the run (SIGHUP) ends it as Ctrl+C does.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void ignore_interrupts() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_IGN);
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

void guard_standard_streams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // Opened for reading only: every write to it fails with EBADF. open
        // takes the lowest free number, which is this stream's.
        const int placeholder = open("/dev/null", O_RDONLY);
        if (placeholder >= 0 && placeholder != stream) close(placeholder);
    }
}

bool write_standard_error(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool standard_error_is_terminal() {
    return isatty(STDERR_FILENO) != 0;
}

void prepare_standard_output() {}

void* load_symbol(const std::filesystem::path& file, const char* symbol, std::string* failure) {
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return nullptr;
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror names the file and the reason.
        const char* reason = dlerror();
        if (failure != nullptr) *failure = reason != nullptr ? reason : path_to_utf8(file) + ": cannot be loaded";
        return nullptr;
    }
    void* address = dlsym(library, symbol);
    if (address == nullptr && failure != nullptr) *failure = path_to_utf8(file) + ": no " + symbol + " in it";
    return address;
}

#endif

}  // namespace wave
