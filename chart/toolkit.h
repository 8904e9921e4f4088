// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the programs with a window or a chart (the window program, wavegen's
// chart module) ask of the toolkit the same way.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace wave {

struct UserMessage;

// Shows `message` as a modal message box over `parent`: its title and text,
// the icon of its kind (error, warning, information) and a single OK button.
void show_message_box(QWidget* parent, const UserMessage& message);

// Keeps the toolkit's own notes (its debug, info and warning messages:
// about the platform plugin, fonts, ...) out of the program's output: the
// programs speak through their windows and their own messages only. Its
// critical and fatal messages still reach standard error as the toolkit
// writes them.
void silence_toolkit_notes();

// Nothing where `bytes` of memory are available now (or where the platform
// tells nothing), else what the user is told of the shortfall for
// `purpose` ("グラフの描画"): "メモリが不足しています。グラフの描画には N MB
// が必要ですが、使用できるのは M MB です。" The toolkit may end the program
// when an allocation fails while it draws (the font configuration does not
// survive one), so the room is made sure of before drawing starts.
std::optional<std::string> room_shortfall(std::uint64_t bytes, std::string_view purpose);

// Until toolkit_started(), a toolkit that cannot start (no display to
// connect to, no platform plugin: a fatal message of the toolkit) ends the
// program with exit status 1 after "<headline>: <what the toolkit said>" on
// standard error, its notes about the platform first, then the fatal
// message itself, in place of an abort. Needs silence_toolkit_notes().
void explain_failed_start(std::string headline);
void toolkit_started();

// The toolkit's drawing helpers, started ahead of any drawing and kept
// while the QApplication lives. Qt's raster painting (large fills), its
// image conversions and its smooth scaling hand parts of their work to Qt's
// global thread pool and wait for every part; a helper thread that cannot
// be started then (no address space left for its stack under a memory
// limit) takes its part with it, and the painter waits forever. Started
// here, and kept, the helpers are all the pool ever has: painting starts no
// thread. Call once the QApplication is made (the pool is the
// application's, and ends with it) and before anything is drawn. False
// where they cannot be started (where the memory left could not hold their
// stacks, they are not even tried): nothing may be drawn then, and the
// QApplication must never be destroyed, since its end may wait for a helper
// that never started.
bool start_drawing_helpers();

// Once it goes, the record Qt's file dialogs keep for every Qt program of
// the user is as it was when it was made, and the keys made for it are
// gone: its last folder, history and view, which Qt writes under the
// organisation "QtProject" whatever the program's own names are (the
// registry key <software_key>\QtProject\OrganizationDefaults\FileDialog).
// Nothing there tells which program wrote it, so an uninstall could never
// take it away; and the program loses nothing without it, for it names the
// folder every dialog starts in, and Windows' own dialog keeps its own
// history. On Windows only: elsewhere it does nothing, and Qt's dialog,
// which reads its history and side bar back there, keeps them in the
// user's file among every Qt program's. `software_key` is for tests.
class FileDialogRecordKept {
public:
    explicit FileDialogRecordKept(const QString& software_key = QStringLiteral("HKEY_CURRENT_USER\\Software"));
    ~FileDialogRecordKept();
    FileDialogRecordKept(const FileDialogRecordKept&) = delete;
    FileDialogRecordKept& operator=(const FileDialogRecordKept&) = delete;

private:
    struct Found;
    std::unique_ptr<Found> found_;
};

}  // namespace wave
