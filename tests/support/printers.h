// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How GoogleTest shows the engine's outcomes in a failed check: the text of
// a failure, not the bytes of the object.

#include <ostream>

#include "engine/files.h"

namespace wave {

inline void PrintTo(const WriteFailure& failure, std::ostream* out) {
    *out << "WriteFailure(\"" << failure.description << "\")";
}

inline void PrintTo(const Written&, std::ostream* out) {
    *out << "Written";
}

}  // namespace wave
