// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/form_fields.h"

namespace wave {

// Holds the form's wording in one place: field_label gives the bare label, and field_name puts the
// row's name in front for the four per-row fields by way of row_item_name and row_name.
std::string_view field_label(FormField field) {
    switch (field) {
        case FormField::sampling_freq:
            return "サンプリング周波数 (Hz)";
        case FormField::duration:
            return "出力秒数 (秒)";
        case FormField::graph_start:
            return "グラフ開始 (秒)";
        case FormField::graph_end:
            return "グラフ終了 (秒)";
        case FormField::amplitude:
            return "振幅";
        case FormField::frequency:
            return "周波数 (Hz)";
        case FormField::phase:
            return "位相 (度)";
        case FormField::offset:
            return "オフセット";
    }
    // Reached only by a value outside the enumerators, which gets an empty label.
    return {};
}

std::string field_name(FieldRef field) {
    const std::string label(field_label(field.field));
    switch (field.field) {
        case FormField::amplitude:
        case FormField::frequency:
        case FormField::phase:
        case FormField::offset:
            // Only these four use `row`: frequency with row 2 gives "正弦波3の周波数 (Hz)".
            return row_item_name(field.row, label);
        default:
            return label;
    }
}

std::string row_name(std::size_t row) {
    // Rows count from 0 in code and from 1 on screen.
    return "正弦波" + std::to_string(row + 1);
}

std::string row_item_name(std::size_t row, std::string_view heading) {
    return row_name(row) + "の" + std::string(heading);
}

}  // namespace wave
