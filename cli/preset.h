// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <filesystem>
#include <optional>
#include <string>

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
// A '%' in a text is written as "%%", as the INI layout wants.
std::string preset_text(const WaveParameters& parameters);

// Writes the preset file; the description of a failure, if one happens.
std::optional<std::string> save_preset(const WaveParameters& parameters, const std::filesystem::path& file);

// Reads a preset over `parameters`: every value the file holds replaces the
// form's, the others stay. The description of a fault, naming the file and,
// where it has one, the line; nothing when the file was read.
std::optional<std::string> load_preset(const std::filesystem::path& file, WaveParameters& parameters);

}  // namespace wave
