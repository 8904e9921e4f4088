// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/preset.h"
#include "engine/text_encoding.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/number_parse.h"
#include "settings/ini_reader.h"
#include "settings/text_file.h"

namespace wave {
namespace {

// Turns the form's values and the output choices into preset text and back. Tables pair each key
// with the member that holds its text, and writing, checking and reading loop over them, so that a
// key is spelled alike in both directions. Both load functions fetch the file through preset_bytes
// and end in read_values, which writes over the values it is handed; load_form_preset gives it
// copies and takes them over only once all checks have passed. Reading faults come back as message
// texts, an empty optional meaning success.
constexpr std::string_view form_section = "Form";
constexpr std::string_view output_section = "Output";
// A preset is a few hundred bytes; anything far larger is something else.
constexpr std::uintmax_t max_preset_bytes = 1024 * 1024;

// Doubles each percent sign, because the reader expands %(name)s references in values: "5%" is
// written as "5%%".
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// Rows count from 0 in the code and from 1 in the file: row 0 is [Row1]. Writer, reader and
// preset_key all take the name from here, so they cannot drift apart.
std::string row_section(std::size_t row) {
    return "Row" + std::to_string(row + 1);
}

// One entry stands for a whole column of the form: the member pointer picks the array, and the row
// index then picks the text in it.
struct RowTexts {
    const char* key;
    FormField field;
    std::array<std::string, row_count> WaveParameters::*texts;
};

constexpr RowTexts row_texts[] = {
    {"amplitude", FormField::amplitude, &WaveParameters::amplitude_vars},
    {"frequency", FormField::frequency, &WaveParameters::frequency_vars},
    {"phase", FormField::phase, &WaveParameters::phase_vars},
    {"offset", FormField::offset, &WaveParameters::offset_vars},
};

// The counterpart of RowTexts for values the form holds once, so the pointer leads straight to the
// text.
struct FormText {
    const char* key;
    FormField field;
    std::string WaveParameters::*text;
};

// The order here is the order in which keys are written, checked and read, and so decides which of
// several faults is reported first.
constexpr FormText form_texts[] = {
    {"sampling_freq", FormField::sampling_freq, &WaveParameters::sampling_freq},
    {"duration", FormField::duration, &WaveParameters::duration},
    {"graph_start", FormField::graph_start, &WaveParameters::graph_start},
    {"graph_end", FormField::graph_end, &WaveParameters::graph_end},
};

// What is wrong with a line, said after 「プリセット「p.ini」の3行目」.
std::string describe(IniDocument::Fault fault) {
    // Has no default, so that a compiler can warn when a Fault is added without a text; the return
    // after the switch covers a value not listed.
    switch (fault) {
        case IniDocument::Fault::entry_outside_section:
            return "の項目は、どの [セクション] よりも前にあります。";
        case IniDocument::Fault::missing_separator:
            return "は [セクション] でも「キー = 値」でもありません。";
        case IniDocument::Fault::empty_key:
            return "の項目にはキーがありません。";
        case IniDocument::Fault::duplicate_key:
            return "のキーはすでに指定されています。";
        case IniDocument::Fault::duplicate_section:
            return "のセクションはすでにあります。";
    }
    return "を読み取れません。";
}

// "プリセット「p.ini」", as every fault names the file.
std::string preset_named(const std::string& shown_name) {
    return "プリセット「" + shown_name + "」";
}

// "プリセット「p.ini」の [Form] duration", as the fault of a value names it.
std::string value_named(const std::string& shown_name, std::string_view section, std::string_view key) {
    return preset_named(shown_name) + "の [" + std::string(section) + "] " + std::string(key);
}

}  // namespace

const std::vector<OutputChoiceKind>& output_choice_kinds() {
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid. An empty word list, as for seed and samples, makes read_values ask for a whole number
    // instead of a listed word.
    static const std::vector<OutputChoiceKind> kinds{
        {"wav_format", "--wav-format", {"float32", "pcm16", "pcm24"}, &OutputChoices::wav_format},
        {"wav_channels", "--wav-channels", {"sum", "components"}, &OutputChoices::wav_channels},
        {"time_axis", "--time-axis", {"span", "rate"}, &OutputChoices::time_axis},
        {"dither", "--dither", {"none", "tpdf"}, &OutputChoices::dither},
        {"seed", "--seed", {}, &OutputChoices::seed},
        {"samples", "--samples", {}, &OutputChoices::samples},
    };
    return kinds;
}

// Only percent signs are escaped. A line break in a text would start a line of its own in the
// file, so run find_unsavable_text first: neither this nor save_preset does.
std::string preset_text(const WaveParameters& parameters, const OutputChoices& choices) {
    std::string text = "; wavegen preset: the form's values, as typed into the window's fields.\n";
    text += "[";
    text += form_section;
    text += "]\n";
    for (const FormText& field : form_texts)
        text += std::string(field.key) + " = " + escaped(parameters.*field.text) + "\n";
    for (std::size_t row = 0; row < row_count; ++row) {
        // Appended piece by piece: "..." + std::string trips a wrong GCC 12 warning.
        text += "\n[";
        text += row_section(row);
        text += "]\n";
        // Written for unused rows too: loading leaves a missing key's value alone, so without
        // "used = no" a row switched on before the load would stay on.
        text += std::string("used = ") + (parameters.sine_vars[row] ? "yes" : "no") + "\n";
        for (const RowTexts& field : row_texts) {
            text += std::string(field.key) + " = " + escaped((parameters.*field.texts)[row]) + "\n";
        }
    }
    // The section is left out when every choice has its default, so a preset of the form alone
    // stays one.
    if (choices != OutputChoices{}) {
        text += "\n[";
        text += output_section;
        text += "]\n";
        for (const OutputChoiceKind& kind : output_choice_kinds()) {
            const std::string& value = choices.*kind.text;
            // An empty choice gets no line, and loading the preset then leaves that choice as it
            // was.
            if (!value.empty()) text += std::string(kind.key) + " = " + value + "\n";
        }
    }
    return text;
}

// Stops at the first text the file could not hold, going through the form's single texts and then
// row by row, and names the field with the reason.
std::optional<UnsavableText> find_unsavable_text(const WaveParameters& parameters) {
    auto judge = [](const std::string& text) -> std::optional<std::string> {
        if (text.find_first_of("\r\n") != std::string::npos) return "改行を含む";
        if (!is_valid_utf8(text)) return "UTF-8 ではない";
        // Values are written without quotes, so a blank at either end could not be told from the
        // blanks around the "=". The test for empty must come first, since front() and back() need
        // a character.
        if (!text.empty() &&
            (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t')) {
            return "先頭か末尾に空白文字がある";
        }
        return std::nullopt;
    };
    for (const FormText& field : form_texts) {
        // These texts belong to no row; the 0 only fills the FieldRef, and preset_key does not
        // look at it for them.
        if (auto reason = judge(parameters.*field.text)) return UnsavableText{FieldRef{field.field, 0}, *reason};
    }
    for (std::size_t row = 0; row < row_count; ++row) {
        for (const RowTexts& field : row_texts) {
            if (auto reason = judge((parameters.*field.texts)[row]))
                return UnsavableText{FieldRef{field.field, row}, *reason};
        }
    }
    return std::nullopt;
}

WriteOutcome save_preset(const WaveParameters& parameters, const OutputChoices& choices,
                         const std::filesystem::path& file, Progress* progress) {
    // The path is taken as a file's name whatever it is; reading "-" as standard output is left to
    // target_of.
    return save_preset(parameters, choices, OutputTarget::file(file), progress);
}

WriteOutcome save_preset(const WaveParameters& parameters, const OutputChoices& choices, const OutputTarget& target,
                         Progress* progress) {
    // The text is built whole before the writer is called, so a failure while building it happens
    // before the target is touched.
    return write_output(target, preset_text(parameters, choices), progress);
}

namespace {

// The values of a preset's bytes over `parameters` and `choices`, as
// read_preset reads them; `values_found` counts the keys the file gave.
std::optional<std::string> read_values(std::string_view bytes, const std::string& given_name,
                                       WaveParameters& parameters, OutputChoices& choices, Progress* progress,
                                       std::size_t& values_found);

// A preset file's bytes, or the description of why there are none.
std::variant<std::string, std::string> preset_bytes(const std::filesystem::path& file, const std::string& name);

}  // namespace

// Reads straight into the caller's objects: after a fault, `parameters` and `choices` may already
// hold part of the preset, so a caller that goes on should not use them.
std::optional<std::string> load_preset(const std::filesystem::path& file, WaveParameters& parameters,
                                       OutputChoices& choices, Progress* progress) {
    // Named in every fault: a name may hold a line break, which would start
    // a line of its own in the message.
    const std::string name = visible_value(path_to_utf8(file));
    auto bytes = preset_bytes(file, name);
    // Both alternatives are std::string, so only the index tells a fault from the bytes; std::get
    // by type would not compile.
    if (bytes.index() == 1) return std::get<1>(bytes);
    return read_preset(std::get<0>(bytes), name, parameters, choices, progress);
}

// Loads all or nothing, unlike load_preset: whichever check fails, the caller's values are as they
// were before the call.
std::optional<std::string> load_form_preset(const std::filesystem::path& file, WaveParameters& parameters,
                                            OutputChoices& choices) {
    const std::string name = visible_value(path_to_utf8(file));
    auto bytes = preset_bytes(file, name);
    if (bytes.index() == 1) return std::get<1>(bytes);
    // The copies start from the caller's values, so a key the preset lacks keeps what the form
    // already shows.
    WaveParameters read_parameters = parameters;
    OutputChoices read_choices = choices;
    std::size_t values_found = 0;
    if (auto fault = read_values(std::get<0>(bytes), name, read_parameters, read_choices, nullptr, values_found)) {
        return fault;
    }
    // A well-formed file that gave none of the known keys is refused here, where it would
    // otherwise seem to load and change nothing.
    if (values_found == 0) {
        return preset_named(name) +
               "にはフォームの値がありません ([Form]、[Row1]…[Row10] のキーがひとつもありません)。";
    }
    // The window reads the form as it is shown and writes WAV files on the
    // rate's grid: these choices are wavegen's alone.
    for (const OutputChoiceKind& kind : output_choice_kinds()) {
        // Picks out the two kinds by comparing member pointers, which spares a second list of key
        // names.
        if (kind.text != &OutputChoices::time_axis && kind.text != &OutputChoices::samples) continue;
        if (!(read_choices.*kind.text).empty()) {
            return value_named(name, output_section, kind.key) + " はウィンドウでは使えません (wavegen の " +
                   kind.option + " だけが使う値です)。";
        }
    }
    // Reached only after every check, so the form cannot end up half loaded.
    parameters = std::move(read_parameters);
    choices = std::move(read_choices);
    return std::nullopt;
}

namespace {

std::variant<std::string, std::string> preset_bytes(const std::filesystem::path& file, const std::string& name) {
    using Bytes = std::variant<std::string, std::string>;
    // The index must be given when constructing: with two alternatives of the same type, a plain
    // string would not say whether it is bytes or a fault.
    auto fault = [](std::string text) { return Bytes(std::in_place_index<1>, std::move(text)); };
    FileContents contents = read_whole_file(file, max_preset_bytes);
    switch (contents.status) {
        case FileReadStatus::ok:
            break;
        case FileReadStatus::not_found:
            return fault(preset_named(name) + "が見つかりません。");
        case FileReadStatus::too_large:
            return fault(preset_named(name) + "はプリセットとしては大きすぎます。");
        case FileReadStatus::folder:
            return fault(preset_named(name) + "はファイルではなくフォルダーです。");
        case FileReadStatus::not_a_file:
            return fault(preset_named(name) + "は通常のファイルではありません (パイプ、デバイスまたはソケットです)。");
        // Any other status gets this general message, including one added to FileReadStatus later.
        default:
            return fault(preset_named(name) + "を読み込めません。");
    }
    return Bytes(std::in_place_index<0>, std::move(contents.bytes));
}

}  // namespace

std::optional<std::string> read_preset(std::string_view bytes, const std::string& given_name,
                                       WaveParameters& parameters, OutputChoices& choices, Progress* progress) {
    // The count is dropped: here a preset with none of the known keys is accepted and changes
    // nothing.
    std::size_t values_found = 0;
    return read_values(bytes, given_name, parameters, choices, progress, values_found);
}

namespace {

// Takes the form's single texts, then the rows, then the output choices, and returns at the first
// fault. Values are stored as they are found, so a fault in [Row3] leaves [Form], [Row1] and
// [Row2] already taken over. Keys are looked up by name, so one that is not in the tables is
// passed over without a message.
std::optional<std::string> read_values(std::string_view bytes, const std::string& given_name,
                                       WaveParameters& parameters, OutputChoices& choices, Progress* progress,
                                       std::size_t& values_found) {
    // Shown as a value: a name may hold a line break (shown a second time,
    // an escaped name stays as it is).
    const std::string name = visible_value(given_name);
    const IniDocument ini = IniDocument::parse(bytes);
    if (!ini.readable()) return preset_named(name) + "は UTF-8 のテキストではありません。";
    // One malformed line refuses the whole file before any value is stored, and only the first
    // problem is told.
    if (!ini.problems().empty()) {
        const IniDocument::Problem& problem = ini.problems().front();
        return preset_named(name) + "の" + std::to_string(problem.line) + "行目" + describe(problem.fault);
    }

    // Stores a value that is found, leaves `target` untouched when the key or its section is
    // missing, and returns a text only for a fault. That is why a preset may give just some of the
    // values.
    auto take = [&](std::string_view section, std::string_view key, std::string& target) -> std::optional<std::string> {
        IniDocument::Value value = ini.value(section, key, progress);
        if (value.found()) {
            // A field holds one line; a value continued over several lines
            // is no field's text.
            if (value.text.find('\n') != std::string::npos) {
                return value_named(name, section, key) +
                       " の値は複数行にわたるため、フィールドのテキストになりません。";
            }
            target = std::move(value.text);
            ++values_found;
        } else if (value.status != IniDocument::Lookup::no_key && value.status != IniDocument::Lookup::no_section) {
            // Whatever status is neither found nor one of the two kinds of missing is reported as
            // a reference that cannot be expanded.
            return value_named(name, section, key) + " の値にある %(name)s の参照を展開できません。";
        }
        return std::nullopt;
    };
    for (const FormText& field : form_texts) {
        // The texts are stored as typed and not read as numbers here, so a duration of "abc"
        // passes this point.
        if (auto fault = take(form_section, field.key, parameters.*field.text)) return fault;
    }
    for (std::size_t row = 0; row < row_count; ++row) {
        const std::string section = row_section(row);
        // Starts empty, so a missing "used" and an empty one look the same below, and both leave
        // the row's switch alone.
        std::string used;
        if (auto fault = take(section, "used", used)) return fault;
        // The comparison is exact: "Yes" or "1" is refused, not taken as yes.
        if (used == "yes") {
            parameters.sine_vars[row] = true;
        } else if (used == "no") {
            parameters.sine_vars[row] = false;
        } else if (!used.empty()) {
            return value_named(name, section, "used") + " の値「" + visible_value(used) +
                   "」は yes でも no でもありません。";
        }
        for (const RowTexts& field : row_texts) {
            if (auto fault = take(section, field.key, (parameters.*field.texts)[row])) return fault;
        }
    }
    for (const OutputChoiceKind& kind : output_choice_kinds()) {
        std::string value;
        if (auto fault = take(output_section, kind.key, value)) return fault;
        // An empty entry counts as not given: "dither =" does not clear a choice made before.
        if (value.empty()) continue;
        // "wav_format = pcm16" is found among the words and kept, while "pcm8" is not and is
        // refused with the name of its option. For seed and samples, whatever read_whole_number
        // accepts will do.
        const bool known = kind.words.empty()
                               ? read_whole_number(value).has_value()
                               : std::find(kind.words.begin(), kind.words.end(), value) != kind.words.end();
        if (!known) {
            return value_named(name, output_section, kind.key) + " の値「" + visible_value(value) + "」は " +
                   kind.option + " の値ではありません。";
        }
        // Stored as text even for numbers; wav_options_of converts the seed when it is needed.
        choices.*kind.text = std::move(value);
    }
    return std::nullopt;
}

}  // namespace

// Names a field the way the preset file does: "[Form] duration", or "[Row3] phase" for row 2.
std::string preset_key(FieldRef field) {
    // Appended piece by piece: "..." + std::string trips a wrong GCC 12 warning.
    std::string key = "[";
    for (const FormText& text : form_texts) {
        if (text.field != field.field) continue;
        key += form_section;
        key += "] ";
        key += text.key;
        return key;
    }
    for (const RowTexts& texts : row_texts) {
        if (texts.field != field.field) continue;
        key += row_section(field.row);
        key += "] ";
        key += texts.key;
        return key;
    }
    // Reached for a field that is in neither table, so an empty result means that a preset has no
    // key for it.
    return {};
}

// Does not report unknown words: an empty or unlisted text falls back to float32, the sum, and no
// dither.
WavOptions wav_options_of(const OutputChoices& choices) {
    WavOptions wav;
    wav.channels = choices.wav_channels == "components" ? WavChannels::components : WavChannels::sum;
    wav.format = choices.wav_format == "pcm16"   ? WavFormat::pcm16
                 : choices.wav_format == "pcm24" ? WavFormat::pcm24
                                                 : WavFormat::float32;
    wav.tpdf_dither = choices.dither == "tpdf";
    // Tests whether a number was read, not whether it is nonzero, so a seed of "0" is taken.
    // Otherwise the seed WavOptions starts with stays.
    if (const auto seed = read_whole_number(choices.seed)) wav.seed = *seed;
    return wav;
}

// The way back from wav_options_of. It fills in all four WAV choices, even those at their
// fallback, so preset_text has no empty one to skip; the time axis and the sample count are left
// as they are.
void set_wav_choices(OutputChoices& choices, const WavOptions& wav) {
    choices.wav_format = wav.format == WavFormat::pcm16   ? "pcm16"
                         : wav.format == WavFormat::pcm24 ? "pcm24"
                                                          : "float32";
    choices.wav_channels = wav.channels == WavChannels::components ? "components" : "sum";
    choices.dither = wav.tpdf_dither ? "tpdf" : "none";
    choices.seed = std::to_string(wav.seed);
}

}  // namespace wave
