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
// The CSV's: as target_of, or the window's name after the moment when
// --csv has no name.
OutputTarget csv_target(const Options& options);

// Says the message of a refusal; the status of a refused run.
int refuse(const UserMessage& message);

// The run goes on (nothing) after a written output; a failure is said as
// the failure of `action` ("CSV出力"), its status returned; a stop throws
// Cancelled on to run_wavegen.
std::optional<int> refused_output(const WriteOutcome& outcome, std::string_view action);

// Several outputs written from one pass over the samples, each by the one
// writer's rules. An output that fails is dropped with its failure kept, and
// the others go on; a stop (Cancelled) ends them all, each target as it was.
class OutputFanOut {
public:
    explicit OutputFanOut(Progress* progress) : progress_(progress) {}

    // Opens `target` for the output of `action` ("CSV出力"); a target that
    // cannot be opened is a failure kept for the end. Its index.
    std::size_t add(const OutputTarget& target, std::string_view action);
    bool live(std::size_t output) const { return outputs_[output].file.has_value(); }
    bool any_live() const;
    void write(std::size_t output, std::string_view bytes);
    // Runs `work` for a live output (formatting its samples, say); a
    // failure drops that output as a failed write would.
    void run(std::size_t output, const std::function<void()>& work);
    // Moves every output still written into place, says each failure in
    // the order the outputs were added, and gives the status.
    int finish();

private:
    struct Output {
        OutputTarget target;
        std::string action;
        std::optional<OutputFile> file;
        std::optional<WriteFailure> failure;
    };
    void drop(Output& output);

    Progress* progress_;
    std::deque<Output> outputs_;  // a deque: an open file never moves
};

}  // namespace wave
