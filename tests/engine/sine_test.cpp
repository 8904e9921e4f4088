// SPDX-License-Identifier: GPL-3.0-or-later

// The engine's sine against MPFR: every result the correctly rounded one,
// on every path the processor offers, the fast phase within its stated
// bound, and the constants the tables hold.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

// After <cstdint>, which gives MPFR its intmax_t functions.
#include <mpfr.h>

#include "engine/sine.h"
#include "engine/sine_detail.h"
#include "engine/sine_tables.h"
#include "tests/engine/sine_arguments.h"
#include "tests/engine/sine_hardest.h"

namespace {

using wave::sine_check::Family;

// Equal as results: the same bits, or both NaN.
bool same_result(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

std::string describe(double x, double got, double want) {
    char text[160];
    std::snprintf(text, sizeof text, "sin(%a): %a, correctly rounded %a", x, got, want);
    return text;
}

struct FamilySize {
    Family family;
    std::size_t count;
};

// About 2.1 million arguments here, and 0.6 million more for each phase
// alone below; the huge and the raw bit patterns reach the accurate phase
// often (about 3 microseconds each), so fewer of them.
constexpr FamilySize sizes[] = {
    {Family::bit_patterns, 40'000}, {Family::signal_phases, 800'000},  {Family::small_range, 600'000},
    {Family::quarter_pi, 200'000},  {Family::near_midpoints, 300'000}, {Family::tiny, 100'000},
    {Family::huge, 20'000},
};

class SineAgainstMpfr : public testing::TestWithParam<FamilySize> {};

TEST_P(SineAgainstMpfr, EveryPathGivesTheCorrectlyRoundedSine) {
    const FamilySize size = GetParam();
    const std::vector<double> arguments = wave::sine_check::draw(size.family, size.count, 1);
    std::vector<double> want(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) want[i] = wave::sine_check::reference_sine(arguments[i]);

    // Through the public functions, one at a time and all at once in place.
    std::vector<double> values = arguments;
    wave::sines(values, values);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const double one = wave::sine(arguments[i]);
        if (!same_result(one, want[i]) || !same_result(values[i], want[i])) {
            if (++wrong <= 5) ADD_FAILURE() << describe(arguments[i], one, want[i]);
        }
    }
    // Through each instruction set's kernel, which sines() may not pick.
    for (const wave::sine_detail::Path& path : wave::sine_detail::available_paths()) {
        std::vector<double> out(arguments.size());
        path.kernel(arguments.data(), out.data(), arguments.size());
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (!same_result(out[i], want[i]) && ++wrong <= 5) {
                ADD_FAILURE() << path.name << ": " << describe(arguments[i], out[i], want[i]);
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << arguments.size() << " arguments";
}

// The accurate phase alone, on every 16th argument: it decides the cases the
// fast phase cannot, so it must be right where the fast one would have been.
TEST_P(SineAgainstMpfr, AccuratePhaseAloneIsCorrectlyRounded) {
    const FamilySize size = GetParam();
    const std::vector<double> arguments = wave::sine_check::draw(size.family, size.count / 16, 2);
    std::size_t wrong = 0;
    for (double x : arguments) {
        const double want = wave::sine_check::reference_sine(x);
        const double got = wave::sine_detail::accurate_sine(x);
        if (!same_result(got, want) && ++wrong <= 5) ADD_FAILURE() << describe(x, got, want);
    }
    EXPECT_EQ(wrong, 0u);
}

// |hi + lo - sin(x)| <= bound wherever the fast phase serves, measured at
// 320 bits, on every path (their approximations may differ in their last
// bits); and well inside it, as its derivation says (at most about
// 2^-70.3).
TEST_P(SineAgainstMpfr, FastPhaseStaysWithinItsBound) {
    const FamilySize size = GetParam();
    const std::vector<double> arguments = wave::sine_check::draw(size.family, size.count / 4, 3);
    mpfr_t exact, approximation;
    mpfr_inits2(320, exact, approximation, static_cast<mpfr_ptr>(nullptr));
    for (const wave::sine_detail::Path& path : wave::sine_detail::available_paths()) {
        double worst = 0.0;  // the largest error relative to |hi|
        std::size_t served = 0;
        for (double x : arguments) {
            const wave::sine_detail::FastPhase phase = path.phase(x);
            if (phase.outside) {
                EXPECT_FALSE(std::isfinite(x) && std::fabs(x) >= 0x1p-26 && std::fabs(x) < 0x1p36)
                    << path.name << " " << x;
                continue;
            }
            ++served;
            mpfr_set_d(exact, x, MPFR_RNDN);
            mpfr_sin(exact, exact, MPFR_RNDN);
            mpfr_set_d(approximation, phase.hi, MPFR_RNDN);
            mpfr_add_d(approximation, approximation, phase.lo, MPFR_RNDN);
            mpfr_sub(approximation, approximation, exact, MPFR_RNDN);
            const double error = std::fabs(mpfr_get_d(approximation, MPFR_RNDU));
            ASSERT_LE(error, phase.bound) << path.name << " " << std::hexfloat << x;
            if (std::fabs(phase.hi) > 0x1p-40) worst = std::max(worst, error / std::fabs(phase.hi));
        }
        EXPECT_LT(worst, 0x1p-70) << path.name << ": served " << served;
        RecordProperty(std::string("worst_relative_error_log2_") + path.name,
                       std::to_string(worst > 0 ? std::log2(worst) : -1100.0));
    }
    mpfr_clears(exact, approximation, static_cast<mpfr_ptr>(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Families, SineAgainstMpfr, testing::ValuesIn(sizes),
                         [](const testing::TestParamInfo<FamilySize>& info) {
                             return std::string(wave::sine_check::name(info.param.family));
                         });

TEST(Sine, SpecialArgumentsAndEveryLength) {
    const std::vector<double> arguments = wave::sine_check::special_arguments();
    for (double x : arguments) {
        const double want = wave::sine_check::reference_sine(x);
        EXPECT_TRUE(same_result(wave::sine(x), want)) << describe(x, wave::sine(x), want);
        EXPECT_TRUE(same_result(wave::sine_detail::accurate_sine(x), want)) << std::hexfloat << x;
    }
    EXPECT_TRUE(std::signbit(wave::sine(-0.0)));
    EXPECT_FALSE(std::signbit(wave::sine(0.0)));
    EXPECT_TRUE(std::isnan(wave::sine(std::numeric_limits<double>::infinity())));

    // Every length from 0 to 19, so that every way a block can end is met,
    // with a special argument at each place.
    for (std::size_t length = 0; length < 20; ++length) {
        for (std::size_t at = 0; at < std::max<std::size_t>(length, 1); ++at) {
            std::vector<double> in(length);
            for (std::size_t i = 0; i < length; ++i) in[i] = 0.1 + static_cast<double>(i);
            if (length > 0) in[at] = arguments[(length + at) % arguments.size()];
            std::vector<double> out(length, -7.0);
            wave::sines(in, out);
            for (std::size_t i = 0; i < length; ++i) {
                EXPECT_TRUE(same_result(out[i], wave::sine_check::reference_sine(in[i]))) << length << " " << i;
            }
        }
    }
    std::vector<double> two(2), three(3);
    EXPECT_THROW(wave::sines(two, three), std::invalid_argument);
}

// The known values engine_tests holds the sine to, on every platform, are
// MPFR's; and the hardest ones are as hard as the long check said.
TEST(SineKnownValues, AreMpfrsAndTheHardestAreHard) {
    for (const auto& known : wave::sine_check::hardest_sines) {
        EXPECT_TRUE(same_result(known.sine, wave::sine_check::reference_sine(known.x))) << std::hexfloat << known.x;
        EXPECT_LT(wave::sine_check::distance_to_midpoint(known.x), 0x1p-17) << std::hexfloat << known.x;
    }
    for (const auto& known : wave::sine_check::known_sines) {
        EXPECT_TRUE(same_result(known.sine, wave::sine_check::reference_sine(known.x))) << std::hexfloat << known.x;
    }
}

// The tables against MPFR: each double the nearest to what it stands for
// (or to what the parts before it leave), each word the exact bits.
TEST(SineTables, HoldTheConstantsTheyName) {
    namespace t = wave::sine_tables;
    mpfr_t value, part;
    mpfr_inits2(4400, value, part, static_cast<mpfr_ptr>(nullptr));
    auto nearest = [&] { return mpfr_get_d(value, MPFR_RNDN); };

    // The step, pi / (rows / 2), in three parts; the first two also in
    // halves of at most 26 bits that sum to them.
    const unsigned long half_turn = static_cast<unsigned long>(t::steps.size() / 2);
    mpfr_const_pi(value, MPFR_RNDN);
    mpfr_div_ui(value, value, half_turn, MPFR_RNDN);
    for (double stored : {t::step_c1, t::step_c2, t::step_c3}) {
        EXPECT_EQ(stored, nearest());
        mpfr_sub_d(value, value, stored, MPFR_RNDN);
    }
    EXPECT_LT(std::fabs(mpfr_get_d(value, MPFR_RNDN)), 0x1p-168);
    auto significant_bits = [](double d) {
        const std::uint64_t mantissa =
            (std::bit_cast<std::uint64_t>(d) & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        return 53 - std::countr_zero(mantissa);
    };
    for (auto [whole, hi, lo] :
         {std::tuple{t::step_c1, t::step_c1_hi, t::step_c1_lo}, std::tuple{t::step_c2, t::step_c2_hi, t::step_c2_lo}}) {
        mpfr_set_d(value, hi, MPFR_RNDN);
        mpfr_add_d(value, value, lo, MPFR_RNDN);
        EXPECT_EQ(mpfr_cmp_d(value, whole), 0) << std::hexfloat << whole;
        EXPECT_LE(significant_bits(hi), 26) << std::hexfloat << hi;
        EXPECT_LE(significant_bits(lo), 26) << std::hexfloat << lo;
    }

    mpfr_const_pi(value, MPFR_RNDN);
    mpfr_ui_div(value, half_turn, value, MPFR_RNDN);
    EXPECT_EQ(t::inverse_step, nearest());

    for (std::size_t j = 0; j < t::steps.size(); ++j) {
        const t::Step& row = t::steps[j];
        for (int cosine = 0; cosine < 2; ++cosine) {
            mpfr_const_pi(value, MPFR_RNDN);
            mpfr_mul_ui(value, value, j, MPFR_RNDN);
            mpfr_div_ui(value, value, half_turn, MPFR_RNDN);
            if (cosine) {
                mpfr_cos(value, value, MPFR_RNDN);
            } else {
                mpfr_sin(value, value, MPFR_RNDN);
            }
            const double hi = cosine ? row.cos_hi : row.sin_hi;
            const double lo = cosine ? row.cos_lo : row.sin_lo;
            const bool zero = cosine ? j % half_turn == half_turn / 2 : j % half_turn == 0;
            if (zero) {
                EXPECT_EQ(hi, 0.0) << j;
                EXPECT_EQ(lo, 0.0) << j;
                continue;
            }
            EXPECT_EQ(hi, nearest()) << j << (cosine ? " cos" : " sin");
            mpfr_sub_d(value, value, hi, MPFR_RNDN);
            EXPECT_EQ(lo, nearest()) << j << (cosine ? " cos" : " sin");
        }
    }

    // 2 / pi and pi / 4, 64 bits at a time.
    auto check_words = [&](const auto& words, bool two_over_pi) {
        mpfr_const_pi(value, MPFR_RNDN);
        if (two_over_pi) {
            mpfr_ui_div(value, 2, value, MPFR_RNDN);
        } else {
            mpfr_div_ui(value, value, 4, MPFR_RNDN);
        }
        for (std::size_t i = 0; i < words.size(); ++i) {
            mpfr_mul_2ui(value, value, 64, MPFR_RNDN);
            mpfr_floor(part, value);
            EXPECT_EQ(words[i], static_cast<std::uint64_t>(mpfr_get_uj(part, MPFR_RNDZ)))
                << (two_over_pi ? "2/pi" : "pi/4") << " word " << i;
            mpfr_sub(value, value, part, MPFR_RNDN);
        }
    };
    check_words(t::two_over_pi, true);
    check_words(t::pi_over_four, false);
    mpfr_clears(value, part, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
