// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How GoogleTest shows the engine's outcomes in a failed check: the text of
// a failure, not the bytes of the object.

#include <cstddef>
#include <ostream>

#include "engine/files.h"
#include "engine/wave_synthesis.h"

namespace wave {

inline void PrintTo(const WriteFailure& failure, std::ostream* out) {
    *out << "WriteFailure(\"" << failure.description << "\")";
}

inline void PrintTo(const Written&, std::ostream* out) {
    *out << "Written";
}

// Each field by its name, the rows' fields row by row.
inline void PrintTo(const WaveParameters& parameters, std::ostream* out) {
    *out << "{sampling_freq \"" << parameters.sampling_freq << "\", duration \"" << parameters.duration
         << "\", graph_start \"" << parameters.graph_start << "\", graph_end \"" << parameters.graph_end << '"';
    for (std::size_t row = 0; row < row_count; ++row) {
        *out << "; row " << row + 1 << (parameters.sine_vars[row] ? " used" : " unused") << " amplitude \""
             << parameters.amplitude_vars[row] << "\" frequency \"" << parameters.frequency_vars[row] << "\" phase \""
             << parameters.phase_vars[row] << "\" offset \"" << parameters.offset_vars[row] << '"';
    }
    *out << '}';
}

}  // namespace wave
