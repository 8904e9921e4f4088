// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

namespace wave {

enum class MessageKind { error, warning, information };

// A message for the user, shown by the window as a modal box. Texts are UTF-8.
struct UserMessage {
    MessageKind kind = MessageKind::information;
    std::string title;
    std::string text;

    friend bool operator==(const UserMessage&, const UserMessage&) = default;
};

inline constexpr const char* error_title = "エラー";
inline constexpr const char* warning_title = "警告";
inline constexpr const char* success_title = "成功";

}  // namespace wave
