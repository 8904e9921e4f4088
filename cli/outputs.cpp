// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/outputs.h"

#include <vector>

#include "cli/messages.h"
#include "cli/wavegen.h"
#include "engine/clock.h"
#include "engine/csv_export.h"
#include "engine/text_encoding.h"

namespace wave {

// Carries a run's outputs from opening to their final names, all or nothing. RunOutputs::add opens
// each file, write and run feed it, and finish completes every one before place_all moves the
// first into place; where one has failed, report_failures discards them instead. A failure to
// open, write or complete a file is kept in its Output record, so the work sees no exception for
// it and finish turns it into messages and an exit status. Cancelled is passed on as an exception.
// The free functions turn an option's path into a target, and a failure into its message and
// status.
OutputTarget target_of(const std::string& path) {
    if (path == "-") return OutputTarget::to_standard_output();
    return OutputTarget::file(path_from_utf8(path));
}

int refuse(const UserMessage& message) {
    say_message(message);
    return exit_refused;
}

std::optional<int> refused_output(const WriteOutcome& outcome, std::string_view action) {
    // A stop becomes an exception again, so that no caller can take it for an ordinary exit
    // status.
    if (std::holds_alternative<Cancelled>(outcome)) throw Cancelled{};
    if (const auto* failure = std::get_if<WriteFailure>(&outcome)) {
        if (failure->reader_gone) return exit_reader_gone;
        return refuse(action_failure(action, failure->description));
    }
    return std::nullopt;
}

namespace {

// The outputs' subjects, one after the other: 「ファイル「a.csv」、ファイル「b.wav」」.
std::string listed(const std::vector<std::string>& subjects) {
    std::string text;
    for (const std::string& subject : subjects) {
        if (!text.empty()) text += "、";
        text += subject;
    }
    return text;
}

}  // namespace

// The record stays unopened and without a file until add() claims it; report_failures tells by
// that which targets were not begun.
void RunOutputs::expect(const OutputTarget& target, std::string_view action) {
    Output& output = outputs_.emplace_back();
    output.target = target;
    output.action = action;
}

std::size_t RunOutputs::add(const OutputTarget& target, std::string_view action) {
    std::size_t index = 0;
    // Looks for a record expect() left for the same action and target. After expect(a.csv), the
    // first add(a.csv) takes index 0; a second one finds that record opened and gets a new one.
    while (index < outputs_.size() && (outputs_[index].opened || outputs_[index].action != action ||
                                       outputs_[index].target.standard_output != target.standard_output ||
                                       outputs_[index].target.path != target.path)) {
        ++index;
    }
    if (index == outputs_.size()) outputs_.emplace_back();
    Output& output = outputs_[index];
    output.target = target;
    output.action = action;
    // Set before the attempt, so that a record whose opening failed counts as taken as well.
    output.opened = true;
    try {
        // If this throws, `file` stays empty, so live() is false and later writes to this index do
        // nothing.
        output.file.emplace(target, progress_);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        output.failure = describe_write_failure(target, std::current_exception());
    }
    return index;
}

std::size_t RunOutputs::add(const OutputTarget& target, std::string_view action,
                            const std::function<void(OutputFile&)>& produce) {
    const std::size_t index = add(target, action);
    // Where opening failed, run() returns before calling `produce`, so the dereference is reached
    // only with an open file.
    run(index, [&] { produce(*outputs_[index].file); });
    return index;
}

bool RunOutputs::failed() const {
    for (const Output& output : outputs_) {
        // A reader that went away counts here too, although report_failures says nothing about it.
        if (output.failure) return true;
    }
    return false;
}

void RunOutputs::drop(Output& output) {
    // Needs the exception being handled, so drop() may be called only from within a catch block.
    output.failure = describe_write_failure(output.target, std::current_exception());
    // Gone with the object: the temporary file, the target as it was.
    output.file.reset();
}

void RunOutputs::write(std::size_t index, std::string_view bytes) {
    run(index, [&] { outputs_[index].file->write(bytes); });
}

void RunOutputs::run(std::size_t index, const std::function<void()>& work) {
    // Stays valid even if `work` adds outputs: a deque's elements do not move when it grows at its
    // end.
    Output& output = outputs_[index];
    if (!output.file) return;
    try {
        work();
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        // Dropped already where the failure was the file's own write,
        // called from within `work`.
        if (output.file) drop(output);
    }
}

// Nothing is placed: each failure is said, and which files stay as they
// were. A reader that went away is no failure to say: where nothing else
// failed, the run ends quietly.
int RunOutputs::report_failures() {
    bool said = false;
    bool reader_gone = false;
    // Holds the targets that can truthfully be called unchanged. An output written in place is
    // left out, since its bytes may have gone out already.
    std::vector<std::string> kept;
    for (Output& output : outputs_) {
        if (output.failure && output.failure->reader_gone) {
            reader_gone = true;
        } else if (output.failure) {
            refuse(action_failure(output.action, output.failure->description));
            said = true;
        } else if (output.file ? !output.file->in_place() : !output.opened && !output.target.standard_output) {
            // Whole but not placed, or never begun.
            kept.push_back(output.target.subject());
        }
        output.file.reset();
    }
    // Comes before the note on kept files, so a closed pipe alone ends the run without a word
    // about the others.
    if (!said && reader_gone) return exit_reader_gone;
    if (!kept.empty()) say_note("ほかの出力が失敗したため、" + listed(kept) + "は置き換えていません。");
    return exit_refused;
}

// Every output is whole: each takes its target's name in turn, and then
// each move is made lasting. A move that fails leaves the outputs after it
// as they were, and says which were replaced.
int RunOutputs::place_all() {
    int status = exit_success;
    std::vector<std::string> placed;
    std::vector<std::string> not_placed;
    // With a, b and c, a failed move of b leaves a replaced, reports b and discards c; a is still
    // made lasting below.
    std::optional<std::size_t> failed_at;
    for (std::size_t at = 0; at < outputs_.size(); ++at) {
        Output& output = outputs_[at];
        // No output has failed when this runs, so a record without a file is one that was expected
        // but not opened.
        if (!output.file) continue;
        if (failed_at) {
            if (!output.file->in_place()) not_placed.push_back(output.target.subject());
            output.file.reset();
            continue;
        }
        try {
            output.file->place();
            if (!output.file->in_place()) placed.push_back(output.target.subject());
        } catch (...) {
            status = refuse(action_failure(
                output.action, describe_write_failure(output.target, std::current_exception()).description));
            output.file.reset();
            failed_at = at;
        }
    }
    if (failed_at) {
        if (!placed.empty()) say_note(listed(placed) + "は置き換えました。");
        if (!not_placed.empty()) say_note(listed(not_placed) + "は置き換えていません。");
    }
    for (Output& output : outputs_) {
        // The output whose move failed and those after it were reset above, so only placed files
        // get here. A failure now changes the status but undoes no move.
        if (!output.file) continue;
        try {
            output.file->persist();
        } catch (...) {
            status = refuse(action_failure(
                output.action, describe_write_failure(output.target, std::current_exception()).description));
        }
    }
    return status;
}

int RunOutputs::finish() {
    for (Output& output : outputs_) {
        // Also catches failures kept from the writing, in which case nothing is completed at all.
        if (failed()) break;
        if (!output.file) continue;
        try {
            output.file->finish();
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            drop(output);
        }
    }
    // Asked again after the loop, because the last output may have been the one that failed.
    if (failed()) return report_failures();
    return place_all();
}

}  // namespace wave
