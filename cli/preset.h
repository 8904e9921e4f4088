// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/wav_output.h"
#include "engine/files.h"
#include "engine/form_fields.h"
#include "engine/wave_synthesis.h"

namespace wave {

// A preset: the form's values as texts in a small INI file a person can
// read and edit:
//
//   [Form]
//   sampling_freq = 44100.0
//   ...
//   [Row1]
//   used = yes
//   amplitude = 1.0
//   ...
//
//   [Output]
//   wav_format = pcm24
//   ...
//
// A '%' in a text is written as "%%", as the INI layout wants. Loading a
// preset and saving it again gives the same file, and loading that gives the
// same values.

// wavegen's choices beyond the form that a preset keeps, in its [Output]
// section, as the options' texts; a choice not made is empty and not saved.
// Presets saved before there was such a section load as if none was made.
struct OutputChoices {
    std::string wav_format;
    std::string wav_channels;
    std::string time_axis;
    std::string dither;
    std::string seed;
    std::string samples;

    friend bool operator==(const OutputChoices&, const OutputChoices&) = default;
};

// The options of the [Output] section: the key, the option and, where the
// option takes one of a few words, those words (empty: a whole number).
struct OutputChoiceKind {
    const char* key;
    const char* option;
    std::vector<std::string> words;
    std::string OutputChoices::*text;
};
const std::vector<OutputChoiceKind>& output_choice_kinds();

std::string preset_text(const WaveParameters& parameters, const OutputChoices& choices = {});

// A text a preset cannot keep as it is, and why, in the words wavegen's
// usage error puts between 「テキストは」 and 「ため」: a line break or a
// carriage return (a value is one line), bytes that are not UTF-8 (the file
// is UTF-8 text), blanks at either end (the INI layout drops them).
struct UnsavableText {
    FieldRef field;
    std::string reason;
};
std::optional<UnsavableText> find_unsavable_text(const WaveParameters& parameters);

// Writes the preset file through the one writer. The caller has made sure
// that find_unsavable_text finds nothing.
WriteOutcome save_preset(const WaveParameters& parameters, const OutputChoices& choices,
                         const std::filesystem::path& file, Progress* progress = nullptr);
// The same to any target: a file, or standard output.
WriteOutcome save_preset(const WaveParameters& parameters, const OutputChoices& choices, const OutputTarget& target,
                         Progress* progress = nullptr);

// Reads a preset over `parameters`: every value the file holds replaces the
// form's, the others stay. The description of a fault, naming the file and,
// where it has one, the line; nothing when the file was read. Values whose
// %-references take more work than any real preset needs are such a fault
// (settings/ini_reader.h). With a `progress`, a stop the user asks for while
// the values are expanded throws Cancelled, `parameters` and `choices` then
// partly read.
std::optional<std::string> load_preset(const std::filesystem::path& file, WaveParameters& parameters,
                                       OutputChoices& choices, Progress* progress = nullptr);

// The same for a preset's bytes at hand; `name` names it in the faults.
std::optional<std::string> read_preset(std::string_view bytes, const std::string& name, WaveParameters& parameters,
                                       OutputChoices& choices, Progress* progress = nullptr);

// A preset opened into the window's form: read as load_preset reads it,
// over `parameters` and `choices`, which change only when the whole file
// was read. Beyond load_preset's faults, a file that gives none of a
// preset's keys (another program's settings, an empty file) is refused, as
// is a choice only wavegen makes (the time axis, a sample count), naming
// its key.
std::optional<std::string> load_form_preset(const std::filesystem::path& file, WaveParameters& parameters,
                                            OutputChoices& choices);

// Where a field's text is kept in a preset: "[Form] duration", "[Row3] phase".
std::string preset_key(FieldRef field);

// The WAV file's form the choices name (the defaults for choices not made);
// a seed that is no whole number is the default seed.
WavOptions wav_options_of(const OutputChoices& choices);
// The choices that name `wav`: every WAV choice made.
void set_wav_choices(OutputChoices& choices, const WavOptions& wav);

}  // namespace wave
