// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/png_output.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "chart/chart_fonts.h"
#include "chart/toolkit.h"
#include "chart/wave_chart.h"
#include "engine/memory.h"
#include "wavegen_png_export.h"

namespace wave {
namespace {

constexpr std::uint64_t mebibyte = 1024 * 1024;

// What drawing a chart takes beyond the samples (the toolkit, the fonts
// and their configuration, the picture and its file's bytes): the most a
// chart of ten rows was seen to take in each format, most of it the fonts'
// files, which are mapped whole (37 MiB for PNG and SVG, 69 MiB for PDF,
// which also keeps the fonts it embeds), with 16 MiB or more to spare.
// The spectrum's own memory is made sure of apart.
std::uint64_t drawing_bytes(ChartFormat format) {
    switch (format) {
        case ChartFormat::svg:
            return 56 * mebibyte;
        case ChartFormat::pdf:
            return 96 * mebibyte;
        case ChartFormat::png:
            break;
    }
    return 56 * mebibyte;
}

UserMessage out_of_memory() {
    return generation_failure("メモリが不足しています。");
}

// The chart's picture, or the message of why there is none; a stop throws
// Cancelled.
ChartImage draw_picture(const Generation& generation, ChartKind kind, ChartFormat format, Progress* progress) {
    if (const auto short_of_room = room_shortfall(drawing_bytes(format), "グラフの描画")) {
        return generation_failure(*short_of_room);
    }
    // The toolkit's own notes (about the offscreen platform, say) are not
    // the program's output; its critical and fatal messages are.
    silence_toolkit_notes();
    char name[] = "wavegen";
#if defined(Q_OS_WIN)
    // Windows always has a display, and its own platform draws with the
    // fonts the system has, as the window does.
    int argc = 1;
    char* argv[] = {name, nullptr};
#else
    // No display needed, whatever the environment asks for: a picture is
    // the same without one, and a platform that needs a display it cannot
    // reach would end the program.
    char platform_option[] = "-platform";
    char platform[] = "offscreen";
    int argc = 3;
    char* argv[] = {name, platform_option, platform, nullptr};
#endif
    const std::optional<std::uint64_t> free_at_start = available_memory_bytes();
    auto application = std::make_unique<QApplication>(argc, argv);
    if (!start_drawing_helpers()) {
        // Never ended: its end would wait for the helper that never started.
        static_cast<void>(application.release());
        return generation_failure("メモリが不足しています。描画のスレッドを開始できません。");
    }
    install_chart_fonts();
    throw_if_stopped(progress);

    // Never on a screen: drawn once, into the picture.
    WaveChart chart(ChartUse::pictures_only);
    chart.resize(chart.sizeHint());
    // Laid out and drawn as shown, yet never on the screen.
    chart.setAttribute(Qt::WA_DontShowOnScreen);
    chart.show();
    const WaveResult& result = generation.result;
    if (kind == ChartView::spectrum) {
        chart.set_view(kind);
        // The spectrum makes sure of its own memory; what the drawing's room
        // held beyond what the toolkit took on starting must be left after it.
        const std::optional<std::uint64_t> free_now = available_memory_bytes();
        const std::uint64_t taken =
            free_at_start && free_now && *free_at_start > *free_now ? *free_at_start - *free_now : 0;
        chart.prepare_drawing(result.time, result.combined_wave, generation.window.start, generation.window.end,
                              progress);
        const std::uint64_t room = drawing_bytes(format);
        if (const auto short_of_room = room_shortfall(room > taken ? room - taken : 0, "グラフの描画")) {
            return generation_failure(*short_of_room);
        }
    }
    if (const std::optional<std::string> why = chart.plot_wave(
            result.time, result.combined_wave, generation.window.start, generation.window.end, generation.components)) {
        return generation_failure(*why);
    }
    throw_if_stopped(progress);
    QByteArray bytes;
    try {
        bytes = chart.image_bytes(format);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
    if (bytes.isEmpty()) return generation_failure("グラフの画像を描画できません。");
    throw_if_stopped(progress);
    return bytes.toStdString();
}

}  // namespace

ChartImage render_chart(const Generation& generation, ChartKind kind, ChartFormat format, Progress* progress) {
    // Handed back as values: nothing is thrown past the module's edge.
    try {
        return draw_picture(generation, kind, format, progress);
    } catch (const Cancelled&) {
        return Cancelled{};
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
}

}  // namespace wave

extern "C" WAVEGEN_PNG_EXPORT int wavegen_render_chart(const wave::Generation* generation, int kind, int format,
                                                       wave::Progress* progress, std::string* bytes,
                                                       wave::UserMessage* failure) {
    wave::ChartImage image = wave::render_chart(*generation, static_cast<wave::ChartKind>(kind),
                                                static_cast<wave::ChartFormat>(format), progress);
    if (auto* drawn = std::get_if<std::string>(&image)) {
        *bytes = std::move(*drawn);
        return 0;
    }
    if (auto* message = std::get_if<wave::UserMessage>(&image)) {
        *failure = std::move(*message);
        return 1;
    }
    return 2;
}
