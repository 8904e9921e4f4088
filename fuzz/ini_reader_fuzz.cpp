// SPDX-License-Identifier: GPL-3.0-or-later

// IniDocument on arbitrary text, looked up as the program looks up its
// identity, in DEFAULT, and by a section and key found in the text itself.
// Readable means valid UTF-8; an unreadable document finds nothing; a found
// value is valid UTF-8 and at most 1 MiB; asking with the key's case
// changed gives the same answer (unless the document's budget of work ran
// out between the two); and a key DEFAULT holds is never missing from an
// existing section.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "settings/ini_reader.h"

namespace {

using Lookup = wave::IniDocument::Lookup;

constexpr std::size_t max_value_bytes = 1024 * 1024;

bool same(const wave::IniDocument::Value& a, const wave::IniDocument::Value& b) {
    return a.status == b.status && a.text == b.text;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The first "[name]" of the text and the first key written in it, so that
// the lookups reach what the fuzzer has built, whatever names it chose.
std::pair<std::string, std::string> names_in(std::string_view text) {
    std::string section = "Application";
    if (const auto open = text.find('['); open != std::string_view::npos) {
        if (const auto close = text.find_first_of("]\r\n", open); close != std::string_view::npos) {
            section = text.substr(open + 1, close - open - 1);
        }
    }
    std::string key = "company";
    if (const auto separator = text.find_first_of("=:"); separator != std::string_view::npos) {
        const auto line_start = text.find_last_of("\r\n", separator);
        const auto start = line_start == std::string_view::npos ? 0 : line_start + 1;
        key = trimmed(text.substr(start, separator - start));
    }
    return {section, key};
}

std::string swapped_case(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

void check_lookup(const wave::IniDocument& document, const std::string& section, const std::string& key,
                  std::string_view input) {
    const wave::IniDocument::Value value = document.value(section, key);
    if (!document.readable()) {
        wave::require(value.status == Lookup::unreadable && value.text.empty(), "an unreadable document finds nothing",
                      input);
        return;
    }
    wave::require(value.found() || value.text.empty(), "a value not found has no text", input);
    wave::require(value.text.size() <= max_value_bytes,
                  "a found value is at most 1 MiB; this one has " + std::to_string(value.text.size()) + " bytes",
                  input);
    wave::require(wave::decodes_as_utf8(value.text), "a found value is valid UTF-8", input);
    // The lookups of one document share a budget of work: a lookup refused
    // for it says nothing about how keys are compared.
    const wave::IniDocument::Value swapped = document.value(section, swapped_case(key));
    if (value.status != Lookup::too_much_work && swapped.status != Lookup::too_much_work) {
        wave::require(same(value, swapped), "keys are compared without case", input);
    }

    const Lookup in_defaults = document.value("DEFAULT", key).status;
    if (value.status != Lookup::no_section && in_defaults != Lookup::no_section && in_defaults != Lookup::no_key) {
        wave::require(value.status != Lookup::no_key, "a key that DEFAULT holds serves every section", input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const wave::IniDocument document = wave::IniDocument::parse(input);
    wave::require(document.readable() == wave::decodes_as_utf8(input), "readable exactly when valid UTF-8", input);

    const auto [section, key] = names_in(input);
    const std::vector<std::pair<std::string, std::string>> lookups = {
        {"Application", "company"},
        {"Application", "version"},
        {"Application", "app_name"},
        {"DEFAULT", "company"},
        {"DEFAULT", key},
        {"Application", key},
        {section, key},
        {section, "version"},
    };
    for (const auto& [where, what] : lookups) check_lookup(document, where, what, input);
    return 0;
}
