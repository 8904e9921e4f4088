// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <optional>

#include "cli/wav_output.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace wave {

// Asks how a WAV file is made before its name is asked for: the sample
// format, the channels (the sum, or one per used row) and, for the integer
// formats, a triangular dither with its seed. The seed's field takes a whole
// number; OK waits until it holds one.
class WavDialog : public QDialog {
    Q_OBJECT

public:
    WavDialog(QWidget* parent, const WavOptions& start);

    // The choices as they stand in the dialog.
    WavOptions options() const;

    // Shows the dialog over `parent`, starting from `start`; the choices
    // made, nothing when the user cancels.
    static std::optional<WavOptions> ask(QWidget* parent, const WavOptions& start);

private:
    void update_state();

    QComboBox* format_ = nullptr;
    QComboBox* channels_ = nullptr;
    QCheckBox* dither_ = nullptr;
    QLineEdit* seed_ = nullptr;
    QPushButton* ok_ = nullptr;
    // The seed the field shows when it is not in use (a float format, no dither).
    std::uint64_t start_seed_ = default_dither_seed;
};

}  // namespace wave
