// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <string_view>
#include <utility>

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

// The message of an action that failed: "<action>中にエラーが発生しました: "
// and the description of the cause. `action` names what the user asked for:
// "波形生成", "CSV出力", "画像保存", ...
inline UserMessage action_failure(std::string_view action, std::string_view description) {
    std::string text(action);
    text += "中にエラーが発生しました: ";
    text += description;
    return {MessageKind::error, error_title, std::move(text)};
}

}  // namespace wave
