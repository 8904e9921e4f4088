// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/number_parse.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace wave {
namespace {

// Runs tables of texts through the number readers and compares what comes back with what each
// table states. The accepted and rejected tables both feed one parameterized test of parse_number,
// in which an absent expected value means the text must be refused. Two plain tests loop over
// tables of their own: one checks the status read_number gives and that parse_number agrees with
// it, the other checks the stricter read_whole_number. The cases share no state, so their order
// does not matter.
struct NumberCase {
    // Ends up in the test's name through case_name, so it must be unique within its suite and hold
    // only ASCII letters, digits or underscores.
    const char* name;
    // A std::string with its own length, so a case can hold a NUL: std::string("1\0", 2) stays two
    // bytes, where a C string would end at "1", a valid number.
    std::string text;
    std::optional<double> expected;
};

// The text with its bytes beyond ASCII and its NUL escaped, as GoogleTest
// shows a string.
void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << c.name << ": " << ::testing::PrintToString(c.text);
}

// Without this GoogleTest would number the cases; with it a failure reads
// Accepted/ParseNumberTest.ReadsOrRejects/PlainDecimal.
std::string case_name(const ::testing::TestParamInfo<NumberCase>& info) {
    return info.param.name;
}

class ParseNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberTest, ReadsOrRejects) {
    const NumberCase& c = GetParam();
    const std::optional<double> value = parse_number(c.text);
    // Must be an ASSERT: it ends the test on a mismatch, so once value is known to hold a number
    // below, c.expected holds one too and may be dereferenced.
    ASSERT_EQ(value.has_value(), c.expected.has_value()) << "text: " << c.text;
    if (value) {
        // Exact on purpose, with no tolerance: "0.1" must give the very double the compiler makes
        // of 0.1.
        EXPECT_EQ(*value, *c.expected) << "text: " << c.text;
        // Since -0.0 == 0.0, the comparison above would let "-0" or "-1e-400" come back as plus
        // zero; only the sign bit tells them apart.
        EXPECT_EQ(std::signbit(*value), std::signbit(*c.expected)) << "text: " << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseNumberTest,
    ::testing::Values(NumberCase{"PlainDecimal", "44100.0", 44100.0}, NumberCase{"WholeNumber", "1", 1.0},
                      NumberCase{"NegativeFraction", "-1.5", -1.5}, NumberCase{"PlusSign", "+2", 2.0},
                      NumberCase{"NoDigitBeforeThePoint", ".5", 0.5}, NumberCase{"NoDigitAfterThePoint", "5.", 5.0},
                      NumberCase{"Exponent", "1e3", 1000.0}, NumberCase{"CapitalEAndNegativeExponent", "1E-3", 0.001},
                      NumberCase{"FractionAndSignedExponent", "2.5e+2", 250.0}, NumberCase{"LeadingZeros", "007", 7.0},
                      NumberCase{"NegativeZero", "-0", -0.0}, NumberCase{"OneTenth", "0.1", 0.1},
                      NumberCase{"BlanksAround", "  3.25\t", 3.25},
                      // Full-width digits, sign, point, exponent and blank from an input method.
                      NumberCase{"FullWidthDigitsAndPoint", "４４１００．０", 44100.0},
                      NumberCase{"FullWidthMinus", "－１", -1.0}, NumberCase{"FullWidthPlus", "＋２", 2.0},
                      NumberCase{"FullWidthExponent", "１ｅ３", 1000.0},
                      NumberCase{"FullWidthCapitalEAndMinus", "１Ｅ－３", 0.001},
                      NumberCase{"IdeographicSpacesAround",
                                 "\u3000"
                                 "12\u3000",
                                 12.0},
                      // Magnitudes below the smallest double read as its nearest double.
                      NumberCase{"SmallestSubnormal", "4.9e-324", 4.9e-324},
                      NumberCase{"BelowTheSmallestDoubleIsZero", "1e-400", 0.0},
                      NumberCase{"NegativeBelowTheSmallestDoubleIsMinusZero", "-1e-400", -0.0},
                      NumberCase{"HugeNegativeExponent", "0.0000001e-999999999999999999999", 0.0},
                      NumberCase{"LargestDouble", "1.7976931348623157e308", 1.7976931348623157e308}),
    case_name);

// The whole text has to be one number, so a valid start such as the 1 of "1Hz" or "1 000" is not
// enough. Too large is refused although too small is accepted as zero: -1.8e308 lies just past the
// largest double, about 1.798e308.
INSTANTIATE_TEST_SUITE_P(
    Rejected, ParseNumberTest,
    ::testing::Values(
        NumberCase{"Empty", "", std::nullopt}, NumberCase{"BlanksOnly", "   ", std::nullopt},
        NumberCase{"Letters", "abc", std::nullopt}, NumberCase{"TwoPoints", "1.2.3", std::nullopt},
        NumberCase{"PointAlone", ".", std::nullopt}, NumberCase{"SignAlone", "-", std::nullopt},
        NumberCase{"ExponentWithoutDigits", "1e", std::nullopt},
        NumberCase{"ExponentWithoutMantissa", "e5", std::nullopt},
        NumberCase{"BlankBetweenDigits", "1 000", std::nullopt}, NumberCase{"DecimalComma", "1,5", std::nullopt},
        NumberCase{"Underscore", "1_000", std::nullopt}, NumberCase{"Hexadecimal", "0x10", std::nullopt},
        NumberCase{"Infinity", "inf", std::nullopt}, NumberCase{"NegativeInfinityWord", "-Infinity", std::nullopt},
        NumberCase{"NotANumberWord", "nan", std::nullopt}, NumberCase{"BeyondTheLargestDouble", "1e400", std::nullopt},
        NumberCase{"NegativeBeyondTheLargestDouble", "-1.8e308", std::nullopt},
        NumberCase{"TwoSigns", "++1", std::nullopt}, NumberCase{"Unit", "1Hz", std::nullopt},
        NumberCase{"FullWidthUnit", "１ｍ", std::nullopt}, NumberCase{"InvalidUtf8", "\xff", std::nullopt},
        NumberCase{"EmbeddedNul", std::string("1\0", 2), std::nullopt}),
    case_name);

TEST(ReadNumber, TellsTooLargeFromNotANumber) {
    // The same digits serve three cases: alone they are about 1e30000, too large; after "0." they
    // come to just under 1, which fits; with "e310" added they are about 1e310, too large again.
    // Neither the length nor the exponent alone decides.
    const std::string thirty_thousand_digits(30'000, '9');
    // Form is judged before size: "1e400" is out of range, but "1e400x" is not a number at all.
    const std::pair<std::string, NumberStatus> cases[] = {
        {"1e400", NumberStatus::out_of_range},
        {"-1.8e308", NumberStatus::out_of_range},
        {"１ｅ４００", NumberStatus::out_of_range},
        {thirty_thousand_digits, NumberStatus::out_of_range},
        {"0." + thirty_thousand_digits + "e310", NumberStatus::out_of_range},
        {"1e-400", NumberStatus::ok},
        {"0." + thirty_thousand_digits, NumberStatus::ok},
        {"1e308", NumberStatus::ok},
        {"abc", NumberStatus::not_a_number},
        {"1e400x", NumberStatus::not_a_number},
        {"", NumberStatus::not_a_number},
        {"inf", NumberStatus::not_a_number},
    };
    for (const auto& [text, status] : cases) {
        const NumberReading reading = read_number(text);
        // Cut to 40 bytes so that a failure does not print thirty thousand digits.
        EXPECT_EQ(reading.status, status) << text.substr(0, 40);
        // The plain reader agrees: a value exactly when the status is ok.
        EXPECT_EQ(parse_number(text).has_value(), status == NumberStatus::ok) << text.substr(0, 40);
        if (status == NumberStatus::ok) {
            EXPECT_TRUE(std::isfinite(reading.value));
        }
    }
}

// Unlike parse_number, this reader takes no sign, blank, point or exponent. Leading zeros are
// allowed and do not mean octal: "0042" is 42, not 34.
TEST(ReadWholeNumber, TakesDigitsUpTo2To64Less1AndNothingElse) {
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {"0", 0},
        {"1", 1},
        {"0042", 42},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},  // one past
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"１", std::nullopt},  // full-width digits are the form's, not a count's
        {std::string("1\0", 2), std::nullopt},
    };
    // Comparing the optionals checks presence and value together, so a "0" read as nothing fails
    // just as a wrong count does.
    for (const auto& [text, value] : cases) EXPECT_EQ(read_whole_number(text), value) << text;
}

}  // namespace
}  // namespace wave
