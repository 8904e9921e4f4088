// SPDX-License-Identifier: GPL-3.0-or-later

// Refusing axis ranges the chart cannot show, with the message that says why.
#include "chart/chart_ranges.h"

#include <qcustomplot.h>

#include <charconv>
#include <stdexcept>
#include <system_error>

namespace wave {
namespace chart_detail {

std::string shortest(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

void require_showable(const AxisRange& range, const char* axis_name) {
    if (!(range.lower < range.upper) || !QCPRange::validRange(range.lower, range.upper)) {
        throw std::runtime_error(std::string(axis_name) + "の範囲 " + shortest(range.lower) + "～" +
                                 shortest(range.upper) + " は表示できません。");
    }
}

AxisRange drawable(const std::variant<AxisRange, std::string>& range) {
    if (const auto* why = std::get_if<std::string>(&range)) throw std::runtime_error(*why);
    return std::get<AxisRange>(range);
}

}  // namespace chart_detail
}  // namespace wave
