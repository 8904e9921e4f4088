// SPDX-License-Identifier: GPL-3.0-or-later

// The program under an address-space limit (CTest starts this test through
// prlimit, at several limits): a sample count that the machine could hold
// but the process cannot is refused with the figures, a generation that
// leaves too little for drawing it is refused the same way, and the
// program carries on. The test starts as the window program starts (its
// own main below), and where the program would not start for lack of
// memory, the window's tests are skipped, saying why.
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qt_translations.h"
#include "app/wave_generator.h"
#include "chart/chart_fonts.h"
#include "chart/toolkit.h"
#include "chart/wave_chart.h"
#include "engine/memory.h"

namespace wave {
namespace {

// Why the window program would not start under this limit, if it would not.
std::optional<std::string> refused_start;

QPushButton* button_named(QWidget& root, const QString& text) {
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// Types `text` over the field's text, as a user does.
void type_over(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

TEST(MemoryLimit, RefusesWhatTheProcessCannotHoldAndKeepsRunning) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    ASSERT_NE(limit.rlim_cur, RLIM_INFINITY) << "start this test under an address-space limit (prlimit --as=...)";

    QMainWindow root;
    std::vector<UserMessage> messages;
    AppServices services;
    services.show_message = [&](QWidget*, const UserMessage& message) { messages.push_back(message); };
    services.local_now = [] { return LocalDateTime{}; };
    services.exit_process = [](int) {};
    WaveGeneratorApp app(&root, services);
    root.show();

    auto* rate = root.findChild<QLineEdit*>("sampling_freq");
    QPushButton* generate = nullptr;
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("波形生成")) generate = button;
    }
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(generate, nullptr);
    root.findChild<QCheckBox*>("sine_vars_1")->setChecked(true);

    // 200 million samples in three arrays: 4,578 MB, more than the limit
    // allows and less than the machine has.
    rate->setText(QStringLiteral("200000000"));
    QTest::mouseClick(generate, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    const std::string expected =
        "波形生成中にエラーが発生しました: メモリが不足しています。サンプル数 200000000 には 4578 MB "
        "が必要ですが、使用できるのは ";
    EXPECT_EQ(messages[0].text.rfind(expected, 0), 0u) << messages[0].text;
    const std::string rest = messages[0].text.substr(expected.size());
    const double usable_mb = std::stod(rest);
    EXPECT_LT(usable_mb, static_cast<double>(limit.rlim_cur) / (1024.0 * 1024.0)) << messages[0].text;
    EXPECT_FALSE(app.stored_result().has_value());

    // Still running: the start values generate as usual.
    messages.clear();
    rate->setText(QStringLiteral("44100.0"));
    QTest::mouseClick(generate, Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(app.stored_result().has_value());
    EXPECT_EQ(app.stored_result()->time.size(), 44100u);
}

// One click of 波形生成: the new samples stored and drawn, or the memory
// message with the stored result and the chart as they were; either way the
// whole window is painted afterwards, as the screen would show it.
void generate_drawn_or_refused(QMainWindow& root, const WaveGeneratorApp& app, std::vector<UserMessage>& messages,
                               QPushButton* generate, const WaveChart& chart, std::size_t samples) {
    const std::optional<std::size_t> stored_before =
        app.stored_result() ? std::optional(app.stored_result()->time.size()) : std::nullopt;
    const std::size_t drawn_before = chart.snapshot().plot.line_point_count;
    messages.clear();
    QTest::mouseClick(generate, Qt::LeftButton);
    root.repaint();
    if (messages.empty()) {
        ASSERT_TRUE(app.stored_result().has_value());
        EXPECT_EQ(app.stored_result()->time.size(), samples);
        EXPECT_EQ(chart.snapshot().plot.line_point_count, samples);
        return;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.rfind("波形生成中にエラーが発生しました: メモリが不足しています。", 0), 0u)
        << messages[0].text;
    EXPECT_EQ(app.stored_result() ? std::optional(app.stored_result()->time.size()) : std::nullopt, stored_before);
    EXPECT_EQ(chart.snapshot().plot.line_point_count, drawn_before);
}

// Every row at a million samples a second: twelve arrays of 8 MB, which fit
// under a limit of 300 MB but left too little for drawing them, and the
// window crashed in the toolkit's painting. Under any limit each generation
// is drawn or refused with the memory message, and the window goes on.
TEST(MemoryLimit, GenerationsAreDrawnOrRefusedAndTheWindowGoesOn) {
    if (refused_start) {
        EXPECT_EQ(refused_start->rfind("メモリが不足しています。", 0), 0u) << *refused_start;
        GTEST_SKIP() << "the window program does not start here: " << *refused_start;
    }
    QMainWindow root;
    std::vector<UserMessage> messages;
    AppServices services;
    services.show_message = [&](QWidget*, const UserMessage& message) { messages.push_back(message); };
    services.local_now = [] { return LocalDateTime{}; };
    services.exit_process = [](int) {};
    WaveGeneratorApp app(&root, services);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    auto* rate = root.findChild<QLineEdit*>("sampling_freq");
    auto* chart = root.findChild<WaveChart*>("canvas");
    QPushButton* select_all = button_named(root, QStringLiteral("全選択"));
    QPushButton* generate = button_named(root, QStringLiteral("波形生成"));
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(select_all, nullptr);
    ASSERT_NE(generate, nullptr);

    QTest::mouseClick(select_all, Qt::LeftButton);
    type_over(rate, QStringLiteral("1e6"));
    generate_drawn_or_refused(root, app, messages, generate, *chart, 1000000);
    // The start rate next, with a million samples still stored or not.
    type_over(rate, QStringLiteral("44100.0"));
    generate_drawn_or_refused(root, app, messages, generate, *chart, 44100);
    EXPECT_EQ(rate->text(), QStringLiteral("44100.0"));
}

}  // namespace
}  // namespace wave

// As the window program starts (app/main.cpp): the heap and the drawing
// helpers before any thread, its check of the room to start, the toolkit
// with its translations and fonts. Without a screen unless one is asked for.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    wave::share_heap_under_address_limit();
    wave::refused_start = wave::window_start_shortfall();
    ::testing::InitGoogleTest(&argc, argv);
    // Where the program would not start, neither does the toolkit here.
    if (wave::refused_start) return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    wave::install_qt_translations(application);
    wave::install_chart_fonts();
    if (!wave::start_drawing_helpers()) {
        // Nothing may be drawn, and the toolkit never ends: its end would
        // wait for the helper.
        wave::refused_start = "メモリが不足しています。描画のスレッドを開始できません。";
        const int status = RUN_ALL_TESTS();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return RUN_ALL_TESTS();
}
