// SPDX-License-Identifier: GPL-3.0-or-later

// Arguments whose sines are hardest to round, found by the long check
// (scripts/sine-check.sh) among 10^9 arguments, each with its correctly
// rounded sine; sine_tests holds them against MPFR, engine_tests against the
// engine on every platform. A few arguments every sine gets wrong somewhere
// follow them.

#pragma once

namespace wave::sine_check {

struct KnownSine {
    double x;
    double sine;
};

inline constexpr KnownSine hardest_sines[] = {
    {-0x1.d983417b34ae5p-23, -0x1.d983417b34aa2p-23}, {-0x1.76e5a35165b46p-23, -0x1.76e5a35165b25p-23},
    {0x1.9d17ef6ac6857p+27, -0x1.feedc09f3e67dp-1},   {-0x1.76a12c8e0d5fdp-4, -0x1.761b843b21098p-4},
    {0x1.75e3308c71965p+19, 0x1.81265d3f9b853p-1},    {0x1.2ada0dc4752e5p+27, 0x1.893f48830936ep-3},
};

inline constexpr KnownSine known_sines[] = {
    {0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8},  // the largest double
    {0x1p+1023, 0x1.205248cbdb76p-1},
    {0x1p+32, -0x1.d9130288cfb14p-2},                // where the fast phase's range ends
    {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},   // the double nearest pi
    {0x1.921fb54442d18p+0, 0x1p+0},                  // the double nearest pi / 2
    {0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1},  // 10^22
    {0x1p-26, 0x1p-26},
};

}  // namespace wave::sine_check
