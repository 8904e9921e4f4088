// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/ini_reader.h"

#include <bit>
#include <optional>

#include "settings/text_file.h"

namespace wave {

namespace {

constexpr std::string_view default_section = "DEFAULT";
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
constexpr int max_reference_depth = 10;
constexpr std::size_t max_expanded_size = 1024 * 1024;
constexpr std::size_t max_references = 100'000;
// The work all lookups of a document may do together, in characters copied,
// scanned and compared: a shipped settings file needs a few hundred, the
// largest values the bounds above let through a few million; at the rate
// the reader works (about a character a nanosecond) the whole budget is
// spent in a fraction of a second.
constexpr std::uint64_t work_budget = std::uint64_t{256} << 20;
// Characters checked between two looks at a stop request: about a
// millisecond's work.
constexpr std::uint64_t work_between_stop_checks = std::uint64_t{1} << 20;
// What following a reference costs beyond its name: the folded copy of the
// name and the calls, counted as characters.
constexpr std::uint64_t reference_overhead = 64;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t indent_of(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && is_blank(line[n])) {
        ++n;
    }
    return n;
}

std::string_view trim(std::string_view text) {
    text.remove_prefix(indent_of(text));
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// ASCII only: bytes of multi-byte UTF-8 sequences are all >= 0x80 and pass
// through untouched.
std::string fold_case(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

// Takes the next line off the front of `rest`; false when none is left. Lines
// are handed out one at a time, so a file of many short lines costs no more
// memory than the file itself.
bool take_line(std::string_view& rest, std::string_view& line) {
    if (rest.empty()) {
        return false;
    }
    const std::size_t end = rest.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        line = rest;
        rest = {};
        return true;
    }
    line = rest.substr(0, end);
    const std::size_t next = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? end + 2 : end + 1;
    rest.remove_prefix(next);
    return true;
}

bool is_section_header(std::string_view content) {
    return content.size() >= 2 && content.front() == '[' && content.back() == ']';
}

// The logical line being read: a key line and its continuation lines. A
// faulty line is kept open too, so that its continuation lines are
// skipped with it instead of being read as entries of their own.
struct OpenLine {
    int line = 0;
    std::size_t indent = 0;
    bool skipped = false;
    std::string key;
    std::string value;
    int blank_lines = 0;  // seen since the last part, kept only if more follows
};

}  // namespace

// The state of one lookup's expansion: what it may still follow and spend.
struct IniDocument::Expansion {
    std::string& out;
    std::uint64_t& work_left;
    std::size_t references_left = max_references;
    Progress* progress = nullptr;
    std::uint64_t spent_since_check = 0;

    // Spends `units` of the document's budget; false when it does not hold
    // them. Looks at the stop request once enough work has been done since
    // the last look.
    bool spend(std::uint64_t units) {
        if (units > work_left) {
            work_left = 0;
            return false;
        }
        work_left -= units;
        spent_since_check += units;
        if (spent_since_check >= work_between_stop_checks) {
            spent_since_check = 0;
            throw_if_stopped(progress);
        }
        return true;
    }
};

// Reads a text into a document a line at a time, each kind of line by a
// step of its own: blank lines and comments, continuation lines, section
// headers, entries, and the faulty lines that are skipped.
class IniDocument::Reader {
public:
    explicit Reader(IniDocument& document) : document_(document) {}

    void read_line(int number, std::string_view line) {
        const std::string_view content = trim(line);
        if (content.empty()) {
            read_blank_line();
            return;
        }
        if (content.front() == '#' || content.front() == ';') {
            return;
        }
        const std::size_t indent = indent_of(line);
        if (open_ && indent > open_->indent) {
            continue_value(content);
            return;
        }
        close_open_line();
        if (is_section_header(content)) {
            read_section_header(number, content);
        } else {
            read_entry(number, indent, content);
        }
    }

    // The last entry, once the text has no more lines.
    void finish() { close_open_line(); }

private:
    void read_blank_line() {
        if (open_) {
            ++open_->blank_lines;
        }
    }

    // A line indented deeper than its key line, whatever it looks like.
    void continue_value(std::string_view content) {
        for (; open_->blank_lines > 0; --open_->blank_lines) {
            open_->value += '\n';
        }
        open_->value += '\n';
        open_->value += content;
    }

    // "[name]": the entries that follow go into that section, merged with
    // those of an earlier header of the same name.
    void read_section_header(int number, std::string_view content) {
        const std::string_view name = content.substr(1, content.size() - 2);
        const auto [found, added] = document_.sections_.try_emplace(std::string(name));
        if (!added) {
            document_.problems_.push_back({number, Fault::duplicate_section});
        }
        section_ = &found->second;
    }

    // "key = value" or "key : value", opened for continuation lines; a line
    // that is no entry is skipped.
    void read_entry(int number, std::size_t indent, std::string_view content) {
        if (section_ == nullptr) {
            skip_line(number, indent, Fault::entry_outside_section);
            return;
        }
        const std::size_t separator = content.find_first_of("=:");
        if (separator == std::string_view::npos) {
            skip_line(number, indent, Fault::missing_separator);
            return;
        }
        std::string key = fold_case(trim(content.substr(0, separator)));
        if (key.empty()) {
            skip_line(number, indent, Fault::empty_key);
            return;
        }
        open_.emplace();
        open_->line = number;
        open_->indent = indent;
        open_->key = std::move(key);
        open_->value = trim(content.substr(separator + 1));
    }

    // A faulty line, reported, and kept open so that its continuation lines
    // go with it.
    void skip_line(int number, std::size_t indent, Fault fault) {
        document_.problems_.push_back({number, fault});
        open_.emplace();
        open_->line = number;
        open_->indent = indent;
        open_->skipped = true;
    }

    void close_open_line() {
        if (open_ && !open_->skipped) {
            const bool added = section_->insert_or_assign(open_->key, open_->value).second;
            if (!added) {
                document_.problems_.push_back({open_->line, Fault::duplicate_key});
            }
        }
        open_.reset();
    }

    IniDocument& document_;
    std::optional<OpenLine> open_;
    Entries* section_ = nullptr;
};

IniDocument IniDocument::parse(std::string_view text) {
    IniDocument document;
    document.work_left_ = work_budget;
    if (!is_valid_utf8(text)) {
        document.readable_ = false;
        return document;
    }
    if (text.starts_with(utf8_bom)) {
        text.remove_prefix(utf8_bom.size());
    }
    Reader reader(document);
    int line_number = 0;
    std::string_view rest = text;
    std::string_view line;
    while (take_line(rest, line)) {
        reader.read_line(++line_number, line);
    }
    reader.finish();
    return document;
}

IniDocument::Value IniDocument::value(std::string_view section, std::string_view key, Progress* progress) const {
    throw_if_stopped(progress);
    if (!readable_) {
        return {Lookup::unreadable, {}};
    }
    const auto found = sections_.find(section);
    if (found == sections_.end()) {
        return {Lookup::no_section, {}};
    }
    const std::string* raw = find_raw(found->second, fold_case(key));
    if (raw == nullptr) {
        return {Lookup::no_key, {}};
    }
    Value result;
    Expansion expansion{result.text, work_left_, max_references, progress};
    result.status = expand(*raw, found->second, 0, expansion);
    if (!result.found()) {
        result.text.clear();
    }
    return result;
}

// A search of a map compares the name with as many keys as the tree is
// deep, at most twice the logarithm of its size, each comparison up to the
// name's length; the name is folded once before.
std::uint64_t IniDocument::lookup_work(const Entries& section, std::size_t name_size) const {
    std::uint64_t comparisons = 2 * std::bit_width(section.size() + 1);
    if (const auto defaults = sections_.find(default_section); defaults != sections_.end()) {
        comparisons += 2 * std::bit_width(defaults->second.size() + 1);
    }
    return static_cast<std::uint64_t>(name_size) * (1 + comparisons);
}

const std::string* IniDocument::find_raw(const Entries& section, std::string_view folded_key) const {
    if (const auto entry = section.find(folded_key); entry != section.end()) {
        return &entry->second;
    }
    if (const auto defaults = sections_.find(default_section); defaults != sections_.end()) {
        if (const auto entry = defaults->second.find(folded_key); entry != defaults->second.end()) {
            return &entry->second;
        }
    }
    return nullptr;
}

// `depth` counts the references followed to reach `raw`. A referenced value
// is expanded in the section that asked for it, so a DEFAULT value may refer
// to keys of that section.
IniDocument::Lookup IniDocument::expand(std::string_view raw, const Entries& section, int depth,
                                        Expansion& expansion) const {
    std::string& out = expansion.out;
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t percent = raw.find('%', i);
        // Each character before the '%' is scanned and copied once; the step
        // itself counts as one more, so that "%%%%..." costs too.
        const std::size_t plain = (percent == std::string_view::npos ? raw.size() : percent) - i;
        if (!expansion.spend(plain + 1)) {
            return Lookup::too_much_work;
        }
        out += raw.substr(i, plain);
        if (out.size() > max_expanded_size) {
            return Lookup::too_large;
        }
        if (percent == std::string_view::npos) {
            break;
        }
        const std::string_view rest = raw.substr(percent + 1);
        if (rest.starts_with('%')) {
            out += '%';
            i = percent + 2;
            continue;
        }
        if (!rest.starts_with('(')) {
            return Lookup::bad_percent;
        }
        const std::size_t close = rest.find(')');
        // The name is scanned for its end even where it has none.
        if (!expansion.spend(close == std::string_view::npos ? rest.size() : close)) {
            return Lookup::too_much_work;
        }
        if (close == std::string_view::npos || rest.substr(close + 1, 1) != "s") {
            return Lookup::bad_percent;
        }
        if (depth + 1 > max_reference_depth) {
            return Lookup::too_deep;
        }
        if (expansion.references_left-- == 0) {
            return Lookup::too_large;
        }
        const std::string_view name = rest.substr(1, close - 1);
        if (!expansion.spend(reference_overhead + lookup_work(section, name.size()))) {
            return Lookup::too_much_work;
        }
        const std::string* referenced = find_raw(section, fold_case(name));
        if (referenced == nullptr) {
            return Lookup::unknown_reference;
        }
        if (const Lookup status = expand(*referenced, section, depth + 1, expansion); status != Lookup::found) {
            return status;
        }
        i = percent + 1 + close + 2;
    }
    // An escaped '%' adds a character after the last check.
    return out.size() > max_expanded_size ? Lookup::too_large : Lookup::found;
}

}  // namespace wave
