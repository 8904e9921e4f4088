// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A short, order-sensitive digest of bytes (FNV-1a, 64 bits), for tables a
// test prints to show that outputs are the same bytes.

#include <cstdint>
#include <string_view>

namespace wave::test_support {

inline std::uint64_t digest(std::string_view bytes) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

}  // namespace wave::test_support
