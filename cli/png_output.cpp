// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/png_output.h"

#include <QApplication>
#include <QString>
#include <QtGlobal>

#include <string_view>
#include <utility>

#include "chart/chart_fonts.h"
#include "chart/wave_chart.h"
#include "wavegen_png_export.h"

namespace wave {
namespace {

// The toolkit's own notes (about the offscreen platform, say) are not the
// program's output.
void discard_message(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

std::optional<UserMessage> render_png(const Generation& generation, const std::filesystem::path& file) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(discard_message);
    int argc = 1;
    char name[] = "wavegen";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    install_chart_fonts();

    WaveChart chart;
    chart.resize(chart.sizeHint());
    chart.show();
    const WaveResult& result = generation.result;
    if (std::optional<UserMessage> failure =
            chart.plot_wave(result.time, result.combined_wave, generation.window.start, generation.window.end)) {
        return failure;
    }
    const std::u8string path = file.u8string();
    return chart.save_image_as(
        QString::fromUtf8(reinterpret_cast<const char*>(path.data()), static_cast<qsizetype>(path.size())),
        QStringLiteral("*.png"));
}

}  // namespace wave

extern "C" WAVEGEN_PNG_EXPORT bool wavegen_render_png(const wave::Generation* generation, const char* utf8_path,
                                                      wave::UserMessage* failure) {
    const std::string_view path(utf8_path);
    std::optional<wave::UserMessage> message =
        wave::render_png(*generation, std::filesystem::path(std::u8string(path.begin(), path.end())));
    if (!message) return false;
    *failure = std::move(*message);
    return true;
}
