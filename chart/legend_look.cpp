// SPDX-License-Identifier: GPL-3.0-or-later

// Where in the plot area each of the legend's places puts it.
#include "chart/legend_look.h"

namespace wave {
namespace chart_detail {

// Pairs one vertical with one horizontal Qt flag for each place, so a layout can put the legend
// there without any coordinates.
Qt::Alignment alignment_of(LegendPlace place) {
    switch (place) {
        case LegendPlace::top_left:
            return Qt::AlignTop | Qt::AlignLeft;
        case LegendPlace::top_right:
            return Qt::AlignTop | Qt::AlignRight;
        case LegendPlace::bottom_left:
            return Qt::AlignBottom | Qt::AlignLeft;
        case LegendPlace::bottom_right:
            return Qt::AlignBottom | Qt::AlignRight;
        case LegendPlace::top_center:
            return Qt::AlignTop | Qt::AlignHCenter;
        case LegendPlace::bottom_center:
            return Qt::AlignBottom | Qt::AlignHCenter;
        case LegendPlace::center_left:
            return Qt::AlignVCenter | Qt::AlignLeft;
        case LegendPlace::center_right:
            return Qt::AlignVCenter | Qt::AlignRight;
        // Leaves the switch for the return below, which also catches a value outside the enum;
        // with no default label, compilers that check enum switches can report a place left out.
        case LegendPlace::center:
            break;
    }
    return Qt::AlignCenter;
}

}  // namespace chart_detail
}  // namespace wave
