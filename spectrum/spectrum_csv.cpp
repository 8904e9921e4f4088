// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/spectrum_csv.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/csv_export.h"
#include "engine/text_encoding.h"

namespace wave {
namespace {

// Lines formatted into one piece of text before it goes to the file, with a
// progress report and a stop check between pieces.
constexpr std::size_t lines_per_write = 16'384;

}  // namespace

void write_spectrum_rows(OutputFile& file, const Spectrum& spectrum, Progress* progress) {
    const std::size_t lines = std::min(spectrum.frequency.size(), spectrum.amplitude.size());
    WorkTracker tracker(progress, lines);
    std::string text = "\xEF\xBB\xBF周波数 (Hz),振幅";
    text += text_line_end;
    for (std::size_t begin = 0; begin < lines; begin += lines_per_write) {
        const std::size_t end = std::min(lines, begin + lines_per_write);
        for (std::size_t k = begin; k < end; ++k) {
            text += format_number(spectrum.frequency[k]);
            text += ',';
            text += format_number(spectrum.amplitude[k]);
            text += text_line_end;
        }
        file.write(text);
        text.clear();
        tracker.advance(end - begin);
    }
    // The heading alone, for a spectrum without lines.
    if (!text.empty()) file.write(text);
}

WriteOutcome write_spectrum_csv(const OutputTarget& target, const Spectrum& spectrum, Progress* progress) {
    return write_output(
        target, [&](OutputFile& file) { write_spectrum_rows(file, spectrum, progress); }, progress);
}

}  // namespace wave
