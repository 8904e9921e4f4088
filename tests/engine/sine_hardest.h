// SPDX-License-Identifier: GPL-3.0-or-later

// Arguments whose sines are hardest to round, found by the long check
// (scripts/sine-check.sh) among 10^9 arguments, each with its correctly
// rounded sine and, in the comment, how near a midpoint between two doubles
// its exact sine lies, in units in the last place. sine_tests holds them
// against MPFR, engine_tests against the engine on every platform. Some
// arguments at the edges of the phases and of the doubles follow them.

#pragma once

namespace wave::sine_check {

struct KnownSine {
    double x;
    double sine;
};

inline constexpr KnownSine hardest_sines[] = {
    {0x1.d36e1cd46de8ep-2, 0x1.c35d8b6287809p-2},    // 2^-31.9
    {0x1.893ceb5e2047p+26, 0x1.086416585a93ap-1},    // 2^-29.7
    {0x1.07a7639e7bbdfp+24, -0x1.4fc2ed15fd851p-2},  // 2^-29.2
    {0x1.af960c5be9eep+1, -0x1.d33eadfb2d00fp-3},    // 2^-28.9
    {-0x1.1f2fb06cd259p+2, 0x1.f315315785d2bp-1},    // 2^-28.8
    {0x1.8aa0ee5f9b77cp+26, -0x1.075435220a129p-3},  // 2^-28.8
    {0x1.2ede511714dd1p+26, 0x1.23120b6c8cf2dp-2},   // 2^-28.3
    {0x1.681363747bb36p+25, 0x1.c1ff3fe244c79p-1},   // 2^-27.9
    {0x1.0cbe2a0a4517p+4, -0x1.c596b000ed588p-1},    // 2^-27.8
    {0x1.467598ea154e7p+24, -0x1.d9dee84b30a3ep-1},  // 2^-27.6
    {0x1.32999f5d3d13bp+27, 0x1.9010fff9acbd2p-1},   // 2^-27.5
    {0x1.055bf9542a401p-13, 0x1.055bf948d078cp-13},  // 2^-27.5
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
