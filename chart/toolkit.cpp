// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/toolkit.h"

#include <QMessageBox>
#include <QPointer>
#include <QSemaphore>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QVariant>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/memory.h"
#include "engine/text_encoding.h"
#include "engine/user_message.h"

namespace wave {
namespace {

// What the toolkit said while it started, for the words of a failed start.
struct StartWatch {
    std::mutex mutex;
    bool watching = false;
    std::string headline;
    std::vector<std::string> platform_notes;
};

StartWatch& start_watch() {
    static StartWatch watch;
    return watch;
}

QtMessageHandler toolkit_handler = nullptr;

std::string trimmed(const QString& text) {
    return visible_text(text.trimmed().toStdString());
}

// Never returns: a toolkit that cannot start leaves nothing to carry on with.
[[noreturn]] void say_failed_start(const std::string& headline, const std::vector<std::string>& notes,
                                   const QString& fatal) {
    std::string text = headline + ": ";
    for (const std::string& note : notes) text += note + "\n";
    text += trimmed(fatal) + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

void handle_toolkit_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) {
        // Kept only while the toolkit starts: what it says about its
        // platform (the display it could not connect to) is the reason a
        // failed start gives.
        StartWatch& watch = start_watch();
        const std::lock_guard lock(watch.mutex);
        if (watch.watching && type != QtDebugMsg && context.category != nullptr &&
            std::strncmp(context.category, "qt.qpa", 6) == 0) {
            watch.platform_notes.push_back(trimmed(text));
        }
        return;
    }
    if (type == QtFatalMsg) {
        StartWatch& watch = start_watch();
        std::unique_lock lock(watch.mutex);
        if (watch.watching) say_failed_start(watch.headline, watch.platform_notes, text);
    }
    if (toolkit_handler != nullptr) toolkit_handler(type, context, text);
}

// A message's line longer than this is cut with "…": a box lays out its
// whole text at once, and megabytes of it would hold the window for minutes.
constexpr std::size_t longest_message_line = 2000;

std::string bounded_lines(const std::string& text) {
    std::string bounded;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        bounded += shortened_text(std::string_view(text).substr(start, end - start), longest_message_line);
        if (end == std::string::npos) return bounded;
        bounded += '\n';
        start = end + 1;
    }
}

}  // namespace

void show_message_box(QWidget* parent, const UserMessage& message) {
    const QMessageBox::Icon icon = message.kind == MessageKind::error     ? QMessageBox::Critical
                                   : message.kind == MessageKind::warning ? QMessageBox::Warning
                                                                          : QMessageBox::Information;
    // Shown as plain text, with what a file or field brought in escaped: a
    // value that looks like markup stays text, a control character or a NUL
    // is seen, not obeyed or cut at.
    QMessageBox box(icon, QString::fromStdString(visible_text(shortened_text(message.title, longest_message_line))),
                    QString::fromStdString(visible_text(bounded_lines(message.text))), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<std::string> room_shortfall(std::uint64_t bytes, std::string_view purpose) {
    const auto free = available_memory_bytes();
    if (!free || *free >= bytes) return std::nullopt;
    return memory_shortfall_message(purpose, static_cast<double>(bytes), static_cast<double>(*free));
}

void silence_toolkit_notes() {
    // Installed once: a second call would make this handler its own.
    static const QtMessageHandler previous = qInstallMessageHandler(handle_toolkit_message);
    toolkit_handler = previous;
}

void explain_failed_start(std::string headline) {
    StartWatch& watch = start_watch();
    const std::lock_guard lock(watch.mutex);
    watch.watching = true;
    watch.headline = std::move(headline);
    watch.platform_notes.clear();
}

void toolkit_started() {
    StartWatch& watch = start_watch();
    const std::lock_guard lock(watch.mutex);
    watch.watching = false;
    watch.platform_notes.clear();
}

namespace {

// A helper's stack: what Windows gives every thread, where the same code of
// Qt's runs in its helpers, instead of the 8 MiB Linux reserves by default.
constexpr std::uint64_t helper_stack_bytes = 1024 * 1024;

// As many helpers as Qt would start (one a core), at most four: a chart's
// fills come in a dozen parts or so.
int helper_count() {
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

// How long a started helper may take to run before it counts as never
// started: far beyond what starting a thread takes on a busy machine.
constexpr int helper_start_ms = 30000;

// The pool whose helpers run, and whether a start ever failed: a pool with
// a helper that never started waits for it forever.
QPointer<QThreadPool> ready_pool;
bool helpers_lost = false;

}  // namespace

bool start_drawing_helpers() {
    if (helpers_lost) return false;
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr) return false;
    if (ready_pool == pool) return true;
    const int helpers = helper_count();
    // Each thread's stack and a margin for what starting it allocates.
    if (const auto free = available_memory_bytes();
        free && *free < static_cast<std::uint64_t>(helpers) * (helper_stack_bytes + helper_stack_bytes)) {
        return false;
    }
    pool->setStackSize(static_cast<uint>(helper_stack_bytes));
    pool->setMaxThreadCount(helpers);
    // A helper that ended after its wait would have to be started again.
    pool->setExpiryTimeout(-1);
    // Each task holds its thread until all have arrived, so that every
    // helper is a thread of its own; shared, since a late task may run
    // after this function has returned.
    struct Gathering {
        QSemaphore arrived;
        QSemaphore gate;
    };
    const auto gathering = std::make_shared<Gathering>();
    for (int k = 0; k < helpers; ++k) {
        pool->start([gathering] {
            gathering->arrived.release();
            gathering->gate.acquire();
        });
    }
    const bool started = gathering->arrived.tryAcquire(helpers, helper_start_ms);
    gathering->gate.release(helpers);
    if (!started) {
        helpers_lost = true;
        return false;
    }
    ready_pool = pool;
    return true;
}

namespace {

// The key of the organisation Qt's file dialog writes under, the key where
// QSettings keeps an organisation's settings that belong to no application,
// and the dialog's group there.
const QString qt_organisation = QStringLiteral("QtProject");
const QString organisation_defaults = QStringLiteral("OrganizationDefaults");
const QString dialog_group = QStringLiteral("OrganizationDefaults/FileDialog");

}  // namespace

struct FileDialogRecordKept::Found {
    QString software_key;
    bool organisation = false;
    bool defaults = false;
    bool group = false;
    std::vector<std::pair<QString, QVariant>> values;
};

FileDialogRecordKept::FileDialogRecordKept([[maybe_unused]] const QString& software_key) {
#if defined(_WIN32)
    auto found = std::make_unique<Found>();
    found->software_key = software_key;
    // Settings opened at a key that does not exist make it: only keys that
    // are there are opened.
    found->organisation = QSettings(software_key, QSettings::NativeFormat).childGroups().contains(qt_organisation);
    if (found->organisation) {
        QSettings organisation(software_key + QLatin1Char('\\') + qt_organisation, QSettings::NativeFormat);
        found->defaults = organisation.childGroups().contains(organisation_defaults);
        organisation.beginGroup(organisation_defaults);
        found->group = found->defaults && organisation.childGroups().contains(QStringLiteral("FileDialog"));
        organisation.endGroup();
        if (found->group) {
            organisation.beginGroup(dialog_group);
            for (const QString& key : organisation.allKeys()) found->values.emplace_back(key, organisation.value(key));
            organisation.endGroup();
        }
    }
    found_ = std::move(found);
#endif
}

FileDialogRecordKept::~FileDialogRecordKept() {
    if (!found_) return;
    const QString organisation_key = found_->software_key + QLatin1Char('\\') + qt_organisation;
    if (!QSettings(found_->software_key, QSettings::NativeFormat).childGroups().contains(qt_organisation)) return;
    {
        QSettings organisation(organisation_key, QSettings::NativeFormat);
        if (found_->group) {
            // Only what changed is written again: the group's values are
            // the dialog's own, written by QSettings as they are here.
            organisation.beginGroup(dialog_group);
            for (const QString& key : organisation.allKeys()) {
                const bool kept = std::any_of(found_->values.begin(), found_->values.end(),
                                              [&](const auto& value) { return value.first == key; });
                if (!kept) organisation.remove(key);
            }
            for (const auto& [key, value] : found_->values) {
                if (organisation.value(key) != value) organisation.setValue(key, value);
            }
            organisation.endGroup();
        } else {
            organisation.remove(dialog_group);
        }
        organisation.beginGroup(organisation_defaults);
        const bool defaults_hold_nothing = organisation.allKeys().isEmpty();
        organisation.endGroup();
        if (!found_->defaults && defaults_hold_nothing) organisation.remove(organisation_defaults);
    }
    // A key that holds no value at all is what the dialog made, even if
    // another program made an empty key in it meanwhile.
    if (!found_->organisation && QSettings(organisation_key, QSettings::NativeFormat).allKeys().isEmpty()) {
        QSettings(found_->software_key, QSettings::NativeFormat).remove(qt_organisation);
    }
}

}  // namespace wave
