// SPDX-License-Identifier: GPL-3.0-or-later

// The platform's part of text: UTF-16 on Windows and the system's own error
// descriptions, each with its Windows form beside the POSIX one.
#include <algorithm>
#include <string>

#include "engine/text_encoding.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace wave {

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

#if defined(_WIN32)
std::string utf8_from_wide(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::wstring wide_from_utf8(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

namespace {

// The system's own text for an error code, in the user's language; the
// standard library's text would be in the ANSI code page.
std::string system_error_text(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length == 0 ? std::string() : utf8_from_wide({buffer, length});
    LocalFree(buffer);
    return text;
}

}  // namespace
#endif

std::string describe_error(const std::error_code& error) {
    std::string text;
#if defined(_WIN32)
    if (error.category() == std::system_category()) text = system_error_text(error.value());
#endif
    if (text.empty()) text = error.message();
    // The messages put the text in parentheses and end the sentence themselves.
    constexpr std::string_view full_stop = "\u3002";
    while (!text.empty()) {
        if (text.ends_with(full_stop)) {
            text.erase(text.size() - full_stop.size());
        } else if (std::string_view("\r\n .").find(text.back()) != std::string_view::npos) {
            text.pop_back();
        } else {
            break;
        }
    }
    return text;
}

}  // namespace wave
