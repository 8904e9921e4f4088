// SPDX-License-Identifier: GPL-3.0-or-later

// The program in a real window on an X server: it shows its window, the
// Japanese texts are drawn with real glyphs, and the chart is drawn in blue.
// With WAVE_SCREENSHOT set, the window's picture is saved there.
#include <gtest/gtest.h>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <filesystem>

#include "app/wave_generator.h"
#include "chart/chart_fonts.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;

// Glyph 0 is the "missing glyph" box: text drawn with it shows as empty boxes.
bool has_all_glyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0) return false;
        }
    }
    return !layout.glyphRuns().isEmpty();
}

int count_pixels(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour;
    }
    return count;
}

TEST(RealWindow, ShowsTheFormAndDrawsTheChart) {
    // As the program does at start, before any window is made.
    install_chart_fonts();
    test_support::WorkingDirectoryGuard working_directory;
    test_support::TempFolder folder;
    for (const char* name : {"setting.ini", "about.txt"}) {
        fs::copy_file(fs::path(WAVE_RESOURCE_DIR) / name, folder.path() / name);
    }
    fs::current_path(folder.path());

    QPointer<QMainWindow> root = new QMainWindow;
    AppServices services = AppServices::standard();
    std::vector<UserMessage> messages;
    services.show_message = [&](QWidget*, const UserMessage& message) { messages.push_back(message); };
    WaveGeneratorApp app(root, services);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));

    for (QLabel* label : root->findChildren<QLabel*>()) {
        EXPECT_TRUE(has_all_glyphs(label->text(), label->font())) << label->text().toStdString();
    }
    for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
        EXPECT_TRUE(has_all_glyphs(group->title(), group->font())) << group->title().toStdString();
    }

    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("全選択")) QTest::mouseClick(button, Qt::LeftButton);
    }
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("波形生成")) QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(messages.empty());
    QTest::qWait(200);

    const QImage picture = root->screen()->grabWindow(root->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(count_pixels(picture, qRgb(0, 0, 255)), 1000) << "no blue line on screen";
    if (const QByteArray path = qgetenv("WAVE_SCREENSHOT"); !path.isEmpty()) {
        EXPECT_TRUE(picture.save(QString::fromLocal8Bit(path)));
    }

    // The frame's close request, inside the running event loop, ends the
    // loop with status 0 and takes the window with it.
    QTimer::singleShot(0, root, [&] { root->close(); });
    EXPECT_EQ(QApplication::exec(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(root.isNull());
    delete root;
}

}  // namespace
}  // namespace wave
