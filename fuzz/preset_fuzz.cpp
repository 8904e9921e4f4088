// SPDX-License-Identifier: GPL-3.0-or-later

// Presets on arbitrary text: whatever loads can be saved, the saved file
// loads again to the same values, and saving those gives the same file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/preset.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    wave::WaveParameters loaded;
    wave::OutputChoices loaded_choices;
    if (wave::read_preset(bytes, "fuzz.ini", loaded, loaded_choices)) return 0;  // refused with a fault

    wave::require(!wave::find_unsavable_text(loaded), "every value a preset loads can be saved", bytes);
    const std::string saved = wave::preset_text(loaded, loaded_choices);
    wave::WaveParameters reloaded;
    wave::OutputChoices reloaded_choices;
    wave::require(!wave::read_preset(saved, "saved.ini", reloaded, reloaded_choices), "a saved preset loads", saved);
    wave::require(loaded == reloaded && loaded_choices == reloaded_choices,
                  "load, save, load gives the same values and choices", bytes);
    wave::require(wave::preset_text(reloaded, reloaded_choices) == saved,
                  "saving the reloaded values gives the same file", bytes);
    return 0;
}
