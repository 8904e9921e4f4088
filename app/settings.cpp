/*
 * Supplies the names that identify the program and the text of its About window, read from files
 * on disk. get_resource_path places a file name in the working directory of the moment, and the
 * two readers take a path such as that. A failed read is not reported as an error to the caller:
 * read_app_identity keeps built-in names, while read_about_text returns the message itself as the
 * text to show. Nothing is cached between calls.
 */
#include "app/settings.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "app/ini_reader.h"
#include "app/text_file.h"

namespace wave {

namespace {

constexpr std::string_view identity_section = "Application";

std::string full_path_text(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    // absolute() gives an empty path when it fails, so the path is then named as it was given.
    return path_to_utf8(error ? file : absolute);
}

std::string about_read_error(std::string_view reason, const std::filesystem::path& file) {
    std::string text = "about.txtファイルの読み込みエラー: ";
    text += reason;
    text += "\nパス: ";
    text += full_path_text(file);
    return text;
}

}  // namespace

AppIdentity fallback_identity() { return {"KELDORAN", "V1.00", "Quillane"}; }

std::filesystem::path get_resource_path(const std::filesystem::path& relative_path) {
    // current_path() is always absolute.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) {
        return relative_path;
    }
    // An absolute argument would replace the folder here, as the path's / operator defines it.
    return folder / relative_path;
}

AppIdentity read_app_identity(const std::filesystem::path& ini_file) {
    AppIdentity identity = fallback_identity();
    const FileContents file = read_whole_file(ini_file);
    if (file.status != FileReadStatus::ok) {
        return identity;
    }
    const IniDocument ini = IniDocument::parse(file.bytes);
    // Each key is taken on its own: if only version is found, the company and the application name
    // keep their fallbacks.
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
    const FileContents file = read_whole_file(about_file);
    switch (file.status) {
        case FileReadStatus::ok:
            // Checked before the line breaks are changed, so bytes in another encoding give a
            // message instead of garbled text.
            if (!is_valid_utf8(file.bytes)) {
                return about_read_error("UTF-8として読み込めません。", about_file);
            }
            return normalise_line_breaks(file.bytes);
        case FileReadStatus::not_found:
            return "about.txtファイルが見つかりません。\nパス: " + full_path_text(about_file);
        case FileReadStatus::folder:
            return about_read_error("フォルダーです。", about_file);
        case FileReadStatus::cannot_open:
            return about_read_error("ファイルを開けません。", about_file);
        case FileReadStatus::read_failed:
            break;
    }
    return about_read_error("読み込み中にエラーが発生しました。", about_file);
}

}  // namespace wave
