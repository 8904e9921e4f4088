// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <filesystem>
#include <optional>

namespace wave {

// The process's working directory as an absolute path. Where the folder has
// been removed while the program runs, the path it had (so that messages can
// still name where a file was looked for); nothing where even that is unknown.
std::optional<std::filesystem::path> current_folder();

// The folder that holds the running program's executable; nothing where the
// platform does not tell.
std::optional<std::filesystem::path> program_folder();

}  // namespace wave
