// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The program started as a user starts it, with recorders in place of the
// world outside its window: what the window's tests share.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/wave_generator.h"
#include "chart/wave_chart.h"
#include "tests/support/temp_folder.h"

namespace wave {

// Runs the real main window inside the test process, in a temporary working directory, with every
// service it is given either recorded in a member or answered from one. A test sets the answers,
// calls start(), acts through the widget helpers as a user would, then reads what was recorded.
// The helpers dereference root_, so start() has to come before them. show_busy_, available_screen_
// and progress_delay_ are copied by start() and must be set earlier; the clock, the message hook
// and the dialog answers are looked up at each call and can change while the window is up.
class WaveGeneratorAppTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::current_path(folder_.path()); }

    void TearDown() override {
        // The window goes before app_, which is destroyed with the fixture's members. For a test
        // that never called start(), root_ is null and the delete does nothing.
        delete root_;
        // Objects handed to deleteLater() go only when this event is delivered, and no event loop
        // runs here; without this line they would still count as top-level widgets below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left behind";
    }

    // Starts the program in the test's working directory.
    void start() {
        root_ = new QMainWindow;
        AppServices services;
        services.show_message = [this](QWidget*, const UserMessage& message) {
            // The hook runs before the message is stored, so it sees messages_ without the new
            // one.
            if (app_services_message_hook_) app_services_message_hook_();
            messages_.push_back(message);
        };
        services.local_now = [this] { return now_; };
        // The exit is only recorded: the call returns and the window stays usable.
        services.exit_process = [this](int status) { exit_statuses_.push_back(status); };
        services.show_busy = show_busy_;
        services.available_screen = available_screen_;
        services.progress_delay = progress_delay_;
        services.ask_save_path = [this](QWidget*, const QString& title, const QString& proposed, const QString&) {
            asked_.push_back({title, proposed});
            return save_answers_.empty() ? QString() : save_answers_.takeFirst();
        };
        services.ask_open_path = [this](QWidget*, const QString& title, const QString& folder, const QString&) {
            asked_.push_back({title, folder});
            return open_answers_.empty() ? QString() : open_answers_.takeFirst();
        };
        services.ask_wav_options = [this](QWidget* parent, const WavOptions& start) {
            return ask_wav_options_ ? ask_wav_options_(parent, start) : std::optional<WavOptions>();
        };
        app_ = std::make_unique<WaveGeneratorApp>(root_, services);
        root_->show();
    }

    // A miss is a non-fatal failure and yields null, which callers such as type_into then
    // dereference.
    template <class Widget>
    Widget* find(const QString& name) const {
        auto* widget = root_->findChild<Widget*>(name);
        if (widget == nullptr) ADD_FAILURE() << "no widget named " << name.toStdString();
        return widget;
    }

    QPushButton* button(const QString& text) const {
        for (QPushButton* candidate : root_->findChildren<QPushButton*>()) {
            if (candidate->text() == text) return candidate;
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }

    void click(const QString& text) const { QTest::mouseClick(button(text), Qt::LeftButton); }

    void type_into(const QString& field, const QString& text) const {
        QLineEdit* edit = find<QLineEdit>(field);
        edit->selectAll();
        // Clears the field first, so that typing an empty text leaves it empty instead of
        // unchanged.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // Looks only at entries directly in a top-level menu, not in submenus, and compares both texts
    // whole, including any mnemonic "&".
    QAction* menu_entry(const QString& menu_title, const QString& entry) const {
        for (QAction* menu_action : root_->menuBar()->actions()) {
            if (menu_action->text() != menu_title) continue;
            for (QAction* action : menu_action->menu()->actions()) {
                if (action->text() == entry) return action;
            }
        }
        ADD_FAILURE() << "no menu entry " << entry.toStdString();
        return nullptr;
    }

    WaveChart* chart() const { return dynamic_cast<WaveChart*>(root_->findChild<QWidget*>("canvas")); }

    // A right-click on the chart's plot, then a click on its menu's last
    // entry, 「スペクトル表示」.
    void switch_chart_view() const {
        // sendEvent does no hit-testing, so the child widget under the plot's centre is looked up
        // and sent the event in its own coordinates.
        QWidget* plot = chart()->childAt(chart()->snapshot().plot.area.center());
        const QPoint at = plot->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, plot->mapToGlobal(at));
        QApplication::sendEvent(plot, &request);
        // Works because the menu is still open when sendEvent returns.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            ADD_FAILURE() << "no menu opened";
            return;
        }
        QAction* spectrum = menu->actions().back();
        EXPECT_EQ(spectrum->text(), QStringLiteral("スペクトル表示"));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(spectrum).center());
    }

    // Requires exactly one message and clears the list, so the next call sees only later ones.
    // With none or several it fails, returns an empty message and leaves the list as it was.
    UserMessage take_message() {
        if (messages_.size() != 1) {
            ADD_FAILURE() << "expected one message, got " << messages_.size();
            return {};
        }
        UserMessage message = messages_.front();
        messages_.clear();
        return message;
    }

    std::vector<QWidget*> about_windows() const {
        std::vector<QWidget*> windows;
        // Hidden windows are listed too, so one that was closed but not deleted still counts.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == QStringLiteral("アプリケーション情報")) windows.push_back(widget);
        }
        return windows;
    }

    test_support::WorkingDirectoryGuard working_directory_;
    test_support::TempFolder folder_;
    // Becomes null if the window is deleted elsewhere, so TearDown cannot delete it twice.
    QPointer<QMainWindow> root_;
    std::unique_ptr<WaveGeneratorApp> app_;
    std::vector<UserMessage> messages_;
    std::vector<int> exit_statuses_;
    // Left empty by most tests; the ones about the cursor and the screen set them.
    std::function<void(bool)> show_busy_;
    std::function<void()> app_services_message_hook_;
    std::function<QSize()> available_screen_;
    std::chrono::milliseconds progress_delay_{500};
    LocalDateTime now_{2025, 1, 2, 3, 4, 5};
    // The file dialogs' answers, taken in turn (none left: cancelled), and
    // what each dialog was asked: its title and the path it proposed.
    QStringList save_answers_;
    QStringList open_answers_;
    std::vector<std::pair<QString, QString>> asked_;
    // The WAV dialog's answer, asked when the dialog would show; left empty,
    // the user cancels.
    std::function<std::optional<WavOptions>(QWidget*, const WavOptions&)> ask_wav_options_;
};

}  // namespace wave
