// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace wave {

// The names shown in the window's header and in the version box. UTF-8.
struct AppIdentity {
    std::string company;
    std::string version;
    std::string app_name;

    friend bool operator==(const AppIdentity&, const AppIdentity&) = default;
};

// What the program calls itself when setting.ini does not say otherwise:
// "KELDORAN", "V1.00", "Quillane".
AppIdentity fallback_identity();

// The data folder of an installed program, when there is one: share/quillane
// beside the program's bin folder on Linux, the program's own folder on
// Windows, where the programs come as one folder with their data. It counts
// only where it holds setting.ini or about.txt, so a program that was merely
// built (whose folder holds neither on Windows) reads the working directory.
std::optional<std::filesystem::path> installed_data_folder();
// The same for a program in `program_folder`.
std::optional<std::filesystem::path> data_folder_of(const std::filesystem::path& program_folder);

// `relative_path` inside the resource directory: the installed data folder
// for an installed program (wherever it was installed to), else the current
// working directory, made absolute. Worked out anew on every call. Should
// neither be available, `relative_path` is returned as given, so that
// reading it simply fails.
std::filesystem::path get_resource_path(const std::filesystem::path& relative_path);

// Reads company, version and app_name from section "Application" of the INI
// file (format and fault handling: settings/ini_reader.h). Never fails: each value
// that the file does not provide, or that cannot be read, takes its fallback;
// a missing, unopenable or non-UTF-8 file gives the fallback identity. A key
// present without a value gives the empty text.
AppIdentity read_app_identity(const std::filesystem::path& ini_file);

// The text of the About window with every line break turned into "\n";
// nothing else is changed (a byte-order mark stays as U+FEFF). When the file
// is missing or unreadable, a Japanese message saying so and naming the full
// path takes its place.
std::string read_about_text(const std::filesystem::path& about_file);

}  // namespace wave
