// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <string_view>

namespace wave {

// The name a picture of the chart is offered under: the CSV file's name
// for the same moment ("wave_data_20250102_030405.csv") with the picture's
// suffix in place of "csv" ("wave_data_20250102_030405.png"), so that a
// picture and the data it shows sort side by side. A name without the CSV
// suffix gets `suffix` added.
std::string image_file_name(std::string_view csv_name, std::string_view suffix);

}  // namespace wave
