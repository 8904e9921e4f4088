// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/startup_trace.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QtGlobal>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace {

// WAVE_STARTUP_TRACE as a test sets it, and as it was once the test is done.
class TraceVariable {
public:
    // The initialiser list saves the old state before the body changes the variable, and it has to
    // stay in that order. had_ is kept beside was_ because qgetenv gives an empty array both for
    // an unset variable and for one set to nothing, and the destructor must tell the two apart.
    explicit TraceVariable(const char* value) : had_(qEnvironmentVariableIsSet(name)), was_(qgetenv(name)) {
        if (value != nullptr) {
            qputenv(name, value);
        } else {
            qunsetenv(name);
        }
    }
    ~TraceVariable() {
        if (had_) {
            qputenv(name, was_);
        } else {
            qunsetenv(name);
        }
    }

private:
    static constexpr const char* name = "WAVE_STARTUP_TRACE";
    bool had_;
    QByteArray was_;
};

// Seconds since the epoch with their fraction, written with std::to_string's six decimals, so that
// 1.5 s reads "1.500000".
std::string now_as_the_script_gives_it() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration<double>(now).count());
}

}  // namespace

TEST(StartupTrace, SaysNothingUnlessAStartTimeIsGiven) {
    // nullptr leaves the variable unset, while "" sets it to nothing. "nan" and "1e400" look like
    // numbers to a parser, but one is no time and the other is beyond a double.
    for (const char* value : {static_cast<const char*>(nullptr), "", "soon", "-5", "0", "nan", "1e400"}) {
        const TraceVariable variable(value);
        testing::internal::CaptureStderr();
        const wave::StartupTrace trace;
        trace.step("main");
        QWidget window;
        trace.after_first_paint(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.repaint();
        QCoreApplication::processEvents();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << (value != nullptr ? value : "(unset)");
    }
}

TEST(StartupTrace, SaysEachStepAndTheFirstPaintOnceWithTheSecondsSinceTheStart) {
    const TraceVariable variable(now_as_the_script_gives_it().c_str());
    testing::internal::CaptureStderr();
    const wave::StartupTrace trace;
    trace.step("main");
    QWidget window;
    trace.after_first_paint(&window);
    window.show();
    trace.step("shown");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The first paint is said once the event loop is back from it; later
    // paints say nothing more.
    std::string said;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Reading the captured text ends the capture, so a new one starts at once and said
            // gathers the pieces over the polls.
            said += testing::internal::GetCapturedStderr();
            testing::internal::CaptureStderr();
            return said.find("start: painted") != std::string::npos;
        },
        60'000))
        << "no first paint said within 60 s: " << said;
    window.repaint();
    QCoreApplication::processEvents();
    said += testing::internal::GetCapturedStderr();
    const std::regex line(R"(start: (\w+) (\d+\.\d{3})\n)");
    std::vector<std::string> steps;
    for (auto it = std::sregex_iterator(said.begin(), said.end(), line); it != std::sregex_iterator(); ++it) {
        steps.push_back((*it)[1]);
        const double seconds = std::stod((*it)[2]);
        EXPECT_GE(seconds, 0.0);
        EXPECT_LT(seconds, 60.0);
    }
    // The list keeps order and repeats, so a second "painted" from the repaint above would give
    // four entries and fail here.
    EXPECT_EQ(steps, (std::vector<std::string>{"main", "shown", "painted"})) << said;
}
