// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/image_file_name.h"

namespace wave {

// Only an exact lower-case ending is cut, so "a.CSV" with "png" gives "a.CSV.png"; the dot is
// added here.
std::string image_file_name(std::string_view csv_name, std::string_view suffix) {
    constexpr std::string_view csv_suffix = ".csv";
    if (csv_name.ends_with(csv_suffix)) csv_name.remove_suffix(csv_suffix.size());
    std::string name(csv_name);
    name += '.';
    name += suffix;
    return name;
}

}  // namespace wave
