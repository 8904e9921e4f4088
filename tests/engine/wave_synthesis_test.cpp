// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/wave_synthesis.h"
#include "engine/sine.h"
#include "tests/support/form.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

namespace wave {
namespace {

// Feeds form texts to the wave engine and checks the samples, the time axis and the messages that
// come back. Most tests take with_rows, which gives the start values with the named rows switched
// on, change a few texts, and run compute_waves or generate_waves. The outcome is a variant, a
// result or a refusal, so it is unwrapped before its contents are compared. Where bits matter, the
// same parameters also go through plan_waves and stream_waves, whose blocks must agree with the
// arrays built in one go. Refusals come in two forms: the fixed validation texts below stand
// alone, other failures follow this prefix.
const std::string generic_prefix = "波形生成中にエラーが発生しました: ";
// Compared as the whole message, so a prefix added to validation errors would fail the tests.
const std::string rate_error = "サンプリング周波数と出力秒数は正の値である必要があります。";
const std::string window_error =
    "グラフ表示範囲が無効です。開始時間は0以上、終了時間は出力秒数以下、かつ開始時間は終了時間より小さくしてください。";
// Sent as a warning, with a title of its own, unlike the two errors above.
const std::string no_row_warning = "少なくとも1つの正弦波を選択してください。";

using test_support::with_rows;

// Takes the result out of the outcome. GoogleTest's fatal assertions need a function returning
// void, so an unexpected message is recorded as a failure, with its text, and an empty result goes
// back to the test, which runs on.
WaveResult expect_result(const GenerateOutcome& outcome) {
    if (const auto* message = std::get_if<UserMessage>(&outcome)) {
        ADD_FAILURE() << "unexpected message: " << message->text;
        return {};
    }
    return std::get<WaveResult>(outcome);
}

// The counterpart of expect_result: an unexpected result is recorded as a failure and an empty
// message returned, so the caller's comparisons fail as well.
UserMessage expect_message(const GenerateOutcome& outcome) {
    if (std::holds_alternative<WaveResult>(outcome)) {
        ADD_FAILURE() << "expected a message, got a result";
        return {};
    }
    return std::get<UserMessage>(outcome);
}

TEST(ComputeWaves, StartValuesWithFirstRowGiveTheDocumentedAxis) {
    const WaveResult result = expect_result(compute_waves(with_rows({1})));
    ASSERT_EQ(result.time.size(), 44100u);
    EXPECT_EQ(result.time[0], 0.0);
    // The axis runs from 0 to the duration with both ends included, so 44100 samples have 44099
    // steps between them and the step is 1/44099 s, not 1/44100 s.
    EXPECT_EQ(result.time[1], 2.2676251162157872e-05);
    EXPECT_EQ(result.time.back(), 1.0);
    ASSERT_EQ(result.sine_waves.size(), 1u);
    // With one row the sum is that row's wave, value for value.
    EXPECT_EQ(result.sine_waves[0], result.combined_wave);
    EXPECT_EQ(result.combined_wave[0], 0.0);
    // A quarter period of 100 Hz lies near sample 110 of 44099 steps per second.
    EXPECT_NEAR(result.combined_wave[110], 1.0, 1e-3);
}

TEST(ComputeWaves, KnownAnswerSignals) {
    WaveParameters phase = with_rows({1});
    // At time 0 the argument is the phase alone, and 90 degrees puts the sine at its peak, so the
    // first sample equals the amplitude.
    phase.phase_vars[0] = "90";
    EXPECT_EQ(expect_result(compute_waves(phase)).combined_wave.front(), 1.0);

    WaveParameters offsets = with_rows({1, 2});
    // Zero amplitudes leave just the offsets. 0.5, 0.25 and their sum are exact in binary, so each
    // sample can be compared without a tolerance.
    offsets.amplitude_vars[0] = offsets.amplitude_vars[1] = "0";
    offsets.offset_vars[0] = "0.5";
    offsets.offset_vars[1] = "0.25";
    const WaveResult flat = expect_result(compute_waves(offsets));
    ASSERT_EQ(flat.combined_wave.size(), 44100u);
    for (double value : flat.combined_wave) ASSERT_EQ(value, 0.75);
}

TEST(ComputeWaves, SumsInRowOrderStartingFromTheFirstComponent) {
    // (1e16 + -1e16) + 1 is 1, while any other grouping loses the 1.
    WaveParameters order = with_rows({1, 2, 3});
    // Silences the sines, so that the sums are made of the offsets alone.
    order.amplitude_vars = {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"};
    order.offset_vars[0] = "1e16";
    order.offset_vars[1] = "-1e16";
    order.offset_vars[2] = "1";
    // Doubles near 1e16 are 2 apart: -1e16 + 1 rounds back to -1e16, and adding 1e16 to that would
    // give 0 instead of 1.
    EXPECT_EQ(expect_result(compute_waves(order)).combined_wave.front(), 1.0);

    // A single component of -0.0 stays -0.0 in the sum; adding it to 0.0 would not.
    WaveParameters negative_zero = with_rows({4});
    // Both signs are needed. -0 times sine(0) is -0, and -0 + -0 stays -0; with an amplitude of +0
    // the product would be +0 and so would the sum.
    negative_zero.amplitude_vars[3] = "-0";
    negative_zero.offset_vars[3] = "-0";
    const double first = expect_result(compute_waves(negative_zero)).combined_wave.front();
    EXPECT_EQ(first, 0.0);
    // -0.0 compares equal to 0.0, so the check before this one cannot tell them apart; the sign
    // bit can.
    EXPECT_TRUE(std::signbit(first));
}

TEST(ComputeWaves, ComponentsFollowTheUsedRowsInOrder) {
    WaveParameters parameters = with_rows({3, 7, 9});
    // Fills all ten rows, used or not, with amplitudes 1 to 10, so a component taken from a wrong
    // row shows that row's number. The 90 degrees make the first sample the amplitude itself.
    for (std::size_t row = 0; row < row_count; ++row) {
        parameters.amplitude_vars[row] = std::to_string(row + 1);
        parameters.phase_vars[row] = "90";
    }
    const WaveResult result = expect_result(compute_waves(parameters));
    ASSERT_EQ(result.sine_waves.size(), 3u);
    EXPECT_EQ(result.sine_waves[0].front(), 3.0);
    EXPECT_EQ(result.sine_waves[1].front(), 7.0);
    EXPECT_EQ(result.sine_waves[2].front(), 9.0);
    // 3 + 7 + 9, the used rows alone; rows that were filled in but not switched on add nothing.
    EXPECT_EQ(result.combined_wave.front(), 19.0);
}

TEST(ComputeWaves, EverySampleIsTheFormulaWithinRounding) {
    // Large enough to be split between threads and blocks. Against the
    // formula evaluated in long double, apart from the program's own order
    // of operations: every value within a few units in the last place of
    // its row's scale, and the axis ends on the duration exactly.
    WaveParameters parameters = with_rows({1, 2, 10});
    parameters.sampling_freq = "48000";
    parameters.duration = "2.5";
    parameters.graph_end = "2.5";
    parameters.amplitude_vars[1] = "0.3";
    parameters.phase_vars[1] = "-45.5";
    parameters.offset_vars[9] = "0.125";
    const WaveResult result = expect_result(compute_waves(parameters));
    // 48000 × 2.5 samples.
    ASSERT_EQ(result.time.size(), 120000u);
    EXPECT_EQ(result.time.back(), 2.5);

    struct Row {
        long double amplitude, hertz, degrees, offset;
    };
    // The same rows as numbers: what the test set above, and for the rest the start values, such
    // as 100, 200 and 1000 Hz for rows 1, 2 and 10.
    const Row rows[] = {{1.0L, 100.0L, 0.0L, 0.0L}, {0.3L, 200.0L, -45.5L, 0.0L}, {1.0L, 1000.0L, 0.0L, 0.125L}};
    constexpr long double pi = 3.14159265358979323846264338327950288L;
    // Keeps the largest deviation over the components and their sum, so one comparison after the
    // loop stands for 480,000 values.
    double worst = 0.0;
    for (std::size_t k = 0; k < result.time.size(); ++k) {
        const long double t = 2.5L * static_cast<long double>(k) / 119999.0L;
        // Doubles between 2 and 4 are about 4.4e-16 apart, so this allows an error of about two
        // steps at the end of the axis.
        EXPECT_NEAR(result.time[k], static_cast<double>(t), 1e-15) << k;
        long double sum = 0.0L;
        for (std::size_t r = 0; r < 3; ++r) {
            const Row& row = rows[r];
            const long double value =
                row.amplitude * std::sin(2.0L * pi * row.hertz * t + row.degrees * pi / 180.0L) + row.offset;
            sum += value;
            // The argument reaches 2π · 1000 · 2.5: its rounding is a few
            // units of 1e-12, and so is the value's.
            worst = std::max(worst, std::fabs(result.sine_waves[r][k] - static_cast<double>(value)));
        }
        worst = std::max(worst, std::fabs(result.combined_wave[k] - static_cast<double>(sum)));
    }
    // The largest argument is about 15,708, where doubles are 1.8e-12 apart; the limit leaves room
    // for some five such steps.
    EXPECT_LT(worst, 1e-11);
}

TEST(ComputeWaves, SampleCountTruncatesTheProduct) {
    struct Case {
        const char* sampling_freq;
        const char* duration;
        std::size_t samples;
    };
    for (const Case& c : {Case{"44100.0", "0.1", 4410}, Case{"0.5", "1.0", 0}, Case{"1", "1", 1}, Case{"2", "1", 2},
                          Case{"10.9", "1", 10}}) {
        WaveParameters parameters = with_rows({1});
        parameters.sampling_freq = c.sampling_freq;
        parameters.duration = c.duration;
        // The window may not end after the duration, so its end moves along; for the 0.1 s case an
        // end of 1 would be refused before anything is counted.
        parameters.graph_end = c.duration;
        const WaveResult result = expect_result(compute_waves(parameters));
        EXPECT_EQ(result.time.size(), c.samples) << c.sampling_freq << " x " << c.duration;
        EXPECT_EQ(result.combined_wave.size(), c.samples);
        // The used row keeps its place even when it holds no samples.
        ASSERT_EQ(result.sine_waves.size(), 1u);
        EXPECT_EQ(result.sine_waves[0].size(), c.samples);
        // A lone sample sits at 0: there is no step to spread, and dividing by the count less one
        // would divide by zero.
        if (c.samples == 1) {
            EXPECT_EQ(result.time[0], 0.0);
        }
        if (c.samples >= 2) {
            // The last sample must be the very double that the duration's text parses to, not a
            // neighbour reached by rounding.
            EXPECT_EQ(result.time.back(), std::stod(c.duration));
        }
    }
}

// The checks run in a fixed order and the first that fails gives the message: rate and duration,
// then the window, then whether a row is used. Cases with two faults at once pin this order, such
// as a zero rate with a window from 5 to 2, which must report the rate.
TEST(ComputeWaves, ValidationMessagesInTheirOrder) {
    struct Case {
        const char* name;
        const char* sampling_freq;
        const char* duration;
        const char* graph_start;
        const char* graph_end;
        // False leaves all rows switched off, which by itself leads to the warning.
        bool any_row;
        MessageKind kind;
        std::string text;  // empty: a result is expected
    };
    // The limits of the window are tested from both sides: an end equal to the duration is
    // accepted, while a start equal to the end is refused.
    const Case cases[] = {
        {"window ending at the duration", "100", "2", "0", "2", true, MessageKind::information, ""},
        {"zero rate", "0", "1", "0", "1", true, MessageKind::error, rate_error},
        {"negative duration", "100", "-1", "0", "1", true, MessageKind::error, rate_error},
        {"zero rate beats a wrong window", "0", "1", "5", "2", true, MessageKind::error, rate_error},
        {"empty window", "100", "1", "0.5", "0.5", true, MessageKind::error, window_error},
        {"negative start", "100", "1", "-0.1", "1", true, MessageKind::error, window_error},
        {"end beyond duration", "100", "1", "0", "1.5", true, MessageKind::error, window_error},
        {"reversed window", "100", "1", "0.8", "0.2", true, MessageKind::error, window_error},
        {"window checked before the rows", "100", "1", "0", "2", false, MessageKind::error, window_error},
        {"no row used", "100", "1", "0", "1", false, MessageKind::warning, no_row_warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveParameters parameters = c.any_row ? with_rows({2}) : WaveParameters{};
        parameters.sampling_freq = c.sampling_freq;
        parameters.duration = c.duration;
        parameters.graph_start = c.graph_start;
        parameters.graph_end = c.graph_end;
        const GenerateOutcome outcome = compute_waves(parameters);
        if (c.text.empty()) {
            EXPECT_TRUE(std::holds_alternative<WaveResult>(outcome));
            continue;
        }
        const UserMessage message = expect_message(outcome);
        EXPECT_EQ(message.kind, c.kind);
        // The title follows from the kind, so the table does not repeat it.
        EXPECT_EQ(message.title, c.kind == MessageKind::error ? "エラー" : "警告");
        EXPECT_EQ(message.text, c.text);
    }
}

// Texts are parsed before values are validated, so a text that is no number is reported even when
// the window is wrong too. Size fails at three different points: 1e400 does not fit a double,
// 1e300 does but is too large as a sample count, and 1e300 × 1e300 overflows to infinity in the
// product.
TEST(ComputeWaves, FailuresNameTheFieldAndTheCause) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*edit)(WaveParameters&);
        std::string description;  // the text after the generic prefix
    };
    const Case cases[] = {
        {"letters in the rate, window also wrong",
         [](WaveParameters& p) {
             p.sampling_freq = "abc";
             // A second fault, which must stay unreported: the unreadable rate comes first.
             p.graph_start = "-1";
         },
         "「サンプリング周波数 (Hz)」の値「abc」は数値ではありません。"},
        {"empty end of window", [](WaveParameters& p) { p.graph_end = ""; },
         "「グラフ終了 (秒)」が入力されていません。"},
        {"empty frequency in a used row", [](WaveParameters& p) { p.frequency_vars[0] = " "; },
         "「正弦波1の周波数 (Hz)」が入力されていません。"},
        {"letters in a used row's phase", [](WaveParameters& p) { p.phase_vars[0] = "9O"; },
         "「正弦波1の位相 (度)」の値「9O」は数値ではありません。"},
        {"letters in a later used row",
         [](WaveParameters& p) {
             // The row has to be switched on, since the texts of unused rows are not read. Index 5
             // is the row the message calls 6.
             p.sine_vars[5] = true;
             p.offset_vars[5] = "x";
         },
         "「正弦波6のオフセット」の値「x」は数値ではありません。"},
        {"a long paste is quoted in part",
         [](WaveParameters& p) { p.amplitude_vars[0] = std::string(58, 'x') + "あいうえお"; },
         "「正弦波1の振幅」の値「" + std::string(58, 'x') + "…」は数値ではありません。"},
        {"a number too large for a double", [](WaveParameters& p) { p.sampling_freq = "1e400"; },
         "「サンプリング周波数 (Hz)」の値「1e400」は大きすぎます。"},
        {"a pasted number of 30,000 digits", [](WaveParameters& p) { p.amplitude_vars[0] = std::string(30'000, '7'); },
         "「正弦波1の振幅」の値「" + std::string(60, '7') + "…」は大きすぎます。"},
        {"a count far too large to hold, in scientific form", [](WaveParameters& p) { p.sampling_freq = "1e300"; },
         "サンプル数 1e+300 は大きすぎます。"},
        {"infinite sample count",
         [](WaveParameters& p) {
             p.sampling_freq = "1e300";
             // Each factor is a valid double, but their product, 1e600, is beyond the largest one,
             // about 1.8e308.
             p.duration = "1e300";
         },
         "サンプル数 (サンプリング周波数 × 出力秒数) が有限の値になりません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveParameters parameters = with_rows({1});
        c.edit(parameters);
        const UserMessage message = expect_message(compute_waves(parameters));
        EXPECT_EQ(message.kind, MessageKind::error);
        EXPECT_EQ(message.title, "エラー");
        EXPECT_EQ(message.text, generic_prefix + c.description);
    }
}

TEST(ComputeWaves, UnusedRowsAreNotRead) {
    WaveParameters parameters = with_rows({1});
    // Index 1 is row 2 and index 9 is row 10. Either text would be refused in a used row, so a
    // result shows that neither was parsed.
    parameters.amplitude_vars[1] = "letters";
    parameters.frequency_vars[9] = "";
    EXPECT_TRUE(std::holds_alternative<WaveResult>(compute_waves(parameters)));
}

TEST(ComputeWaves, RefusesCountsThatCannotBeHeld) {
    // Far beyond any machine's memory: refused before anything is allocated.
    for (const char* rate : {"1e13", "1e17", "1e300"}) {
        WaveParameters parameters = with_rows({1, 2});
        parameters.sampling_freq = rate;
        const UserMessage message = expect_message(compute_waves(parameters));
        EXPECT_EQ(message.kind, MessageKind::error);
        // rfind with position 0 can match just at the start, so 0 means that the message begins
        // with the prefix.
        EXPECT_EQ(message.text.rfind(generic_prefix, 0), 0u) << message.text;
        // The wording differs with the size of the count, so the check asks only for the term that
        // the refusals share.
        EXPECT_NE(message.text.find("サンプル数"), std::string::npos) << message.text;
    }
}

TEST(ComputeWaves, MemoryShortageNamesReadableFigures) {
    WaveParameters parameters = with_rows({1, 2});
    parameters.sampling_freq = "1e17";
    const UserMessage message = expect_message(compute_waves(parameters));
    // 1e17 samples in four arrays of doubles: 3,051,757,812,500 MiB.
    const std::string expected =
        generic_prefix + "メモリが不足しています。サンプル数 1e+17 には 3051757812500 MB が必要ですが、使用できるのは ";
    // The usable amount depends on the machine, so the text is compared up to that figure, and its
    // ending separately.
    EXPECT_EQ(message.text.rfind(expected, 0), 0u) << message.text;
    EXPECT_TRUE(message.text.ends_with(" MB です。")) << message.text;
}

// The window keeps room to draw what it generates: a count that fits only
// into the room kept is refused as one that does not fit, the room counted
// out of what the message calls usable; the same count without it is built.
TEST(GenerateWaves, LeavesTheRoomTheCallerKeeps) {
    WaveParameters parameters = with_rows({1});
    GenerateOptions options;
    // The same parameters without reserved room must succeed; otherwise the refusal below would
    // prove nothing about the room kept.
    ASSERT_TRUE(std::holds_alternative<Generation>(generate_waves(parameters, options)));
    // 2^60 bytes is more than a machine has, so nothing usable remains. The message must then say
    // 0 MB; an unsigned subtraction without a floor would wrap round to a huge figure.
    options.keep_available_bytes = std::uint64_t{1} << 60;
    const GenerationAttempt kept = generate_waves(parameters, options);
    ASSERT_TRUE(std::holds_alternative<Rejection>(kept));
    // 44,100 samples in three arrays of doubles: 1,058,400 bytes, begun MiB 2.
    EXPECT_EQ(
        std::get<Rejection>(kept).message.text,
        generic_prefix + "メモリが不足しています。サンプル数 44100 には 2 MB が必要ですが、使用できるのは 0 MB です。");
}

TEST(GenerateWaves, CarriesTheDisplayWindowReadOnce) {
    WaveParameters parameters = with_rows({1, 4});
    // A leading space and full-width characters are both accepted by the parser. The second text
    // reads 5.0e-1, and 0.25 and 0.5 are exact in binary, so the window can be compared for
    // equality.
    parameters.graph_start = " 0.25";
    parameters.graph_end = "５．０ｅ－１";
    const GenerationAttempt outcome = generate_waves(parameters);
    ASSERT_TRUE(std::holds_alternative<Generation>(outcome));
    const Generation& generation = std::get<Generation>(outcome);
    EXPECT_EQ(generation.window, (DisplayWindow{0.25, 0.5}));

    // The result of the start values with rows 1 and 4.
    EXPECT_EQ(generation.result.time.size(), 44'100u);
    EXPECT_EQ(generation.result.time[1], 2.2676251162157872e-05);
    ASSERT_EQ(generation.result.sine_waves.size(), 2u);
    EXPECT_EQ(generation.result.combined_wave.front(), 0.0);
}

// Components carry numbers already converted from the texts: a row index counted from 0, so that
// rows 2 and 7 appear as 1 and 6, and a phase in radians. Fields the test leaves alone keep their
// start values, hence the 200 Hz of row 2.
TEST(GenerateWaves, CarriesTheUsedRowsAsRead) {
    WaveParameters parameters = with_rows({2, 7});
    parameters.amplitude_vars[1] = "0.5";
    parameters.frequency_vars[6] = "１２００";
    parameters.phase_vars[6] = "90";
    parameters.offset_vars[1] = "-0.25";
    const GenerationAttempt outcome = generate_waves(parameters);
    ASSERT_TRUE(std::holds_alternative<Generation>(outcome));
    const std::vector<SineComponent>& rows = std::get<Generation>(outcome).components;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].row, 1u);
    EXPECT_EQ(rows[0].amplitude, 0.5);
    EXPECT_EQ(rows[0].frequency, 200.0);
    EXPECT_EQ(rows[0].offset, -0.25);
    EXPECT_EQ(rows[1].row, 6u);
    EXPECT_EQ(rows[1].frequency, 1200.0);
    // Turning degrees into radians may round, so a difference of a few units in the last place is
    // allowed here, unlike for values that are just parsed.
    EXPECT_DOUBLE_EQ(rows[1].phi, std::numbers::pi / 2);
}

// Every component is amplitude * sine(omega t + phi) + offset with the
// engine's correctly rounded sine, to the bit, in a generation and in a
// stream alike (and so on every platform, whatever its C library).
TEST(GenerateWaves, EveryValueIsTheFormulaWithTheCorrectlyRoundedSine) {
    WaveParameters parameters = with_rows({1, 3, 10});
    parameters.amplitude_vars[2] = "2.5";
    parameters.phase_vars[2] = "33";
    parameters.offset_vars[9] = "-0.125";
    parameters.sampling_freq = "48000";
    const GenerationAttempt outcome = generate_waves(parameters);
    ASSERT_TRUE(std::holds_alternative<Generation>(outcome));
    const Generation& generation = std::get<Generation>(outcome);
    const WaveResult& result = generation.result;
    std::size_t mismatches = 0;
    for (std::size_t k = 0; k < result.time.size(); ++k) {
        for (std::size_t r = 0; r < generation.components.size(); ++r) {
            const SineComponent& row = generation.components[r];
            // omega and phi come from the components the engine returned, so this checks the
            // evaluation and not the conversion from hertz and degrees. Keep the order of
            // operations: another grouping can round differently and break the comparison of bits.
            const double want = row.amplitude * sine(row.omega * result.time[k] + row.phi) + row.offset;
            // The counter goes up for each mismatch, as the increment is evaluated whenever the
            // bytes differ, but just the first three are reported; otherwise a systematic error
            // would print a line per sample.
            if (std::memcmp(&want, &result.sine_waves[r][k], sizeof want) != 0 && ++mismatches <= 3) {
                ADD_FAILURE() << "row " << row.row + 1 << ", sample " << k;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);

    const auto plan = std::get<WavePlan>(plan_waves(parameters));
    // begin is the index of the block's first sample in the whole signal, while the columns are
    // indexed from 0 within the block. Column 0 is the time and the components start at column 2,
    // in row order.
    stream_waves(plan, 1000, [&](std::size_t begin, std::size_t rows, std::span<const double* const> columns) {
        for (std::size_t i = 0; i < rows; ++i) {
            for (std::size_t r = 0; r < generation.components.size(); ++r) {
                if (std::memcmp(&columns[2 + r][i], &result.sine_waves[r][begin + i], sizeof(double)) != 0 &&
                    ++mismatches <= 3) {
                    ADD_FAILURE() << "streamed row " << r << ", sample " << begin + i;
                }
            }
        }
    });
    // The counter was not reset, so this covers the generated and the streamed values together.
    EXPECT_EQ(mismatches, 0u);
}

TEST(GenerateWaves, RejectionsNameTheFieldWhoseTextFailed) {
    struct Case {
        const char* name;
        void (*edit)(WaveParameters&);
        // Empty when no single text is to blame, as with a validation error, a sample count that
        // is too large, or no row used.
        std::optional<FieldRef> field;
        std::string text;
    };
    // The row in a FieldRef counts from 0 and the label in the message from 1, so
    // FieldRef{FormField::phase, 0} goes with 正弦波1.
    const Case cases[] = {
        {"letters in the rate", [](WaveParameters& p) { p.sampling_freq = "abc"; }, FieldRef{FormField::sampling_freq},
         generic_prefix + "「サンプリング周波数 (Hz)」の値「abc」は数値ではありません。"},
        {"empty duration", [](WaveParameters& p) { p.duration = ""; }, FieldRef{FormField::duration},
         generic_prefix + "「出力秒数 (秒)」が入力されていません。"},
        {"too large window end", [](WaveParameters& p) { p.graph_end = "1e400"; }, FieldRef{FormField::graph_end},
         generic_prefix + "「グラフ終了 (秒)」の値「1e400」は大きすぎます。"},
        {"row 1 phase", [](WaveParameters& p) { p.phase_vars[0] = "9O"; }, FieldRef{FormField::phase, 0},
         generic_prefix + "「正弦波1の位相 (度)」の値「9O」は数値ではありません。"},
        {"row 6 offset",
         [](WaveParameters& p) {
             p.sine_vars[5] = true;
             p.offset_vars[5] = "x";
         },
         FieldRef{FormField::offset, 5}, generic_prefix + "「正弦波6のオフセット」の値「x」は数値ではありません。"},
        // A row is read as the window shows it, left to right: amplitude,
        // frequency, phase, offset.
        {"row 2 frequency and phase both wrong names the frequency",
         [](WaveParameters& p) {
             p.sine_vars[1] = true;
             // A decimal comma is not accepted as a number.
             p.frequency_vars[1] = "1,5";
             p.phase_vars[1] = "abc";
         },
         FieldRef{FormField::frequency, 1},
         generic_prefix + "「正弦波2の周波数 (Hz)」の値「1,5」は数値ではありません。"},
        {"validation error names no field", [](WaveParameters& p) { p.sampling_freq = "0"; }, std::nullopt, rate_error},
        {"window error names no field", [](WaveParameters& p) { p.graph_start = "2"; }, std::nullopt, window_error},
        {"count too large names no field", [](WaveParameters& p) { p.sampling_freq = "1e300"; }, std::nullopt,
         generic_prefix + "サンプル数 1e+300 は大きすぎます。"},
        {"no row used names no field", [](WaveParameters& p) { p.sine_vars[0] = false; }, std::nullopt, no_row_warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveParameters parameters = with_rows({1});
        c.edit(parameters);
        const GenerationAttempt outcome = generate_waves(parameters);
        ASSERT_TRUE(std::holds_alternative<Rejection>(outcome));
        const Rejection& rejection = std::get<Rejection>(outcome);
        // Comparing the optionals also fails when a field is named where none is expected.
        EXPECT_EQ(rejection.field, c.field);
        EXPECT_EQ(rejection.message.text, c.text);
    }
}

TEST(GenerateWaves, OneThreadOrTwoGiveTheSameBits) {
    WaveParameters parameters = with_rows({1, 2, 3});
    parameters.sampling_freq = "120000";
    // The first member of the options is the number of threads.
    const auto one = std::get<Generation>(generate_waves(parameters, {1}));
    const auto two = std::get<Generation>(generate_waves(parameters, {2}));
    EXPECT_EQ(one.result.time, two.result.time);
    // Equality of doubles ignores the sign of zero, which is why the sum is compared once more as
    // bytes.
    EXPECT_EQ(one.result.sine_waves, two.result.sine_waves);
    // Compared as bits: a -0.0 must stay -0.0 on either path.
    ASSERT_EQ(one.result.combined_wave.size(), two.result.combined_wave.size());
    EXPECT_EQ(std::memcmp(one.result.combined_wave.data(), two.result.combined_wave.data(),
                          one.result.combined_wave.size() * sizeof(double)),
              0);
}

TEST(TimeAxis, RateGridIsTheRoundedQuotientSpanIsTheWindowsAxis) {
    WaveParameters parameters = with_rows({1});
    parameters.sampling_freq = "48000";
    parameters.duration = "2";
    const auto span = std::get<Generation>(generate_waves(parameters));
    // Two threads and the rate's axis; the call above uses the default axis, which spans the
    // duration.
    const auto rate = std::get<Generation>(generate_waves(parameters, {2, {TimeAxis::rate}}));
    ASSERT_EQ(span.result.time.size(), 96'000u);
    ASSERT_EQ(rate.result.time.size(), 96'000u);
    // Spread over the duration: 1/47,999.5 s apart, ending on 2.0 exactly.
    EXPECT_EQ(span.result.time[1], 2.0 / 95'999.0);
    EXPECT_EQ(span.result.time.back(), 2.0);
    // On the rate's grid: k / 48,000, the last one short of the duration.
    EXPECT_EQ(rate.result.time[0], 0.0);
    EXPECT_EQ(rate.result.time[1], 2.0833333333333333e-05);
    // 48,000 / 48,000. On the spread axis the same index lies slightly after 1.0, as its steps are
    // 2/95,999 s long.
    EXPECT_EQ(rate.result.time[48'000], 1.0);
    EXPECT_EQ(rate.result.time[95'999], 1.9999791666666666);
    // 12,345 / 48,000, a sample from the middle; adding up 1/48,000 step by step would gather
    // rounding errors on the way there.
    EXPECT_EQ(rate.result.time[12'345], 0.2571875);
    // Nothing else changes: the window, the count and the formula.
    EXPECT_EQ(rate.window, span.window);
    // sin(2π · 100 / 48,000) = sin(π / 240), to 40 digits 0.01308959557134444019...
    EXPECT_NEAR(rate.result.sine_waves[0][1], 0.01308959557134444019, 1e-17);

    // A rate that is no whole number: still the quotient, not a running sum.
    parameters.sampling_freq = "44100.5";
    const auto odd = std::get<Generation>(generate_waves(parameters, {1, {TimeAxis::rate}}));
    // 44100.5 × 2 gives 88,201 samples, so index 88,200 is the last one, at 88,200 / 44,100.5.
    EXPECT_EQ(odd.result.time[88'200], 1.9999773245201302);
    // Made block by block from any sample on, the same quotient: a block
    // that starts at sample 88,200 starts with it.
    const auto plan = std::get<WavePlan>(plan_waves(parameters, TimeAxis::rate));
    std::vector<double> block_starts;
    // Blocks of 88,200 rows split the 88,201 samples into a full block and one of a single row,
    // which starts at the sample checked above.
    stream_waves(plan, 88'200, [&](std::size_t, std::size_t, std::span<const double* const> columns) {
        block_starts.push_back(columns[0][0]);
    });
    ASSERT_EQ(block_starts.size(), 2u);
    EXPECT_EQ(block_starts[1], 1.9999773245201302);
}

// The first four fields belong to the whole form and need no row. For the others the row counts
// from 0 and the label from 1, so index 9 gives 正弦波10.
TEST(FormFields, NameEveryFieldAsTheFormLabelsIt) {
    const std::pair<FieldRef, std::string> cases[] = {
        {{FormField::sampling_freq}, "サンプリング周波数 (Hz)"},
        {{FormField::duration}, "出力秒数 (秒)"},
        {{FormField::graph_start}, "グラフ開始 (秒)"},
        {{FormField::graph_end}, "グラフ終了 (秒)"},
        {{FormField::amplitude, 0}, "正弦波1の振幅"},
        {{FormField::frequency, 2}, "正弦波3の周波数 (Hz)"},
        {{FormField::phase, 9}, "正弦波10の位相 (度)"},
        {{FormField::offset, 4}, "正弦波5のオフセット"},
    };
    for (const auto& [field, name] : cases) EXPECT_EQ(field_name(field), name);
}

// The description is put after the prefix unchanged, which is the form that the failure tests
// above expect from compute_waves and generate_waves.
TEST(GenerationFailure, PrefixesTheDescription) {
    const UserMessage message = generation_failure("原因");
    EXPECT_EQ(message.kind, MessageKind::error);
    EXPECT_EQ(message.title, "エラー");
    EXPECT_EQ(message.text, generic_prefix + "原因");
}

}  // namespace
}  // namespace wave
