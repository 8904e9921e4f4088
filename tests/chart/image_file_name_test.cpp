// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/image_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace wave {
namespace {

// Checks how a picture's file name is made from the CSV's: a final ".csv" gives way to the
// picture's suffix, and a name without that ending is kept whole with the suffix appended.
struct NameCase {
    const char* name;
    const char* csv_name;
    // Written without its dot, which image_file_name puts in: "wave_data" and "png" give
    // "wave_data.png".
    const char* suffix;
    const char* image_name;
};

class ImageFileName : public ::testing::TestWithParam<NameCase> {};

INSTANTIATE_TEST_SUITE_P(
    Names, ImageFileName,
    ::testing::Values(NameCase{"Png", "wave_data_20250102_030405.csv", "png", "wave_data_20250102_030405.png"},
                      NameCase{"Svg", "wave_data_20250102_030405.csv", "svg", "wave_data_20250102_030405.svg"},
                      NameCase{"Pdf", "wave_data_19991231_235959.csv", "pdf", "wave_data_19991231_235959.pdf"},
                      // Only a final ".csv" is the CSV's suffix.
                      NameCase{"CsvInsideTheName", "wave.csv.bak", "png", "wave.csv.bak.png"},
                      NameCase{"NoSuffix", "wave_data", "png", "wave_data.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole name is compared, so a leftover ".csv" or a doubled dot fails too.
TEST_P(ImageFileName, IsTheCsvNameWithThePicturesSuffix) {
    EXPECT_EQ(image_file_name(GetParam().csv_name, GetParam().suffix), GetParam().image_name);
}

}  // namespace
}  // namespace wave
