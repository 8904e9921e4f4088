// SPDX-License-Identifier: GPL-3.0-or-later

// The program under an address-space limit (CTest starts this test through
// prlimit): a sample count that the machine could hold but the process
// cannot is refused with the figures, and the program carries on.
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/wave_generator.h"

namespace wave {
namespace {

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

}  // namespace
}  // namespace wave
