// SPDX-License-Identifier: GPL-3.0-or-later

// The engine's sine on the hardest arguments known and a few others, with
// their correctly rounded sines (checked against MPFR by sine_tests): the
// same bits on every platform and every instruction set's path.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "engine/sine.h"
#include "engine/sine_detail.h"
#include "tests/engine/sine_hardest.h"

namespace {

TEST(SineKnownValues, EveryPathGivesTheCorrectlyRoundedSine) {
    std::vector<wave::sine_check::KnownSine> cases(std::begin(wave::sine_check::hardest_sines),
                                                   std::end(wave::sine_check::hardest_sines));
    cases.insert(cases.end(), std::begin(wave::sine_check::known_sines), std::end(wave::sine_check::known_sines));
    // Each also negated: the sine is odd.
    const std::size_t given = cases.size();
    for (std::size_t i = 0; i < given; ++i) cases.push_back({-cases[i].x, -cases[i].sine});

    std::vector<double> arguments;
    for (const auto& known : cases) arguments.push_back(known.x);
    auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    for (const auto& known : cases) {
        EXPECT_EQ(bits(wave::sine(known.x)), bits(known.sine)) << std::hexfloat << known.x;
        EXPECT_EQ(bits(wave::sine_detail::accurate_sine(known.x)), bits(known.sine)) << std::hexfloat << known.x;
    }
    for (const wave::sine_detail::Path& path : wave::sine_detail::available_paths()) {
        std::vector<double> values(arguments.size());
        path.kernel(arguments.data(), values.data(), arguments.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(bits(values[i]), bits(cases[i].sine)) << path.name << " " << std::hexfloat << cases[i].x;
        }
    }
}

}  // namespace
