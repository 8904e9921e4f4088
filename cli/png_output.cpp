// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/png_output.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <string>
#include <utility>

#include "chart/chart_fonts.h"
#include "chart/toolkit.h"
#include "chart/wave_chart.h"
#include "engine/memory.h"
#include "wavegen_png_export.h"

namespace wave {
namespace {

ImageFormat image_format(ChartFormat format) {
    switch (format) {
        case ChartFormat::svg:
            return ImageFormat::svg;
        case ChartFormat::pdf:
            return ImageFormat::pdf;
        case ChartFormat::png:
            break;
    }
    return ImageFormat::png;
}

}  // namespace

// What drawing a chart takes beyond the samples (the toolkit, the fonts
// and their configuration, the image), with room to spare: twice what a
// chart of ten rows takes. The font configuration does not survive an
// allocation that fails, so the room is made sure of first.
constexpr std::uint64_t drawing_bytes = 32 * 1024 * 1024;

namespace {

// The chart's picture, or the message of why there is none; a stop throws
// Cancelled.
ChartImage draw_picture(const Generation& generation, ChartKind kind, ChartFormat format, Progress* progress) {
    if (const auto free = available_memory_bytes(); free && *free < drawing_bytes) {
        constexpr std::uint64_t mebibyte = 1024 * 1024;
        return generation_failure("メモリが不足しています。グラフの描画には " +
                                  std::to_string(drawing_bytes / mebibyte) + " MB が必要ですが、使用できるのは " +
                                  std::to_string(*free / mebibyte) + " MB です。");
    }
#if !defined(Q_OS_WIN)
    // No display needed. Windows always has one, and its own platform draws
    // with the fonts the system has, as the window does.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // The toolkit's own notes (about the offscreen platform, say) are not
    // the program's output.
    silence_toolkit_notes();
    int argc = 1;
    char name[] = "wavegen";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    install_chart_fonts();
    throw_if_stopped(progress);

    WaveChart chart;
    chart.resize(chart.sizeHint());
    // Laid out and drawn as shown, yet never on the screen.
    chart.setAttribute(Qt::WA_DontShowOnScreen);
    chart.show();
    if (kind == ChartKind::spectrum) chart.set_view(ChartView::spectrum);
    const WaveResult& result = generation.result;
    if (const std::optional<std::string> why = chart.plot_wave(
            result.time, result.combined_wave, generation.window.start, generation.window.end, generation.components)) {
        return generation_failure(*why);
    }
    throw_if_stopped(progress);
    const QByteArray bytes = chart.image_bytes(image_format(format));
    if (bytes.isEmpty()) return generation_failure("グラフの画像を描画できません。");
    throw_if_stopped(progress);
    return bytes.toStdString();
}

}  // namespace

ChartImage render_chart(const Generation& generation, ChartKind kind, ChartFormat format, Progress* progress) {
    try {
        return draw_picture(generation, kind, format, progress);
    } catch (const Cancelled&) {
        // Handed back as a value: nothing is thrown past the module's edge.
        return Cancelled{};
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
