// SPDX-License-Identifier: GPL-3.0-or-later

// Presets on arbitrary text: whatever loads can be saved, the saved file
// loads again to the same values, and saving those gives the same file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/preset.h"
#include "fuzz/fuzz_support.h"

namespace {

bool same(const wave::WaveParameters& a, const wave::WaveParameters& b) {
    return a.sampling_freq == b.sampling_freq && a.duration == b.duration && a.graph_start == b.graph_start &&
           a.graph_end == b.graph_end && a.sine_vars == b.sine_vars && a.amplitude_vars == b.amplitude_vars &&
           a.frequency_vars == b.frequency_vars && a.phase_vars == b.phase_vars && a.offset_vars == b.offset_vars;
}

}  // namespace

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
    wave::require(same(loaded, reloaded) && loaded_choices == reloaded_choices,
                  "load, save, load gives the same values and choices", bytes);
    wave::require(wave::preset_text(reloaded, reloaded_choices) == saved,
                  "saving the reloaded values gives the same file", bytes);
    return 0;
}
