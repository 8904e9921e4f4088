// SPDX-License-Identifier: GPL-3.0-or-later

// Arguments that are hard for a sine, drawn reproducibly, and MPFR's sine as
// the reference: for the sine's tests and for its long check.

#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

// After <cstdint>, which gives MPFR its intmax_t functions.
#include <mpfr.h>

namespace wave::sine_check {

// The double nearest to the exact sine of x (MPFR rounds correctly).
inline double reference_sine(double x) {
    mpfr_t value;
    mpfr_init2(value, 53);
    mpfr_set_d(value, x, MPFR_RNDN);
    const int inexact = mpfr_sin(value, value, MPFR_RNDN);
    // A subnormal sine (of a subnormal argument) needs the double's own
    // rounding at its exponent.
    mpfr_subnormalize(value, inexact, MPFR_RNDN);
    const double out = mpfr_get_d(value, MPFR_RNDN);
    mpfr_clear(value);
    return out;
}

// How far a sine's exact value lies from the nearest midpoint between two
// doubles, in units in the last place of its binade: 0.5 would be on a
// double, 0 on a midpoint. The smaller, the harder x is to round.
inline double distance_to_midpoint(double x) {
    if (!std::isfinite(x) || std::fabs(x) < 0x1p-26) return 0.5;  // exact or its own sine
    mpfr_t value;
    mpfr_init2(value, 320);
    mpfr_set_d(value, x, MPFR_RNDN);
    mpfr_sin(value, value, MPFR_RNDN);
    mpfr_abs(value, value, MPFR_RNDN);
    // value in [2^(e-1), 2^e): scaled by 2^(53 - e), its whole part is the
    // truncated double's 53 bits and what is left is the position between.
    mpfr_mul_2si(value, value, 53 - mpfr_get_exp(value), MPFR_RNDN);
    mpfr_frac(value, value, MPFR_RNDN);
    mpfr_sub_d(value, value, 0.5, MPFR_RNDN);
    const double distance = std::fabs(mpfr_get_d(value, MPFR_RNDN));
    mpfr_clear(value);
    return distance;
}

// x moved by `steps` doubles (negative: down).
inline double nudge(double x, int steps) {
    for (; steps > 0; --steps) x = std::nextafter(x, std::numeric_limits<double>::infinity());
    for (; steps < 0; ++steps) x = std::nextafter(x, -std::numeric_limits<double>::infinity());
    return x;
}

// A double next to m pi / 4 (within a unit in the last place), from pi / 4
// as a sum of three doubles.
inline double near_quarter_pi(double m) {
    constexpr double p0 = 0x1.921fb54442d18p-1, p1 = 0x1.1a62633145c07p-55, p2 = -0x1.f1976b7ed8fbcp-110;
    const double hi = m * p0;
    const double error = std::fma(m, p0, -hi);
    return hi + (error + (m * p1 + m * p2));
}

// A double next to asin(y + halfway), by one step of Newton's method from
// the C library's asin(y).
inline double near_asin(double y, double halfway) {
    return std::asin(y) + halfway / std::sqrt((1.0 - y) * (1.0 + y));
}

enum class Family {
    bit_patterns,    // any 64 bits: every exponent, sign, infinities and NaNs
    signal_phases,   // omega t + phi as a generation makes them
    small_range,     // uniform in [-8 pi, 8 pi]
    quarter_pi,      // within a few doubles of multiples of pi / 4, small and huge
    near_midpoints,  // arguments whose sine lies near a midpoint between doubles
    tiny,            // below 2^-20, subnormals among them
    huge,            // 2^30 and up
};

inline constexpr Family families[] = {Family::bit_patterns, Family::signal_phases,  Family::small_range,
                                      Family::quarter_pi,   Family::near_midpoints, Family::tiny,
                                      Family::huge};

inline std::string_view name(Family family) {
    switch (family) {
        case Family::bit_patterns:
            return "bit_patterns";
        case Family::signal_phases:
            return "signal_phases";
        case Family::small_range:
            return "small_range";
        case Family::quarter_pi:
            return "quarter_pi";
        case Family::near_midpoints:
            return "near_midpoints";
        case Family::tiny:
            return "tiny";
        case Family::huge:
            return "huge";
    }
    return "?";
}

// `count` arguments of `family`, the same for the same seed everywhere.
inline std::vector<double> draw(Family family, std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed * 0x9e3779b97f4a7c15ULL + static_cast<std::uint64_t>(family));
    auto uniform = [&](double low, double high) {
        return low + (high - low) * (static_cast<double>(random() >> 11) * 0x1p-53);
    };
    auto with_exponent = [&](int low, int high) {
        const int e = low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
        const double mantissa = 1.0 + static_cast<double>(random() >> 12) * 0x1p-52;
        return std::ldexp(mantissa, e) * ((random() & 1) ? -1.0 : 1.0);
    };
    std::vector<double> out;
    out.reserve(count);
    while (out.size() < count) {
        switch (family) {
            case Family::bit_patterns:
                out.push_back(std::bit_cast<double>(random()));
                break;
            case Family::signal_phases: {
                const double rates[] = {8000.0, 44100.0, 48000.0, 96000.0, 1e6};
                const double rate = rates[random() % 5];
                const double frequency = std::round(uniform(0.0, rate / 2) * 10) / 10;
                const double phase = uniform(-2 * M_PI, 2 * M_PI);
                const double k = static_cast<double>(random() % 100'000'000);
                out.push_back((2.0 * M_PI * frequency) * (k / rate) + phase);
                break;
            }
            case Family::small_range:
                out.push_back(uniform(-8 * M_PI, 8 * M_PI));
                break;
            case Family::quarter_pi: {
                // Multiples of pi / 4 up to about 2^40, and a few far beyond.
                const double m = (random() % 8 == 0)
                                     ? std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 900))
                                     : static_cast<double>(random() >> (24 + random() % 40));
                const double base = near_quarter_pi(m == 0 ? 1 : m);
                const int steps = static_cast<int>(random() % 9) - 4;
                out.push_back(nudge(base, steps));
                break;
            }
            case Family::near_midpoints: {
                // A double y in (2^-30, 1), then the argument whose sine is
                // nearest the midpoint above y, and its neighbours.
                const double y = std::ldexp(1.0 + static_cast<double>(random() >> 12) * 0x1p-52,
                                            -1 - static_cast<int>(random() % 30));
                const double halfway = (std::nextafter(y, 2.0) - y) / 2;
                const double x = near_asin(y, halfway);
                const int steps = static_cast<int>(random() % 3) - 1;
                out.push_back((random() & 1) ? -nudge(x, steps) : nudge(x, steps));
                break;
            }
            case Family::tiny:
                out.push_back(random() % 4 == 0 ? with_exponent(-1074, -1023) : with_exponent(-1022, -20));
                break;
            case Family::huge:
                // Half of them where the fast phase's range ends.
                out.push_back(random() % 2 ? with_exponent(30, 40) : with_exponent(30, 1023));
                break;
        }
    }
    return out;
}

// Arguments everyone should try.
inline std::vector<double> special_arguments() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<double> out = {0.0,
                               -0.0,
                               inf,
                               -inf,
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(),
                               std::nextafter(std::numeric_limits<double>::min(), 0.0),
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               M_PI,
                               -M_PI,
                               M_PI / 2,
                               M_PI / 4,
                               2 * M_PI,
                               1.0,
                               0.5};
    // Both sides of the fast phase's limits, 2^-26 and 2^36, and of the
    // table's steps: where the row changes (pi / 4096) and the next row's
    // place (pi / 2048), and where an earlier, coarser table's did.
    for (double edge : {0x1p-26, 0x1p36, M_PI / 4096, M_PI / 2048, M_PI / 256, M_PI / 128}) {
        for (int steps = -3; steps <= 3; ++steps) {
            out.push_back(nudge(edge, steps));
            out.push_back(-nudge(edge, steps));
        }
    }
    return out;
}

}  // namespace wave::sine_check
