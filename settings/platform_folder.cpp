// SPDX-License-Identifier: GPL-3.0-or-later

// The platform-specific piece of the settings: where the program is working.
#include "settings/platform_folder.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <string>
#include <string_view>
#include <system_error>

namespace wave {

std::optional<std::filesystem::path> current_folder() {
    std::error_code error;
    // The error_code overload reports failure through `error` instead of throwing, so the code
    // below can still try another source.
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (!error) {
        return folder;
    }
#if defined(__linux__)
    // The kernel still knows a removed working directory by the path it had,
    // marked as deleted.
    folder = std::filesystem::read_symlink("/proc/self/cwd", error);
    if (!error && folder.is_absolute()) {
        std::string text = folder.string();
        constexpr std::string_view removed = " (deleted)";
        if (text.ends_with(removed)) {
            // "/home/work (deleted)" becomes "/home/work"; the path returned may no longer exist
            // and serves for messages.
            text.erase(text.size() - removed.size());
        }
        return std::filesystem::path(text);
    }
#endif
    return std::nullopt;
}

std::optional<std::filesystem::path> program_folder() {
#if defined(_WIN32)
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return std::nullopt;
        // A name that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length means a whole name; otherwise the buffer doubles, 260 to 520 and so on.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
#elif defined(__linux__)
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    // Should the executable have been deleted, the kernel's " (deleted)" mark is part of the file
    // name and goes with it here.
    return program.parent_path();
#else
    return std::nullopt;
#endif
}

}  // namespace wave
