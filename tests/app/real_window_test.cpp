// SPDX-License-Identifier: GPL-3.0-or-later

// The program in a real window on an X server: it shows its window, the
// Japanese texts are drawn with real glyphs, and the chart is drawn in blue;
// the chart's menu opens on a right-click, and About windows are known to the
// window system as belonging to the main window.
// With WAVE_SCREENSHOT set, the window's picture is saved there.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <filesystem>

#include "app/wave_generator.h"
#include "chart/chart_fonts.h"
#include "chart/wave_chart.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;

// How long a state may take to come about on a busy machine before the test
// fails: far beyond what an idle one needs.
constexpr int patience_ms = 30'000;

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

// The window an X window is transient for, as the window manager reads it
// (xprop, from x11-utils); 0 when it names none.
unsigned long transient_for(WId window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_TRANSIENT_FOR")});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0) {
        ADD_FAILURE() << "xprop did not run: " << xprop.errorString().toStdString();
        return 0;
    }
    // "WM_TRANSIENT_FOR(WINDOW): window id # 0x1a00006"
    const QString output = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    const qsizetype hash = output.indexOf(QStringLiteral("# "));
    return hash < 0 ? 0 : output.mid(hash + 2).trimmed().toULong(nullptr, 16);
}

QMenu* open_menu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

TEST(RealWindow, ChartMenuOpensOnARightClickAndAboutWindowsBelongToTheMainWindow) {
    install_chart_fonts();
    test_support::WorkingDirectoryGuard working_directory;
    test_support::TempFolder folder;
    fs::current_path(folder.path());

    QPointer<QMainWindow> root = new QMainWindow;
    AppServices services = AppServices::standard();
    std::vector<UserMessage> messages;
    services.show_message = [&](QWidget*, const UserMessage& message) { messages.push_back(message); };
    services.exit_process = [](int) {};
    WaveGeneratorApp app(root, services);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root, patience_ms));
    // There is no window manager to give the window the keyboard.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root, patience_ms));
    QWindow* const window = root->windowHandle();
    root->findChild<QCheckBox*>(QStringLiteral("sine_vars_1"))->setChecked(true);
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("波形生成")) QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(messages.empty());

    // A right-click through the window system, on the plot area.
    auto* chart = root->findChild<WaveChart*>(QStringLiteral("canvas"));
    ASSERT_NE(chart, nullptr);
    const QPoint on_plot = chart->mapTo(root.data(), chart->snapshot().plot.area.center());
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, on_plot);
    ASSERT_TRUE(QTest::qWaitFor([] { return open_menu() != nullptr && open_menu()->isVisible(); }, patience_ms));
    QMenu* menu = open_menu();
    const qsizetype entries = WaveChart::has_spectrum_view() ? 3 : 2;
    ASSERT_EQ(menu->actions().size(), entries);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("画像をコピー"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("画像を保存..."));
    if (entries == 3) {
        EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("スペクトル表示"));
        EXPECT_TRUE(menu->actions()[2]->isCheckable());
        EXPECT_FALSE(menu->actions()[2]->isChecked()) << "the time view is the start view";
    }
    EXPECT_EQ(menu->pos(), root->mapToGlobal(on_plot));
    // Its first entry, clicked, puts the chart on the clipboard.
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      menu->actionGeometry(menu->actions()[0]).center());
    ASSERT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->image().isNull(); }, patience_ms));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), chart->size() * chart->devicePixelRatio());
    EXPECT_EQ(open_menu(), nullptr);

    // Its third entry switches the chart to the spectrum and back.
    if (entries == 3) {
        for (const bool spectrum : {true, false}) {
            QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, on_plot);
            ASSERT_TRUE(
                QTest::qWaitFor([] { return open_menu() != nullptr && open_menu()->isVisible(); }, patience_ms));
            menu = open_menu();
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(menu->actions()[2]).center());
            ASSERT_TRUE(QTest::qWaitFor([] { return open_menu() == nullptr; }, patience_ms));
            EXPECT_EQ(chart->snapshot().title.full, spectrum
                                                        ? QStringLiteral("振幅スペクトル (表示範囲: 0.000～1.000秒)")
                                                        : QStringLiteral("重ね合わせ波形 (表示範囲: 0.000～1.000秒)"));
            EXPECT_EQ(chart->snapshot().x_axis.label,
                      spectrum ? QStringLiteral("周波数 (Hz)") : QStringLiteral("時間 (秒)"));
        }
        EXPECT_TRUE(messages.empty());
    }

    // F1 opens an About window that the window system knows as the main
    // window's own, and it stays so when the main window is clicked.
    QTest::keyClick(window, Qt::Key_F1);
    QWidget* about = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->windowTitle() == QStringLiteral("アプリケーション情報") && widget->isVisible())
                    about = widget;
            }
            return about != nullptr;
        },
        patience_ms));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about, patience_ms));
    EXPECT_EQ(transient_for(about->winId()), root->winId());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, root->height() - 20));
    // Whatever the window system answers to the click is handled by now.
    QGuiApplication::sync();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(transient_for(about->winId()), root->winId());
    delete root;
}

// On an X server a field takes keys of its own (Ctrl+E moves to the line's
// end, Ctrl+K deletes to it): every key of the file menu must still reach
// its entry from a field, where the focus mostly is.
TEST(RealWindow, FileMenuKeysReachTheirEntriesFromAField) {
    test_support::WorkingDirectoryGuard working_directory;
    test_support::TempFolder folder;
    fs::current_path(folder.path());
    QPointer<QMainWindow> root = new QMainWindow;
    AppServices services;
    QStringList asked;
    services.show_message = [&](QWidget*, const UserMessage& message) {
        asked << QString::fromStdString(message.text);
    };
    services.ask_save_path = [&](QWidget*, const QString& title, const QString&, const QString&) {
        asked << title;
        return QString();
    };
    services.ask_open_path = services.ask_save_path;
    WaveGeneratorApp app(root, services);
    root->show();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    QLineEdit* field = root->findChild<QLineEdit*>(QStringLiteral("amplitude_vars_2"));
    ASSERT_NE(field, nullptr);
    const QString text = field->text();
    QAction* file_menu = root->menuBar()->actions().front();
    for (QAction* entry : file_menu->menu()->actions()) {
        if (entry->shortcut().isEmpty() || entry->text() == QStringLiteral("終了")) continue;
        int triggered = 0;
        const QMetaObject::Connection counting = QObject::connect(entry, &QAction::triggered, [&] { ++triggered; });
        field->setFocus();
        field->setCursorPosition(0);
        const QKeyCombination keys = entry->shortcut()[0];
        QTest::keyClick(field, keys.key(), keys.keyboardModifiers());
        QObject::disconnect(counting);
        EXPECT_EQ(triggered, 1) << entry->text().toStdString() << " did not answer "
                                << entry->shortcut().toString().toStdString();
        EXPECT_EQ(field->cursorPosition(), 0) << "the field took " << entry->shortcut().toString().toStdString();
        EXPECT_EQ(field->text(), text);
    }
    EXPECT_FALSE(asked.isEmpty());
    delete root;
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root, patience_ms));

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

    // The line reaches the screen once the window has been painted anew.
    QImage picture;
    const bool drawn = QTest::qWaitFor(
        [&] {
            picture = root->screen()->grabWindow(root->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            return count_pixels(picture, qRgb(0, 0, 255)) > 1000;
        },
        patience_ms);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(drawn) << "no blue line on screen";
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
