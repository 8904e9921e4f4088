// The platform-specific piece of the command-line program.
#include "cli/console.h"

#include <csignal>
#include <system_error>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <windows.h>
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

bool standard_error_is_terminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void prepare_standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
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

bool standard_error_is_terminal() {
    return isatty(STDERR_FILENO) != 0;
}

void prepare_standard_output() {
    // Without this a closed pipe ends the process with SIGPIPE, leaving no
    // word of what happened.
    std::signal(SIGPIPE, SIG_IGN);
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
