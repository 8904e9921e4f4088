// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/ini_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/progress.h"

namespace wave {
namespace {

using Lookup = IniDocument::Lookup;
using Fault = IniDocument::Fault;
using Problem = IniDocument::Problem;

// Parses small INI texts held in memory and checks what lookups and the list of problems give
// back, with no disk involved. Short texts sit in tables that one loop walks; helper functions
// build the long ones, whose expansion costs far more than their size suggests. A parsed document
// is not a passive table: its lookups draw on one shared work budget, so in the tests that exhaust
// it the order of the lookups is part of the test. StopAfter stands in for the user and answers
// the stop questions a long lookup asks.
struct LookupCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    Lookup status;
    std::string value;  // expected only when found
};

TEST(IniLookup, ResolvesSectionsDefaultsAndReferences) {
    // An expansion reads from left to right and does not scan its own result again. So `%%(j)s`
    // gives the plain text `%(j)s`, because the first two signs are used up as an escape, and
    // `%%%%` gives `%%`. In the nested case `b` becomes `1`, an escaped percent sign and `1`, that
    // is `1%1`, which `k` then puts in brackets.
    const LookupCase cases[] = {
        {"plain", "[s]\nk = v", "s", "k", Lookup::found, "v"},
        {"key folded both ways", "[s]\nKeY = v", "s", "kEy", Lookup::found, "v"},
        {"non-ascii key", "[s]\n色 = 赤", "s", "色", Lookup::found, "赤"},
        {"non-ascii section", "[設定]\nk = v", "設定", "k", Lookup::found, "v"},
        {"quotes kept", "[s]\nk = \"v\"", "s", "k", Lookup::found, "\"v\""},
        {"missing section", "[s]\nk = v", "t", "k", Lookup::no_section, ""},
        {"section name exact", "[S]\nk = v", "s", "k", Lookup::no_section, ""},
        {"missing key", "[s]\nk = v", "s", "j", Lookup::no_key, ""},
        {"key from DEFAULT", "[DEFAULT]\nk = d\n[s]", "s", "k", Lookup::found, "d"},
        {"section beats DEFAULT", "[DEFAULT]\nk = d\n[s]\nk = v", "s", "k", Lookup::found, "v"},
        {"DEFAULT makes no section", "[DEFAULT]\nk = d", "s", "k", Lookup::no_section, ""},
        {"BOM skipped", "\xEF\xBB\xBF[s]\nk = v", "s", "k", Lookup::found, "v"},
        {"BOM only at the start", "[s]\n\xEF\xBB\xBFk = v", "s", "k", Lookup::no_key, ""},
        {"percent escape", "[s]\nk = 5%% of %%%%", "s", "k", Lookup::found, "5% of %%"},
        {"escape before parenthesis", "[s]\nj = x\nk = %%(j)s", "s", "k", Lookup::found, "%(j)s"},
        {"reference", "[s]\nj = x\nk = <%(j)s>", "s", "k", Lookup::found, "<x>"},
        {"reference defined later", "[s]\nk = %(j)s\nj = x", "s", "k", Lookup::found, "x"},
        {"reference name folded", "[s]\nJay = x\nk = %(jAY)s", "s", "k", Lookup::found, "x"},
        {"non-ascii reference name folded only in ascii", "[s]\nÄb = x\nk = %(ÄB)s", "s", "k", Lookup::found, "x"},
        {"non-ascii letters not folded", "[s]\nÄb = x\nk = %(äb)s", "s", "k", Lookup::unknown_reference, ""},
        {"reference into DEFAULT", "[DEFAULT]\nj = d\n[s]\nk = %(j)s", "s", "k", Lookup::found, "d"},
        {"DEFAULT value expanded in the asking section", "[DEFAULT]\nk = %(j)s!\n[s]\nj = x\n[t]\nj = y", "t", "k",
         Lookup::found, "y!"},
        {"nested references", "[s]\na = 1\nb = %(a)s%%%(a)s\nk = [%(b)s]", "s", "k", Lookup::found, "[1%1]"},
        {"lone percent", "[s]\nk = 50% off", "s", "k", Lookup::bad_percent, ""},
        {"percent at the end", "[s]\nk = 50%", "s", "k", Lookup::bad_percent, ""},
        {"percent and letter", "[s]\nk = %d", "s", "k", Lookup::bad_percent, ""},
        {"unclosed reference", "[s]\nj = x\nk = %(j", "s", "k", Lookup::bad_percent, ""},
        {"reference without s", "[s]\nj = x\nk = %(j)d", "s", "k", Lookup::bad_percent, ""},
        {"reference at the end without s", "[s]\nj = x\nk = %(j)", "s", "k", Lookup::bad_percent, ""},
        {"unknown reference", "[s]\nk = %(nobody)s", "s", "k", Lookup::unknown_reference, ""},
        {"empty reference name", "[s]\nk = %()s", "s", "k", Lookup::unknown_reference, ""},
        {"reference to another section", "[t]\nj = x\n[s]\nk = %(j)s", "s", "k", Lookup::unknown_reference, ""},
        {"fault of the referenced value", "[s]\nj = 50%\nk = %(j)s", "s", "k", Lookup::bad_percent, ""},
        {"self reference", "[s]\nk = %(k)s", "s", "k", Lookup::too_deep, ""},
        {"circle", "[s]\nk = %(j)s\nj = %(k)s", "s", "k", Lookup::too_deep, ""},
        {"faulty neighbour unaffected", "[s]\nj = 50%\nk = fine", "s", "k", Lookup::found, "fine"},
    };
    for (const LookupCase& c : cases) {
        // Each case gets a document of its own, so neither faults nor spent work pass from one
        // case to the next.
        const IniDocument::Value value = IniDocument::parse(c.text).value(c.section, c.key);
        EXPECT_EQ(value.status, c.status) << c.name;
        // The text is compared after failures too: a failed lookup has to leave it empty, so `50%
        // off` must not give back the `50` in front of the fault.
        EXPECT_EQ(value.text, c.value) << c.name;
    }
}

// k0 = %(k1)s, k1 = %(k2)s, ..., the last one plain: `references` references
// have to be followed to read k0.
std::string reference_chain(int references) {
    // With 2 references the text is `k0 = %(k1)s`, `k1 = %(k2)s`, `k2 = end`; with 0 it is `k0 =
    // end` alone.
    std::string text = "[s]\n";
    for (int i = 0; i < references; ++i) {
        text.append("k").append(std::to_string(i));
        text.append(" = %(k").append(std::to_string(i + 1)).append(")s\n");
    }
    // The loop's last key already refers to this number, so leaving this entry out would end the
    // chain in an unknown reference.
    text.append("k").append(std::to_string(references)).append(" = end\n");
    return text;
}

TEST(IniLookup, FollowsTenNestedReferencesButNotEleven) {
    const IniDocument ten = IniDocument::parse(reference_chain(10));
    EXPECT_EQ(ten.value("s", "k0").status, Lookup::found);
    EXPECT_EQ(ten.value("s", "k0").text, "end");

    // Both lookups below use one document: the depth is counted from the key asked for, and the
    // refusal of `k0` does not spoil `k1`, which starts one step further along.
    const IniDocument eleven = IniDocument::parse(reference_chain(11));
    EXPECT_EQ(eleven.value("s", "k0").status, Lookup::too_deep);
    EXPECT_EQ(eleven.value("s", "k1").text, "end");  // ten deep from there
}

// Ten levels, each referring to the next one 20 times: 20^10 copies of the
// last value, or as many references to follow when it is empty.
std::string reference_fan(const char* last_value) {
    std::string text = "[s]\n";
    for (int level = 0; level < 10; ++level) {
        text.append("k").append(std::to_string(level)).append(" =");
        // Each reference is preceded by a blank, so even an empty last value leaves blanks between
        // the copies.
        for (int copy = 0; copy < 20; ++copy) text.append(" %(k").append(std::to_string(level + 1)).append(")s");
        text.append("\n");
    }
    // `small` goes through `k9` to `k10`, which is 21 references. With a last value of 16
    // characters it comes to 20 copies and the 19 blanks between them, 339 characters.
    return text.append("k10 = ").append(last_value).append("\nsmall = %(k9)s\n");
}

TEST(IniLookup, StopsExpansionsThatWouldNotEnd) {
    for (const char* last_value : {"xxxxxxxxxxxxxxxx", ""}) {
        SCOPED_TRACE(last_value);
        // From `k0` to `k10` is exactly ten references, a depth that is still allowed, so the
        // refusal has to come from the amount of the expansion and not from its depth.
        const IniDocument ini = IniDocument::parse(reference_fan(last_value));
        EXPECT_EQ(ini.value("s", "k0").status, Lookup::too_large);
        // A value two levels above the last one is within bounds.
        EXPECT_EQ(ini.value("s", "small").status, Lookup::found);
    }
}

// References that name one long key over and over, each lookup within the
// bounds of depth, size and count: `k` expands to nothing, after
// 100 x 99 references to a name of 20,000 characters, which the reader
// scans, folds and compares each time.
std::string long_name_bomb() {
    // Over the whole expansion of `k` the name is met 9,900 times, which makes 198 million
    // characters to scan, from a text of about 2 MB.
    const std::string name(20'000, 'L');
    std::string text = "[s]\n" + name + " =\nx =";
    for (int i = 0; i < 99; ++i) text += " %(" + name + ")s";
    text += "\nk =";
    for (int i = 0; i < 100; ++i) text += " %(x)s";
    return text + "\nplain = v\nshort = <%(plain)s>\n";
}

TEST(IniLookup, ExpansionsThatTakeMoreWorkThanAnyFileNeedsAreRefused) {
    const IniDocument ini = IniDocument::parse(long_name_bomb());
    // This lookup has to come first, as it is the one that spends the budget. Without it `short`
    // would give `<v>`, as it does in the fresh document at the end.
    EXPECT_EQ(ini.value("s", "k").status, Lookup::too_much_work);
    // The budget is the document's: once spent, whatever needs work fails;
    // an empty value needs none.
    EXPECT_EQ(ini.value("s", "short").status, Lookup::too_much_work);
    // A value without any reference needs work as well, if only for its single character, so it
    // fails like the others.
    EXPECT_EQ(ini.value("s", "plain").status, Lookup::too_much_work);
    EXPECT_EQ(ini.value("s", "x").status, Lookup::too_much_work);
    // Another document has a budget of its own.
    EXPECT_EQ(IniDocument::parse(long_name_bomb()).value("s", "short").text, "<v>");
}

TEST(IniLookup, TheBudgetLeavesRoomForEveryLookupOfRealFiles) {
    // A file that uses references the ordinary way, read as often as a
    // reader ever reads one and far more: every value every time.
    const IniDocument ini =
        IniDocument::parse("[DEFAULT]\nunit = Hz\n[s]\nbase = 1000\nk = %(base)s %(unit)s\nj = [%(k)s, %(k)s]\n");
    // One round follows 6 references: `k` twice, and `base` and `unit` in each of the two. Since a
    // budget is never refilled between lookups of one document, a limit set too low would show in
    // some later round. ASSERT ends the test there instead of reporting every round that follows.
    for (int round = 0; round < 10'000; ++round) {
        ASSERT_EQ(ini.value("s", "j").text, "[1000 Hz, 1000 Hz]") << "round " << round;
    }
    // The largest expansions the other bounds let through, a MiB each, as
    // many as a preset has values.
    const std::string chunk(1024, 'v');
    std::string text = "[s]\nc = " + chunk + "\nk =";
    // 1,023 copies of 1,024 bytes are 1,047,552 bytes, one chunk short of a full MiB.
    for (int i = 0; i < 1023; ++i) text += "%(c)s";
    const IniDocument large = IniDocument::parse(text);
    // Sixty rounds on one document produce close to 63 million bytes in all, and the budget has to
    // cover them together.
    for (int round = 0; round < 60; ++round) {
        ASSERT_EQ(large.value("s", "k").text.size(), 1023u * 1024u) << "round " << round;
    }
}

// A stop the user asks for after the lookup has started.
class StopAfter final : public Progress {
public:
    explicit StopAfter(int checks) : checks_left_(checks) {}
    // The amounts reported are of no interest here; only the stop questions are counted.
    void report(std::uint64_t, std::uint64_t) override {}
    bool stop_requested() override {
        ++checks_;
        // The old value is compared before it is lowered. With 2 the first two questions see 2 and
        // 1 and get no, the third sees 0 and gets yes. The counter then goes below zero, so each
        // later question gets yes too.
        return checks_left_-- <= 0;
    }
    int checks() const { return checks_; }

private:
    int checks_left_;
    int checks_ = 0;
};

TEST(IniLookup, ALongExpansionStopsWhenAsked) {
    const IniDocument ini = IniDocument::parse(long_name_bomb());
    StopAfter stop(2);
    // A stop leaves the lookup as an exception, not as a status, so a caller that passes a
    // Progress has to be ready for both.
    EXPECT_THROW(ini.value("s", "k", &stop), Cancelled);
    // Three questions are two answered no and one answered yes. A smaller count would mean that
    // the stop never came into play, a larger one that the lookup went on after the yes.
    EXPECT_EQ(stop.checks(), 3) << "the stop was not looked at during the expansion";
    // Without a stop the same lookup ends by itself.
    StopAfter never(1'000'000);
    // The lookup asks fewer than a million times, so it runs into its own bound and returns a
    // status instead of throwing.
    EXPECT_EQ(ini.value("s", "k", &never).status, Lookup::too_much_work);
}

TEST(IniLookup, InvalidUtf8MakesEveryValueUnreadable) {
    // The byte C3 opens a sequence of two bytes, and the parenthesis after it cannot be the second
    // one. Only `j` is damaged, yet `k` is lost with it, because the text is judged as a whole.
    const IniDocument ini = IniDocument::parse("[s]\nk = v\nj = \xC3(\n");
    EXPECT_FALSE(ini.readable());
    EXPECT_EQ(ini.value("s", "k").status, Lookup::unreadable);
    EXPECT_EQ(ini.value("s", "j").status, Lookup::unreadable);
    EXPECT_EQ(ini.value("s", "k").text, "");
}

TEST(IniContinuation, DeeperLinesJoinTheValueWithLineBreaks) {
    struct Case {
        const char* name;
        std::string text;  // read as section "s"
        std::string value_of_k;
    };
    // What counts is the indentation compared with that of the key, not the look of the line: `  j
    // = b` continues `k`, but is an entry of its own once `k` is indented just as far. Blank lines
    // stay only when a deeper line follows, so `a`, `b`, blank, `c` keeps the gap, while blanks
    // before the next key vanish. A comment line leaves no gap at all.
    const Case cases[] = {
        {"one more line", "k = a\n  b", "a\nb"},
        {"looks like an entry", "k = a\n  j = b", "a\nj = b"},
        {"looks like a section", "k = a\n  [t]", "a\n[t]"},
        {"tab indentation", "k = a\n\tb", "a\nb"},
        {"parts trimmed", "k = a\n   b  \t", "a\nb"},
        {"empty first part", "k =\n  b", "\nb"},
        {"blank line inside", "k = a\n  b\n\n  c", "a\nb\n\nc"},
        {"blank line of blanks inside", "k = a\n \t \n  b", "a\n\nb"},
        {"several blank lines inside", "k = a\n\n\n  b", "a\n\n\nb"},
        {"trailing blank lines dropped", "k = a\n  b\n\n\nj = c", "a\nb"},
        {"trailing blank lines at the end dropped", "k = a\n  b\n\n  \n", "a\nb"},
        {"comment inside skipped", "k = a\n  # note\n  b\n; note\n  c", "a\nb\nc"},
        {"same indentation ends it", "  k = a\n  j = b", "a"},
        {"deeper than an indented key", "  k = a\n    b\n  j = c", "a\nb"},
        {"crlf", "k = a\r\n  b\r\n", "a\nb"},
        {"lone cr", "k = a\r  b\r", "a\nb"},
    };
    for (const Case& c : cases) {
        // The header goes in front here, so the texts in the table can begin with the key itself.
        const IniDocument::Value value = IniDocument::parse("[s]\n" + c.text).value("s", "k");
        EXPECT_EQ(value.status, Lookup::found) << c.name;
        EXPECT_EQ(value.text, c.value_of_k) << c.name;
    }
}

TEST(IniProblems, EachFaultyLineIsReportedAndSkippedWithItsContinuation) {
    const IniDocument ini = IniDocument::parse(
        "orphan = 1\n"          // 1
        "  orphan continued\n"  // 2: belongs to line 1, skipped with it
        "[s]\n"                 // 3
        "no separator here\n"   // 4
        "  j = hidden\n"        // 5: belongs to line 4
        "= empty key\n"         // 6
        "k = 1\n"               // 7
        "K = 2\n"               // 8
        "[s]\n"                 // 9
        "k = 3\n"               // 10
        "m : fine\n");          // 11
    const std::vector<Problem> expected = {
        {1, Fault::entry_outside_section}, {4, Fault::missing_separator}, {6, Fault::empty_key},
        {8, Fault::duplicate_key},         {9, Fault::duplicate_section}, {10, Fault::duplicate_key},
    };
    EXPECT_EQ(ini.problems(), expected);
    EXPECT_TRUE(ini.readable());
    // A duplicate is reported but still takes effect: of 1, 2 and 3 the last one stays.
    EXPECT_EQ(ini.value("s", "k").text, "3");
    EXPECT_EQ(ini.value("s", "m").text, "fine");
    EXPECT_EQ(ini.value("s", "j").status, Lookup::no_key);
    EXPECT_EQ(ini.value("s", "orphan").status, Lookup::no_key);
}

TEST(IniProblems, LineNumbersCountEveryKindOfLineEnd) {
    const IniDocument ini = IniDocument::parse("[s]\r\nbad\r\nbad\rbad\nbad");
    const std::vector<Problem> expected = {{2, Fault::missing_separator},
                                           {3, Fault::missing_separator},
                                           {4, Fault::missing_separator},
                                           {5, Fault::missing_separator}};
    EXPECT_EQ(ini.problems(), expected);
}

TEST(IniProblems, CleanTextHasNone) {
    const IniDocument ini =
        IniDocument::parse("; comment\n[DEFAULT]\na = 1\n\n[s]\n# comment\nk = %(a)s\n  more\nj: 2\n");
    // Both questions are needed, since text that is not UTF-8 is made known by readable().
    EXPECT_TRUE(ini.readable());
    EXPECT_TRUE(ini.problems().empty());
}

}  // namespace
}  // namespace wave
