// SPDX-License-Identifier: GPL-3.0-or-later

// Refusing axis ranges the chart cannot show, with the message that says why.
#include "chart/chart_ranges.h"

#include <qcustomplot.h>

#include <stdexcept>

#include "engine/csv_export.h"

namespace wave {
namespace chart_detail {

void require_showable(const AxisRange& range, const char* axis_name) {
    if (!(range.lower < range.upper) || !QCPRange::validRange(range.lower, range.upper)) {
        throw std::runtime_error(std::string(axis_name) + "の範囲 " + shortest_number(range.lower) + "～" +
                                 shortest_number(range.upper) + " は表示できません。");
    }
}

AxisRange drawable(const std::variant<AxisRange, std::string>& range) {
    if (const auto* why = std::get_if<std::string>(&range)) throw std::runtime_error(*why);
    return std::get<AxisRange>(range);
}

}  // namespace chart_detail
}  // namespace wave
