// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Text as the program keeps it (UTF-8) and as the system gives it: paths,
// the UTF-16 of Windows, error descriptions, the end of a line.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace wave {

// The end of a line in the text files the program writes: the platform's
// own, so that the files read as text files there.
#if defined(_WIN32)
inline constexpr std::string_view text_line_end = "\r\n";
#else
inline constexpr std::string_view text_line_end = "\n";
#endif

// A path as UTF-8 text and back, the same on every platform (on Windows
// through UTF-16, never through the ANSI code page).
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);

#if defined(_WIN32)
// Text between UTF-8, which the program keeps everywhere, and the UTF-16 of
// Windows' own functions; never through the ANSI code page, which cannot
// hold every name.
std::string utf8_from_wide(std::wstring_view text);
std::wstring wide_from_utf8(std::string_view text);
#endif

// The length of the well-formed UTF-8 sequence at the start of `text` and
// its code point in `code`; 0 where there is none (an empty text, a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, past
// U+10FFFF). The one UTF-8 decoder of the programs.
std::size_t decode_utf8(std::string_view text, std::uint32_t& code);

// Text from outside (a file, an option, a field) made safe to show in a
// message: control characters (those of ASCII but the line break and the
// tab, DEL, the C1 range), the marks that reorder text on screen (every
// bidirectional mark: LRM, RLM, ALM, the embeddings, overrides and
// isolates) and the line and paragraph separators (U+2028, U+2029) become
// visible escapes such as \x1b or \u202e, and bytes that are not UTF-8
// become \xNN. A NUL is shown as \x00 and ends nothing. Other text, Japanese
// included, is kept as it is; a text that needs nothing is returned
// unchanged, so showing a shown text again changes nothing. For a whole
// message, whose own lines stay lines.
std::string visible_text(std::string_view text);

// The same for a value quoted inside a message (between 「」, after a
// field's or an option's name, a file's name): its line breaks, carriage
// returns and tabs are escaped too (\x0a, \x0d, \x09), so that the value
// stays inside its line and cannot add a line of its own (one that reads
// as the program's "エラー: ..."). Shown again by visible_text, it is
// unchanged.
std::string visible_value(std::string_view text);

// `text` cut after its first `longest` characters (code points, never
// inside one) with "…" after them, where it is longer; else as it is. For
// names and values from files that a label or a box shows in one line.
std::string shortened_text(std::string_view text, std::size_t longest);

// The system's description of an error, as UTF-8 text without a trailing
// period or line break, for messages shown to the user.
std::string describe_error(const std::error_code& error);

}  // namespace wave
