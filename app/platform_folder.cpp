// The platform-specific piece of the settings: where the program is working.
#include "app/platform_folder.h"

#include <string>
#include <string_view>
#include <system_error>

namespace wave {

std::optional<std::filesystem::path> current_folder() {
    std::error_code error;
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
            text.erase(text.size() - removed.size());
        }
        return std::filesystem::path(text);
    }
#endif
    return std::nullopt;
}

}  // namespace wave
