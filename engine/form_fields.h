// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wave {

// The fields of the form. The four top-level values come first, then the
// four texts of each sine row.
enum class FormField { sampling_freq, duration, graph_start, graph_end, amplitude, frequency, phase, offset };

// One field of the form: a top-level value, or a row's text (`row` counts
// from 0 and means nothing for top-level values).
struct FieldRef {
    FormField field = FormField::sampling_freq;
    std::size_t row = 0;

    friend bool operator==(const FieldRef&, const FieldRef&) = default;
};

// The label the form shows for a field: "サンプリング周波数 (Hz)" beside the
// top-level value, "周波数 (Hz)" as the heading of the rows' column. The
// window and the engine's messages both take their texts from here.
std::string_view field_label(FormField field);

// The field as messages name it: the label of a top-level value, or
// "正弦波3の周波数 (Hz)" for a row's text.
std::string field_name(FieldRef field);

// Sine row `row` (from 0) as the user knows it: "正弦波3".
std::string row_name(std::size_t row);

// A control of sine row `row` (from 0) under the column heading `heading`,
// named as field_name names the row's texts: "正弦波3の使用" for the check
// box under "使用". Screen readers call the controls by these names.
std::string row_item_name(std::size_t row, std::string_view heading);

}  // namespace wave
