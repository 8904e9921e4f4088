// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/wav_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/number_parse.h"

namespace wave {
namespace {

// Pairs a format with its text in the list. An entry's place in the table is also its index in the
// combo box, so the box must be filled from the table in order, with nothing added or sorted.
struct FormatEntry {
    WavFormat format;
    const char* text;
};

// In the order wavegen's --wav-format lists them, its words first.
constexpr FormatEntry format_entries[] = {
    {WavFormat::float32, "float32 (32ビット浮動小数点)"},
    {WavFormat::pcm16, "pcm16 (16ビット整数)"},
    {WavFormat::pcm24, "pcm24 (24ビット整数)"},
};

struct ChannelEntry {
    WavChannels channels;
    const char* text;
};

// Tied to its combo box by index in the same way as the formats.
constexpr ChannelEntry channel_entries[] = {
    {WavChannels::sum, "合成波 (1チャンネル)"},
    {WavChannels::components, "正弦波ごと (使用する正弦波ひとつに1チャンネル)"},
};

}  // namespace

// Builds the form from `start`. The signals are connected only after the fields and ok_ exist,
// because update_state uses them; its one direct call at the end then sets the first enabled
// states.
WavDialog::WavDialog(QWidget* parent, const WavOptions& start) : QDialog(parent), start_seed_(start.seed) {
    setWindowTitle(QStringLiteral("WAV出力"));
    auto* form = new QFormLayout;
    format_ = new QComboBox;
    format_->setObjectName(QStringLiteral("wav_format"));
    for (const FormatEntry& entry : format_entries) {
        format_->addItem(QString::fromUtf8(entry.text));
        // The entry just added is the last one: for pcm24, the third, the count is 3 and the index
        // 2.
        if (entry.format == start.format) format_->setCurrentIndex(format_->count() - 1);
    }
    channels_ = new QComboBox;
    channels_->setObjectName(QStringLiteral("wav_channels"));
    for (const ChannelEntry& entry : channel_entries) {
        channels_->addItem(QString::fromUtf8(entry.text));
        if (entry.channels == start.channels) channels_->setCurrentIndex(channels_->count() - 1);
    }
    dither_ = new QCheckBox(QStringLiteral("ディザーを加える (TPDF、整数形式のみ)"));
    dither_->setObjectName(QStringLiteral("dither"));
    dither_->setChecked(start.tpdf_dither);
    seed_ = new QLineEdit(QString::number(start.seed));
    seed_->setObjectName(QStringLiteral("seed"));
    form->addRow(QStringLiteral("サンプル形式:"), format_);
    form->addRow(QStringLiteral("チャンネル:"), channels_);
    form->addRow(QString(), dither_);
    form->addRow(QStringLiteral("ディザーのシード:"), seed_);
    // Read by a screen reader as the labels beside them say.
    format_->setAccessibleName(QStringLiteral("サンプル形式"));
    channels_->setAccessibleName(QStringLiteral("チャンネル"));
    seed_->setAccessibleName(QStringLiteral("ディザーのシード"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The dialog keeps to its content's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(format_, &QComboBox::currentIndexChanged, this, &WavDialog::update_state);
    connect(dither_, &QCheckBox::toggled, this, &WavDialog::update_state);
    connect(seed_, &QLineEdit::textChanged, this, &WavDialog::update_state);
    update_state();
}

WavOptions WavDialog::options() const {
    WavOptions options;
    options.format = format_entries[format_->currentIndex()].format;
    options.channels = channel_entries[channels_->currentIndex()].channels;
    // A float sample is never rounded to a step: a dither chosen for an
    // integer format is kept, and does nothing to a float file.
    options.tpdf_dither = dither_->isChecked();
    // Text that is no whole number can get here only while the seed is not in use. For example,
    // "abc" typed for pcm16 with dither blocks OK; after a switch to float32 OK is free again, and
    // the starting seed is returned in place of "abc".
    options.seed = read_whole_number(seed_->text().toStdString()).value_or(start_seed_);
    return options;
}

// Runs on each change of format, dither or seed text. The order matters: the seed field's state
// follows from the format and the dither, and the OK button's state from the seed field's.
void WavDialog::update_state() {
    const bool integer = format_entries[format_->currentIndex()].format != WavFormat::float32;
    // Disabling keeps the check mark, so a return to an integer format finds the earlier choice.
    dither_->setEnabled(integer);
    seed_->setEnabled(integer && dither_->isChecked());
    // A seed that is no whole number would make another file than the one
    // asked for: OK waits for one, wherever the seed is used.
    const bool seed_read = !seed_->isEnabled() || read_whole_number(seed_->text().toStdString()).has_value();
    ok_->setEnabled(seed_read);
}

// Runs modally and returns once the dialog is closed. Closing it by Escape or the frame counts as
// cancelling, and the choices are read while the dialog and its fields still exist.
std::optional<WavOptions> WavDialog::ask(QWidget* parent, const WavOptions& start) {
    WavDialog dialog(parent, start);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.options();
}

}  // namespace wave
