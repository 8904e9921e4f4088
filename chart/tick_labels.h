// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wave {

// The labels of one axis' ticks, which are multiples of `step` (a tick may
// lie a rounding error away from its multiple). Every label shows its tick
// with the decimals the step needs and no trailing zeros, so neighbouring
// labels always differ and none is longer than that. An axis is written in
// one notation: plain decimals, or, where those would be long and a power of
// ten is no longer, every label as a mantissa with the same power of ten,
// written "<mantissa>e<exponent>" ("-0.5e6"), which the chart draws as
// "-0.5·10⁶"; a tick that reads zero is "0" on every axis. Independent of
// the locale.
std::vector<std::string> tick_labels(std::span<const double> ticks, double step);

// A label as the chart draws it: "-0.5e6" becomes "-0.5·10⁶", a plain label
// stays as it is.
std::string shown_tick_label(std::string_view label);

}  // namespace wave
