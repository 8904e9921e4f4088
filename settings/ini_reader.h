// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/progress.h"

namespace wave {

// A parsed INI text.
//
// Format:
// - Lines end in LF, CR LF or a lone CR. A UTF-8 byte-order mark at the very
//   start is skipped.
// - "[name]" starts a section; names are compared exactly.
// - "key = value" or "key : value" (whichever separator comes first) is an
//   entry. Keys are compared without regard to ASCII case; blanks around key
//   and value are removed.
// - A line whose first non-blank character is '#' or ';' is a comment. Later
//   in a line these characters, like quotation marks, belong to the value.
// - A line indented deeper than its key line continues the value, whatever it
//   looks like; the parts are joined by "\n". Blank lines inside a continued
//   value become empty lines in it; trailing blank lines are dropped.
// - Entries of section "DEFAULT" serve every other existing section that lacks
//   them.
// - In a value "%%" is one '%', and "%(name)s" is the value of key `name`
//   from the same section or from DEFAULT, itself expanded; at most 10
//   references deep.
//
// Faults never stop the reading; each one affects as little as possible:
// - text that is not valid UTF-8: the document is unreadable and every value
//   lookup fails;
// - an entry before any section, a line with neither '=' nor ':', an entry
//   with an empty key: that line and its continuation lines are skipped and
//   reported in problems();
// - a key given twice keeps its last value; a section given twice has its
//   entries merged, later ones winning; both are reported in problems();
// - a bad '%', a reference to a key that exists nowhere, references more than
//   10 deep or in a circle, an expansion that grows beyond 1 MiB or follows
//   more than 100,000 references (ten levels of many references each would
//   otherwise take memory and time without end): only the values whose
//   expansion meets the fault fail to be read;
// - expansions that together take more work than any real file needs: the
//   lookups of one document share a budget of characters copied, scanned and
//   compared (256 Mi, a fraction of a second; a file of a megabyte whose
//   references name long keys over and over, each lookup within the bounds
//   above, could otherwise hold its reader for half a minute). The lookup
//   that would spend beyond it, and every one after it that needs any work,
//   fails to be read.
//
// One document is read from one thread at a time: its lookups share the
// budget.
class IniDocument {
public:
    enum class Fault {
        entry_outside_section,
        missing_separator,
        empty_key,
        duplicate_key,
        duplicate_section,
    };

    struct Problem {
        int line = 0;  // 1-based
        Fault fault = Fault::missing_separator;

        friend bool operator==(const Problem&, const Problem&) = default;
    };

    enum class Lookup {
        found,
        unreadable,  // the whole text is not UTF-8
        no_section,
        no_key,             // neither in the section nor in DEFAULT
        bad_percent,        // '%' not followed by "%" or by "(name)s"
        unknown_reference,  // "%(name)s" names a key that exists nowhere
        too_deep,           // more than 10 nested references, or a circle
        too_large,          // the expansion grows beyond 1 MiB or 100,000 references
        too_much_work,      // the document's budget of work is spent
    };

    struct Value {
        Lookup status = Lookup::found;
        std::string text;  // the expanded value when found, empty otherwise

        bool found() const { return status == Lookup::found; }
    };

    static IniDocument parse(std::string_view text);

    bool readable() const { return readable_; }
    const std::vector<Problem>& problems() const { return problems_; }

    // The expanded value of `key` in `section`. With a `progress`, a stop
    // the user asks for during a long expansion is seen between its pieces:
    // Cancelled is thrown.
    Value value(std::string_view section, std::string_view key, Progress* progress = nullptr) const;

private:
    // Keys are stored case-folded; values as written, before expansion.
    using Entries = std::map<std::string, std::string, std::less<>>;
    struct Expansion;
    class Reader;

    const std::string* find_raw(const Entries& section, std::string_view folded_key) const;
    // The characters a reference's name of `name_size` costs to find.
    std::uint64_t lookup_work(const Entries& section, std::size_t name_size) const;
    Lookup expand(std::string_view raw, const Entries& section, int depth, Expansion& expansion) const;

    bool readable_ = true;
    std::vector<Problem> problems_;
    std::map<std::string, Entries, std::less<>> sections_;
    // What is left of the budget of work that the lookups share.
    mutable std::uint64_t work_left_ = 0;
};

}  // namespace wave
