// SPDX-License-Identifier: GPL-3.0-or-later

// Outside text shown in messages: what could act on a terminal or a
// message box, or cut a message short, is seen as an escape instead.
#include <gtest/gtest.h>

#include <string>

#include "engine/text_encoding.h"

namespace wave {
namespace {

using namespace std::string_literals;

TEST(VisibleText, EscapesWhatWouldActAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain and Japanese text", "1.0 波形 ±∞", "1.0 波形 ±∞"},
        {"line breaks and tabs", "a\nb\tc", "a\nb\tc"},
        {"a terminal's title and clear screen", "1\x1b]0;T\x07\x1b[2J", "1\\x1b]0;T\\x07\\x1b[2J"},
        {"a NUL in the middle", "1\0zz"s, "1\\x00zz"},
        {"carriage return and DEL", "a\rb\x7f", "a\\x0db\\x7f"},
        {"C1 controls",
         "a\xc2\x85"
         "b\xc2\x9b",
         "a\\u0085b\\u009b"},
        {"marks that reorder the line", "x\xe2\x80\xaey\xe2\x81\xa6z", "x\\u202ey\\u2066z"},
        {"bytes that are not UTF-8",
         "a\xff\xfe"
         "b",
         "a\\xff\\xfeb"},
        {"a cut character", "波"s.substr(0, 2), "\\xe6\\xb3"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"backslashes stay", "C:\\波形\\x1b", "C:\\波形\\x1b"},
        {"four-byte characters stay", "\xf0\x9f\x8c\x8a", "\xf0\x9f\x8c\x8a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visible_text(c.text), c.shown);
        EXPECT_EQ(visible_text(c.shown), c.shown) << "showing a shown text again changes it";
    }
}

TEST(ShortenedText, CutsAfterTheLongestCharacterCountNeverInsideOne) {
    EXPECT_EQ(shortened_text("KELDORAN", 200), "KELDORAN");
    EXPECT_EQ(shortened_text("abcdef", 6), "abcdef");
    EXPECT_EQ(shortened_text("abcdefg", 6), "abcdef…");
    EXPECT_EQ(shortened_text("波形生成ツール", 4), "波形生成…");
    EXPECT_EQ(shortened_text("\xf0\x9f\x8c\x8a\xf0\x9f\x8c\x8a", 1), "\xf0\x9f\x8c\x8a…");
    EXPECT_EQ(shortened_text("", 0), "");
    EXPECT_EQ(shortened_text("x", 0), "…");
}

}  // namespace
}  // namespace wave
