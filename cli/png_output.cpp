// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/png_output.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <utility>

#include "chart/chart_fonts.h"
#include "chart/toolkit.h"
#include "chart/wave_chart.h"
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

ChartImage render_chart(const Generation& generation, ChartKind kind, ChartFormat format, Progress* progress) {
    auto stopped = [&] { return progress != nullptr && progress->stop_requested(); };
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
    if (stopped()) return Cancelled{};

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
    if (stopped()) return Cancelled{};
    const QByteArray bytes = chart.image_bytes(image_format(format));
    if (bytes.isEmpty()) return generation_failure("グラフの画像を描画できません。");
    if (stopped()) return Cancelled{};
    return bytes.toStdString();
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
