// SPDX-License-Identifier: GPL-3.0-or-later

// The platform-specific piece of the command-line program.
#include "cli/console.h"

#include <csignal>
#include <cstdio>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include "engine/platform.h"
#else
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace wave {
namespace {

volatile std::sig_atomic_t interrupt_requested = 0;

extern "C" void on_interrupt(int) {
    interrupt_requested = 1;
}

}  // namespace

void catch_interrupts() {
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
}

bool interrupted() {
    return interrupt_requested != 0;
}

#if defined(_WIN32)

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8_from_wide(wide[i]));
    LocalFree(wide);
    return arguments;
}

void write_standard_error(std::string_view text) {
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        std::fflush(stderr);
        const std::wstring wide = wide_from_utf8(text);
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool standard_error_is_terminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void prepare_standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
}

bool names_a_device(const std::filesystem::path& target) {
    // Device names (NUL, CON, COM1) are not in any folder, and the C
    // library's file status does not know them: the system is asked what
    // the name opens. Opened for no access, nothing is read or written.
    HANDLE file = CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

void* load_symbol(const std::filesystem::path& file, const char* symbol) {
    HMODULE library = LoadLibraryW(file.c_str());
    if (library == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(library, symbol));
}

void write_standard_output(std::string_view bytes) {
    while (!bytes.empty()) {
        const unsigned piece = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes.size());
        const int written = _write(_fileno(stdout), bytes.data(), piece);
        if (written < 0) throw std::system_error(errno, std::generic_category());
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

#else

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

void write_standard_error(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool standard_error_is_terminal() {
    return isatty(STDERR_FILENO) != 0;
}

void prepare_standard_output() {
    // Without this a closed pipe ends the process with SIGPIPE, leaving no
    // word of what happened.
    std::signal(SIGPIPE, SIG_IGN);
}

bool names_a_device(const std::filesystem::path& target) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(target, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

void* load_symbol(const std::filesystem::path& file, const char* symbol) {
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    return dlsym(library, symbol);
}

void write_standard_output(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

#endif

}  // namespace wave
