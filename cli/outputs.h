// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where wavegen's outputs go and what becomes of each: the targets the
// options name, the status a written or failed output gives, and several
// outputs fed from one pass over the samples.

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "engine/files.h"
#include "engine/progress.h"
#include "engine/user_message.h"

namespace wave {

// The target an option names: standard output for "-", else the file of
// that UTF-8 name.
OutputTarget target_of(const std::string& path);

// Says the message of a refusal; the status of a refused run.
int refuse(const UserMessage& message);

// The run goes on (nothing) after a written output; a failure is said as
// the failure of `action` ("CSV出力"), its status returned; a stop throws
// Cancelled on to run_wavegen.
std::optional<int> refused_output(const WriteOutcome& outcome, std::string_view action);

// Every output of one run, written all or nothing: each goes to a file of
// its own beside its target (or in place, for a stream, a device or a
// FIFO, which nothing can take back), and only once every one is complete
// do they take their targets' names, one after the other. A failure before
// that point replaces none of them, and the work stops, there being nothing
// left to make; a stop (Cancelled) ends them all, each target as it was.
class RunOutputs {
public:
    explicit RunOutputs(Progress* progress) : progress_(progress) {}

    // Names an output the run will make, before any work: where the run
    // fails before that output is opened, its target is said to stay as it
    // was as well. add() of the same target and action takes its place.
    void expect(const OutputTarget& target, std::string_view action);
    // Opens `target` for the output of `action` ("CSV出力"); a target that
    // cannot be opened is a failure kept for the end. Its index.
    std::size_t add(const OutputTarget& target, std::string_view action);
    // An output made at once: opened, and handed to `produce` whole.
    std::size_t add(const OutputTarget& target, std::string_view action,
                    const std::function<void(OutputFile&)>& produce);
    // Whether an output has failed: nothing will be replaced then.
    bool failed() const;
    bool live(std::size_t output) const { return outputs_[output].file.has_value(); }
    void write(std::size_t output, std::string_view bytes);
    // Runs `work` for a live output (formatting its samples, say); a
    // failure is kept as a failed write is.
    void run(std::size_t output, const std::function<void()>& work);
    // Completes every output and, where all are whole, moves them into
    // place; says each failure in the order the outputs were added and what
    // became of the others, and gives the status. A pipe whose reader went
    // away ends the run quietly.
    int finish();

private:
    struct Output {
        OutputTarget target;
        std::string action;
        bool opened = false;
        std::optional<OutputFile> file;
        std::optional<WriteFailure> failure;
    };
    void drop(Output& output);
    int report_failures();
    int place_all();

    Progress* progress_;
    std::deque<Output> outputs_;  // a deque: an open file never moves
};

}  // namespace wave
