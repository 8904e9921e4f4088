#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes engine/sine_tables.h, the constants of the engine's sine.

Every value is computed with mpmath at 4400 bits and rounded once, to the
nearest double (ties to even) or truncated to whole 64-bit words, so the
file is the same on every machine. Run it from the repository's root:

    python3 scripts/sine_tables.py > engine/sine_tables.h

The tests check every constant again against MPFR.
"""

import sys

import mpmath
from mpmath import libmp

mpmath.mp.prec = 4400
pi = mpmath.pi
WORDS = 64  # 4096 bits of 2/pi and of pi/4
STEPS = 4096  # sin(j * pi / 2048) for j = 0 .. 4095


def nearest(value):
    """The double nearest to value, ties to even."""
    return libmp.to_float(mpmath.mpf(value)._mpf_, rnd=libmp.round_nearest)


def split(value, parts):
    """value as a sum of `parts` doubles, each the nearest to what is left."""
    out = []
    rest = mpmath.mpf(value)
    for _ in range(parts):
        d = nearest(rest)
        out.append(d)
        rest -= mpmath.mpf(d)
    return out


def veltkamp(d):
    """d as hi + lo exactly, each with at most 26 significant bits: the split
    the engine's Dekker products make, done here in the same double
    arithmetic."""
    c = 134217729.0 * d  # 2^27 + 1
    hi = c - (c - d)
    return hi, d - hi


def fraction_words(value):
    """The first 64 * WORDS bits after the binary point of value (0 < value < 1)."""
    bits = int(mpmath.floor(value * mpmath.mpf(2) ** (64 * WORDS)))
    words = []
    for i in range(WORDS):
        shift = 64 * (WORDS - 1 - i)
        words.append((bits >> shift) & (2**64 - 1))
    return words


def hex_double(d):
    return float.hex(d) if d != 0 else "0.0"


def word_lines(words):
    lines = []
    for i in range(0, len(words), 5):  # as clang-format lays them out
        lines.append("    " + ", ".join("0x%016x" % w for w in words[i : i + 5]) + ",")
    return "\n".join(lines)


def main():
    step = 2 * pi / STEPS
    c1, c2, c3 = split(step, 3)
    c1_hi, c1_lo = veltkamp(c1)
    c2_hi, c2_lo = veltkamp(c2)
    inv_h = nearest(1 / step)
    sines = []
    for j in range(STEPS):
        if j % (STEPS // 2) == 0:
            sines.append((0.0, 0.0))  # sin(0) and sin(pi), exactly
        else:
            sines.append(tuple(split(mpmath.sin(j * step), 2)))
    rows = []
    for j in range(STEPS):
        s_hi, s_lo = sines[j]
        c_hi, c_lo = sines[(j + STEPS // 4) % STEPS]  # cos(a) = sin(a + pi / 2)
        rows.append("    {%s, %s, %s, %s}," % tuple(hex_double(d) for d in (s_hi, s_lo, c_hi, c_lo)))

    out = sys.stdout
    out.write(
        f"""// SPDX-License-Identifier: GPL-3.0-or-later
// Written by scripts/sine_tables.py: do not edit by hand.

#pragma once

#include <array>
#include <cstdint>

namespace wave::sine_tables {{

// pi / {STEPS // 2} as the sum of three doubles, each the nearest to what the ones
// before it leave: |pi / {STEPS // 2} - (c1 + c2 + c3)| < 2^-168.
inline constexpr double step_c1 = {hex_double(c1)};
inline constexpr double step_c2 = {hex_double(c2)};
inline constexpr double step_c3 = {hex_double(c3)};
// c1 and c2 each split into two halves of at most 26 significant bits
// (hi + lo exactly, Veltkamp's split), for the exact products of the
// processors without a fused multiply-add.
inline constexpr double step_c1_hi = {hex_double(c1_hi)};
inline constexpr double step_c1_lo = {hex_double(c1_lo)};
inline constexpr double step_c2_hi = {hex_double(c2_hi)};
inline constexpr double step_c2_lo = {hex_double(c2_lo)};
// {STEPS // 2} / pi, the nearest double.
inline constexpr double inverse_step = {hex_double(inv_h)};

// sin and cos of j * pi / {STEPS // 2} for j = 0 .. {STEPS - 1}, each as a double-double:
// hi the nearest double, lo the nearest double to the rest, so each is
// within 2^-106 of its value relative to it (sin(0), sin(pi), cos(pi / 2)
// and cos(3 pi / 2) are exactly 0). Four doubles to a row, so that one
// load brings a row.
struct Step {{
    double sin_hi;
    double sin_lo;
    double cos_hi;
    double cos_lo;
}};
inline constexpr std::array<Step, {STEPS}> steps = {{{{
{chr(10).join(rows)}
}}}};

// The first 4096 bits after the binary point of 2 / pi, most significant
// first: word i holds bits 64 i + 1 .. 64 i + 64.
inline constexpr std::array<std::uint64_t, {WORDS}> two_over_pi = {{{{
{word_lines(fraction_words(2 / pi))}
}}}};

// The first 4096 bits after the binary point of pi / 4, in the same order.
inline constexpr std::array<std::uint64_t, {WORDS}> pi_over_four = {{{{
{word_lines(fraction_words(pi / 4))}
}}}};

}}  // namespace wave::sine_tables
"""
    )


if __name__ == "__main__":
    main()
