// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
// A '%' in a text is written as "%%", as the INI layout wants. Loading a
// preset and saving it again gives the same file, and loading that gives the
// same values.
std::string preset_text(const WaveParameters& parameters);

// A text a preset cannot keep as it is, and why (English, for wavegen's
// usage errors): a line break or a carriage return (a value is one line),
// bytes that are not UTF-8 (the file is UTF-8 text), blanks at either end
// (the INI layout drops them).
struct UnsavableText {
    FieldRef field;
    std::string reason;
};
std::optional<UnsavableText> find_unsavable_text(const WaveParameters& parameters);

// Writes the preset file through the one writer. The caller has made sure
// that find_unsavable_text finds nothing.
WriteOutcome save_preset(const WaveParameters& parameters, const std::filesystem::path& file,
                         Progress* progress = nullptr);

// Reads a preset over `parameters`: every value the file holds replaces the
// form's, the others stay. The description of a fault, naming the file and,
// where it has one, the line; nothing when the file was read.
std::optional<std::string> load_preset(const std::filesystem::path& file, WaveParameters& parameters);

// The same for a preset's bytes at hand; `name` names it in the faults.
std::optional<std::string> read_preset(std::string_view bytes, const std::string& name, WaveParameters& parameters);

}  // namespace wave
