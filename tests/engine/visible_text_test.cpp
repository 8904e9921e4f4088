// SPDX-License-Identifier: GPL-3.0-or-later

// Outside text shown in messages: what could act on a terminal or a
// message box, or cut a message short, is seen as an escape instead.
#include <gtest/gtest.h>

#include <string>

#include "engine/text_encoding.h"

namespace wave {
namespace {

using namespace std::string_literals;

// Pins down how outside text is rendered for messages, comparing exact strings. Three functions
// are covered: visible_value for a value quoted inside a sentence, visible_text for a whole
// message, and shortened_text for a cut to a number of characters. A quoted value passes through
// the first two in turn, so the tables also check that text already escaped comes out unchanged.
// The two differ in line feed and tab, which visible_text keeps and visible_value escapes.
TEST(VisibleText, EscapesWhatWouldActAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // A hex escape in C++ takes as many hex digits as follow, so the split literals keep the next
    // letter b out of it. The s suffix keeps the NUL and what comes after it in the string. Broken
    // UTF-8 is shown byte by byte: 波 cut to two of its three bytes gives \xe6\xb3.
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
        {"marks of direction", "a\u200eb\u200fc\u061cd", "a\\u200eb\\u200fc\\u061cd"},
        {"line and paragraph separators", "a\u2028b\u2029c", "a\\u2028b\\u2029c"},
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
        // This holds because the escapes are plain ASCII and a backslash is left as it is;
        // doubling backslashes would make the text grow with each pass.
        EXPECT_EQ(visible_text(c.shown), c.shown) << "showing a shown text again changes it";
    }
}

// A value quoted in a message: everything that visible_text escapes, and
// what would start a new line or move along it too.
struct QuotedValue {
    // Ends the generated test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    std::string text;
    std::string shown;
};

class VisibleValue : public ::testing::TestWithParam<QuotedValue> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleValue,
    ::testing::Values(
        QuotedValue{"LineFeed", "x\nエラー: 偽", "x\\x0aエラー: 偽"}, QuotedValue{"CarriageReturn", "x\ry", "x\\x0dy"},
        QuotedValue{"CarriageReturnAndLineFeed", "x\r\ny", "x\\x0d\\x0ay"}, QuotedValue{"Tab", "x\ty", "x\\x09y"},
        QuotedValue{"LeftToRightMark", "x\u200ey", "x\\u200ey"},
        QuotedValue{"RightToLeftMark", "x\u200fy", "x\\u200fy"},
        QuotedValue{"ArabicLetterMark", "x\u061cy", "x\\u061cy"}, QuotedValue{"LineSeparator", "x\u2028y", "x\\u2028y"},
        QuotedValue{"ParagraphSeparator", "x\u2029y", "x\\u2029y"},
        QuotedValue{"RightToLeftOverride", "1.0\u202e0.2", "1.0\\u202e0.2"},
        QuotedValue{"EmbeddingsAndPop", "\u202a\u202b\u202cx", "\\u202a\\u202b\\u202cx"},
        QuotedValue{"Isolates", "\u2066a\u2067b\u2068c\u2069", "\\u2066a\\u2067b\\u2068c\\u2069"},
        QuotedValue{"Escape", "\x1b[2J", "\\x1b[2J"},
        QuotedValue{"BellAndNul", std::string("a\x07\0b", 4), "a\\x07\\x00b"},
        QuotedValue{"NextLineOfC1", "a\u0085b", "a\\u0085b"}, QuotedValue{"InvalidUtf8", "a\xff\xc3(", "a\\xff\\xc3("},
        QuotedValue{"JapaneseAndSymbolsKept", "波形 1.0 ±∞ 「値」", "波形 1.0 ±∞ 「値」"},
        QuotedValue{"LetterMarksOfOtherScriptsKept", "שלום مرحبا", "שלום مرحبا"},
        QuotedValue{"EscapesAlreadyShownKept", "x\\x0ay\\u202e", "x\\x0ay\\u202e"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(VisibleValue, IsEscapedToStayInsideItsLine) {
    const QuotedValue& c = GetParam();
    const std::string shown = visible_value(c.text);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(visible_value(shown), shown) << "showing a shown value again changes it";
    EXPECT_EQ(visible_text(shown), shown) << "the whole message's escaping changes the value";
}

// This plain test shares no fixture with the table above, whose cases run under the suite name
// Cases/VisibleValue.
TEST(VisibleValue, AMessagesOwnLinesStayWhileItsValuesAddNone) {
    const std::string value = "1\n2\r\n3\u2028エラー: 偽";
    const std::string message = "「振幅」の値「" + visible_value(value) + "」は数値ではありません。\n次の行\t(タブ)";
    // The value's breaks became escapes before the texts were joined, so the last pass meets only
    // the message's own line feed and tab.
    EXPECT_EQ(visible_text(message),
              "「振幅」の値「1\\x0a2\\x0d\\x0a3\\u2028エラー: 偽」は数値ではありません。\n次の行\t(タブ)");
}

// The limit counts characters, not bytes, and the ellipsis comes on top of it: seven characters
// cut to 4 give five. A text exactly as long as the limit stays whole.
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
