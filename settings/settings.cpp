// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/settings.h"
#include "engine/text_encoding.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "settings/ini_reader.h"
#include "settings/platform_folder.h"
#include "settings/text_file.h"
#include "wave_version.h"

namespace wave {

namespace {

constexpr std::string_view identity_section = "Application";

// A settings file holds three short entries; one of megabytes is something
// else, and reading it would only cost memory and time at start-up.
constexpr std::uintmax_t max_settings_bytes = 4 * 1024 * 1024;
// The About window shows the whole text; far beyond any real About text,
// yet small enough to show at once.
constexpr std::uintmax_t max_about_bytes = 8 * 1024 * 1024;

// Whole numbers with a comma every three digits, as sizes are shown to users.
std::string grouped(std::uintmax_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

// Shown after "パス: " on a line of its own: a folder's name may hold a line
// break, which would add a line to the message.
std::string full_path_text(const std::filesystem::path& file) {
    if (file.is_absolute()) {
        return visible_value(path_to_utf8(file));
    }
    const std::optional<std::filesystem::path> folder = current_folder();
    return visible_value(path_to_utf8(folder ? *folder / file : file));
}

std::string about_read_error(std::string_view reason, const std::filesystem::path& file) {
    std::string text = "about.txtファイルの読み込みエラー: ";
    text += reason;
    text += "\nパス: ";
    text += full_path_text(file);
    return text;
}

}  // namespace

AppIdentity fallback_identity() {
    return {"KELDORAN", "V1.00", "Quillane"};
}

std::optional<std::filesystem::path> data_folder_of(const std::filesystem::path& program_folder) {
    std::filesystem::path data = (program_folder / data_folder_from_program).lexically_normal();
    // "bin/." normalises to "bin/", which Windows does not open as a folder.
    if (data.filename().empty()) data = data.parent_path();
    for (const char* shipped : {"setting.ini", "about.txt"}) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(data / shipped, error))) return data;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> installed_data_folder() {
    const std::optional<std::filesystem::path> program = program_folder();
    if (!program) return std::nullopt;
    return data_folder_of(*program);
}

std::filesystem::path get_resource_path(const std::filesystem::path& relative_path) {
    // An installed program has its data folder; one started where it was
    // built reads the working directory's files.
    if (const std::optional<std::filesystem::path> data = installed_data_folder()) return *data / relative_path;
    const std::optional<std::filesystem::path> folder = current_folder();
    if (!folder) {
        return relative_path;
    }
    return *folder / relative_path;
}

AppIdentity read_app_identity(const std::filesystem::path& ini_file) {
    AppIdentity identity = fallback_identity();
    const FileContents file = read_whole_file(ini_file, max_settings_bytes);
    if (file.status != FileReadStatus::ok) {
        return identity;
    }
    const IniDocument ini = IniDocument::parse(file.bytes);
    auto take = [&](std::string_view key, std::string& target) {
        IniDocument::Value value = ini.value(identity_section, key);
        if (value.found()) {
            target = std::move(value.text);
        }
    };
    take("company", identity.company);
    take("version", identity.version);
    take("app_name", identity.app_name);
    return identity;
}

std::string read_about_text(const std::filesystem::path& about_file) {
    const FileContents file = read_whole_file(about_file, max_about_bytes);
    switch (file.status) {
        case FileReadStatus::ok:
            if (!is_valid_utf8(file.bytes)) {
                return about_read_error("UTF-8として読み込めません。", about_file);
            }
            return normalise_line_breaks(file.bytes);
        case FileReadStatus::not_found:
            return "about.txtファイルが見つかりません。\nパス: " + full_path_text(about_file);
        case FileReadStatus::folder:
            return about_read_error("フォルダーです。", about_file);
        case FileReadStatus::not_a_file:
            return about_read_error("通常のファイルではありません。", about_file);
        case FileReadStatus::cannot_open:
            return about_read_error("ファイルを開けません。", about_file);
        case FileReadStatus::too_large:
            return about_read_error("ファイルが大きすぎます (" + grouped(file.size) + " バイト、上限 " +
                                        grouped(max_about_bytes) + " バイト)。",
                                    about_file);
        case FileReadStatus::read_failed:
            break;
    }
    return about_read_error("読み込み中にエラーが発生しました。", about_file);
}

}  // namespace wave
