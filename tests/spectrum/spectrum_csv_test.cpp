// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/spectrum_csv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/text_encoding.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

using test_support::folder_entries;
using test_support::read_file;

// Ends an expected line with text_line_end instead of a literal, so the expected bytes follow that
// constant.
std::string line(const std::string& text) {
    return text + std::string(text_line_end);
}

TEST(SpectrumCsv, HasTheMarkTheHeadingAndTheShortestNumbers) {
    const test_support::TempFolder folder;
    Spectrum spectrum;
    spectrum.sampling_freq = 3.0;
    spectrum.bin_width = 1.0;
    spectrum.frequency = {0.0, 1.0, 1.5};
    spectrum.amplitude = {0.1, 1e-20, 123456.789};
    const auto target = OutputTarget::file(folder.path() / "spectrum.csv");
    ASSERT_EQ(write_spectrum_csv(target, spectrum), WriteOutcome(Written{}));
    // The whole file is compared byte for byte, so the UTF-8 mark, the heading and the order of
    // the columns count too. Whole numbers keep a ".0", while 1e-20 stays in exponent form.
    EXPECT_EQ(read_file(folder.path() / "spectrum.csv"),
              "\xEF\xBB\xBF" + line("周波数 (Hz),振幅") + line("0.0,0.1") + line("1.0,1e-20") + line("1.5,123456.789"));
}

TEST(SpectrumCsv, WritesEveryLineOfALongSpectrum) {
    const test_support::TempFolder folder;
    Spectrum spectrum;
    for (int k = 0; k < 100'000; ++k) {
        spectrum.frequency.push_back(k * 0.5);
        spectrum.amplitude.push_back(k % 7 == 0 ? 1.0 : 0.0);
    }
    const auto target = OutputTarget::file(folder.path() / "long.csv");
    ASSERT_EQ(write_spectrum_csv(target, spectrum), WriteOutcome(Written{}));
    const std::string bytes = read_file(folder.path() / "long.csv");
    std::size_t lines = 0;
    for (const char c : bytes) lines += c == '\n';
    // 100,000 rows and the heading make 100,001 line ends. The last row has k = 99,999: its
    // frequency is 49999.5, and 99,999 % 7 is 4, so its amplitude is 0.0.
    EXPECT_EQ(lines, 100'001u);
    EXPECT_NE(bytes.find(line("49999.5,0.0")), std::string::npos);
}

// Asks for a stop once two reports have come in, and keeps asking from then on.
class StopAtSecondReport final : public Progress {
public:
    void report(std::uint64_t, std::uint64_t) override { ++reports_; }
    bool stop_requested() override { return reports_ >= 2; }

private:
    int reports_ = 0;
};

TEST(SpectrumCsv, AStopLeavesTheEarlierFileAsItWas) {
    const test_support::TempFolder folder;
    std::ofstream(folder.path() / "spectrum.csv") << "earlier";
    Spectrum spectrum;
    // The spectrum must be long enough for the writer to report twice before it is done; otherwise
    // no stop is requested and the outcome is Written.
    spectrum.frequency.assign(100'000, 1.0);
    spectrum.amplitude.assign(100'000, 1.0);
    StopAtSecondReport progress;
    const auto target = OutputTarget::file(folder.path() / "spectrum.csv");
    EXPECT_EQ(write_spectrum_csv(target, spectrum, &progress), WriteOutcome(Cancelled{}));
    // The earlier file must be the only entry: a stopped write leaves no partial file beside it.
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"spectrum.csv"});
    EXPECT_EQ(read_file(folder.path() / "spectrum.csv"), "earlier");
}

}  // namespace
}  // namespace wave
