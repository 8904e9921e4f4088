// SPDX-License-Identifier: GPL-3.0-or-later

// The chart's picture out of the window: to the clipboard, and as the bytes
// of a PNG, SVG or PDF file written through the one writer.
#include "chart/chart_export.h"

#include "chart/toolkit.h"
#include "chart/wave_chart_impl.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>

#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <variant>

#include "chart/image_file_name.h"
#include "engine/clock.h"
#include "engine/csv_export.h"
#include "engine/files.h"

#if defined(WAVE_CHART_SVG)
#include <QSvgGenerator>
#endif

namespace wave {

bool image_format_available(ImageFormat format) {
#if defined(WAVE_CHART_SVG)
    constexpr bool svg = true;
#else
    constexpr bool svg = false;
#endif
    return svg || format != ImageFormat::svg;
}

namespace chart_detail {

ChartExport::ChartExport(QCustomPlot* plot) : plot_(plot) {}

QByteArray ChartExport::image_bytes(ImageFormat format, const QString& title) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const int width = plot_->width();
    const int height = plot_->height();
    // Vector formats get the plot drawn afresh, lines and text as such.
    auto paint_into = [&](QPaintDevice* device) {
        // On the heap: a painter whose drawing ran out of memory may fail to
        // end as well, and its destructor would end it again where a second
        // failure ends the program. Such a painter is given up, not destroyed.
        auto painter = std::make_unique<QCPPainter>();
        if (!painter->begin(device)) return false;
        try {
            plot_->toPainter(painter.get(), width, height);
            return painter->end();
        } catch (const std::bad_alloc&) {
            try {
                if (painter->isActive()) painter->end();
            } catch (const std::bad_alloc&) {
                // Given up below.
            }
            if (painter->isActive()) static_cast<void>(painter.release());
            throw;
        }
    };
    bool drawn = true;
    switch (format) {
        case ImageFormat::png:
            drawn = plot_->toPixmap(width, height).save(&buffer, "PNG");
            break;
        case ImageFormat::svg: {
#if defined(WAVE_CHART_SVG)
            QSvgGenerator generator;
            generator.setOutputDevice(&buffer);
            generator.setSize(QSize(width, height));
            generator.setViewBox(QRect(0, 0, width, height));
            generator.setTitle(title);
            drawn = paint_into(&generator);
#else
            drawn = false;
#endif
            break;
        }
        case ImageFormat::pdf: {
            QPdfWriter writer(&buffer);
            writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setResolution(72);
            writer.setTitle(title);
            drawn = paint_into(&writer);
            break;
        }
    }
    buffer.close();
    return drawn ? bytes : QByteArray();
}

std::optional<UserMessage> ChartExport::save(const QString& path, const QString& selected_filter,
                                             const QString& title) {
    // The format follows the name's suffix, else the filter the user chose,
    // whose suffix the name then gets.
    QString file_path = path;
    std::optional<ImageFormat> format = image_format_of(path);
    if (!format) {
        format = selected_filter.contains(QLatin1String("*.svg"))   ? ImageFormat::svg
                 : selected_filter.contains(QLatin1String("*.pdf")) ? ImageFormat::pdf
                                                                    : ImageFormat::png;
        if (QFileInfo(path).suffix().isEmpty()) file_path += QLatin1Char('.') + image_suffix(*format);
    }
    const OutputTarget target = OutputTarget::file(std::filesystem::path(file_path.toStdU16String()));
    auto failure = [](const std::string& description) { return action_failure("画像保存", description); };
    if (!image_format_available(*format)) {
        return failure(target.subject() +
                       "を書き出せません (このプログラムはSVG形式で保存できません。PNGかPDFで保存してください)。");
    }
    QByteArray bytes;
    try {
        bytes = image_bytes(*format, title);
    } catch (const std::bad_alloc&) {
        return failure(target.subject() + "を書き出せません。メモリが不足しています。");
    }
    if (bytes.isEmpty()) return failure(target.subject() + "を書き出せません (画像を描画できません)。");
    // Through the programs' one writer: a file of its own moved over the
    // target at the end, so a failure leaves neither a partial image nor a
    // damaged earlier file.
    const WriteOutcome outcome =
        write_output(target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (const auto* written = std::get_if<WriteFailure>(&outcome)) return failure(written->description);
    folder_ = QFileInfo(file_path).absolutePath();
    return std::nullopt;
}

QString ChartExport::proposed_path() const {
    const QString folder = folder_.isEmpty() ? QDir::currentPath() : folder_;
    return QDir(folder).filePath(QString::fromStdString(
        image_file_name(csv_file_name(local_now()), image_suffix(ImageFormat::png).toStdString())));
}

}  // namespace chart_detail

ChartServices ChartServices::standard() {
    ChartServices services;
    services.copy_image = [](const QImage& image) { QGuiApplication::clipboard()->setImage(image); };
    // The toolkit's dialog, in the folder of `proposed_path` with its name
    // typed in; choosing another filter there changes the name's suffix. It
    // leaves no record of itself in the registry, which an uninstall would
    // leave behind.
    services.ask_save_path = [](QWidget* parent, const QString& proposed_path, const QString& filters,
                                QString* selected_filter) {
        const FileDialogRecordKept record;
        return QFileDialog::getSaveFileName(parent, QStringLiteral("画像を保存"), proposed_path, filters,
                                            selected_filter);
    };
    services.show_message = show_message_box;
    services.run_long_work = [](QWidget*, const QString&, const std::function<void(Progress*)>& work) {
        work(nullptr);
        return true;
    };
    return services;
}

void WaveChart::copy_image() {
    impl_->services.copy_image(render_image());
}

void WaveChart::save_image() {
    QString selected_filter;
    const QString filters = image_format_available(ImageFormat::svg)
                                ? QStringLiteral("PNG 画像 (*.png);;SVG 画像 (*.svg);;PDF 文書 (*.pdf)")
                                : QStringLiteral("PNG 画像 (*.png);;PDF 文書 (*.pdf)");
    // The first filter, PNG, is the one the dialog starts with.
    const QString path =
        impl_->services.ask_save_path(this, impl_->pictures.proposed_path(), filters, &selected_filter);
    if (path.isEmpty()) {
        return;
    }
    if (const std::optional<UserMessage> failure = impl_->pictures.save(path, selected_filter, impl_->title->text())) {
        impl_->services.show_message(this, *failure);
    }
}

QByteArray WaveChart::image_bytes(ImageFormat format) {
    return impl_->pictures.image_bytes(format, impl_->title->text());
}

std::optional<ImageFormat> image_format_of(const QString& path) {
    return picture_format_of(std::filesystem::path(path.toStdU16String()));
}

QString image_suffix(ImageFormat format) {
    const std::string_view suffix = picture_suffix(format);
    return QString::fromLatin1(suffix.data(), static_cast<qsizetype>(suffix.size()));
}

}  // namespace wave
