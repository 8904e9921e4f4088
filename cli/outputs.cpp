// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/outputs.h"

#include "cli/messages.h"
#include "cli/wavegen.h"
#include "engine/clock.h"
#include "engine/csv_export.h"
#include "engine/text_encoding.h"

namespace wave {

OutputTarget target_of(const std::string& path) {
    if (path == "-") return OutputTarget::to_standard_output();
    return OutputTarget::file(path_from_utf8(path));
}

OutputTarget csv_target(const Options& options) {
    if (options.csv_path.empty()) return OutputTarget::file(csv_file_name(local_now()));
    return target_of(options.csv_path);
}

int refuse(const UserMessage& message) {
    say_message(message);
    return exit_refused;
}

std::optional<int> refused_output(const WriteOutcome& outcome, std::string_view action) {
    if (std::holds_alternative<Cancelled>(outcome)) throw Cancelled{};
    if (const auto* failure = std::get_if<WriteFailure>(&outcome)) {
        return refuse(action_failure(action, failure->description));
    }
    return std::nullopt;
}

std::size_t OutputFanOut::add(const OutputTarget& target, std::string_view action) {
    Output& output = outputs_.emplace_back();
    output.target = target;
    output.action = action;
    try {
        output.file.emplace(target, progress_);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        output.failure = describe_write_failure(target, std::current_exception());
    }
    return outputs_.size() - 1;
}

bool OutputFanOut::any_live() const {
    for (const Output& output : outputs_) {
        if (output.file) return true;
    }
    return false;
}

void OutputFanOut::drop(Output& output) {
    output.failure = describe_write_failure(output.target, std::current_exception());
    // Gone with the object: the temporary file, the target as it was.
    output.file.reset();
}

void OutputFanOut::write(std::size_t index, std::string_view bytes) {
    run(index, [&] { outputs_[index].file->write(bytes); });
}

void OutputFanOut::run(std::size_t index, const std::function<void()>& work) {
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

int OutputFanOut::finish() {
    int status = exit_success;
    for (Output& output : outputs_) {
        if (output.file) {
            try {
                output.file->commit();
            } catch (const Cancelled&) {
                throw;
            } catch (...) {
                drop(output);
            }
        }
        if (output.failure) status = refuse(action_failure(output.action, output.failure->description));
    }
    return status;
}

}  // namespace wave
