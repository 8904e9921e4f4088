// SPDX-License-Identifier: GPL-3.0-or-later

// The writer's outcome and messages, the same on every platform; the
// platform's own part is in platform_files.cpp.
#include "engine/files.h"

#include <atomic>
#include <new>

#include "engine/text_encoding.h"

namespace wave {
namespace {

// Runs a producer against an OutputFile and folds every way it can end into one WriteOutcome:
// written, cancelled, or a failure put into a sentence. Exceptions carry the failures up to
// write_output, and describe_write_failure sorts them by type and joins the target's subject to
// the text for the failed step. Apart from that path, one process-wide flag, on at start, holds
// whether writes are made durable.
std::atomic<bool> durable{true};

// Each text starts with a particle, so it must directly follow the subject. persist leaves the
// switch for the last return, as there the output was written.
const char* step_text(OutputFile::Step step) {
    switch (step) {
        case OutputFile::Step::create:
            return "を作成できません";
        case OutputFile::Step::write:
            return "に書き込めません";
        case OutputFile::Step::replace:
            return "を置き換えられません";
        case OutputFile::Step::persist:
            break;
    }
    return "は書き出しましたが、ディスクへの記録を確定できません";
}

}  // namespace

void set_durable_writes(bool value) {
    // Relaxed order is enough, since the flag publishes no other data.
    durable.store(value, std::memory_order_relaxed);
}

bool durable_writes() {
    return durable.load(std::memory_order_relaxed);
}

std::string OutputTarget::subject() const {
    if (standard_output) return "標準出力";
    // A name holds whatever the file system allows, a line break too.
    return "ファイル「" + visible_value(path_to_utf8(path.filename())) + "」";
}

WriteFailure describe_write_failure(const OutputTarget& target, const std::exception_ptr& error) {
    const std::string subject = target.subject();
    try {
        // Rethrowing recovers the type. OutputError, OutputContentError and bad_alloc all derive
        // from std::exception, so their handlers must stay ahead of the general one.
        std::rethrow_exception(error);
    } catch (const OutputError& failure) {
        std::string description = subject + step_text(failure.step()) + " (" + describe_error(failure.code()) + ")。";
        // In place, but perhaps not after a crash: the user decides whether
        // to write it again.
        if (failure.step() == OutputFile::Step::persist) {
            description += "クラッシュや停電のあとには残っていないことがあります。";
        }
        // A reader that went away counts only for a failed write; the same code at another step
        // stays an ordinary failure.
        return {description, failure.step() == OutputFile::Step::write && reader_went_away(failure.code())};
    } catch (const OutputContentError& failure) {
        return {subject + "を書き出せません。" + failure.what()};
    } catch (const std::bad_alloc&) {
        return {subject + "を書き出せません。メモリが不足しています。"};
    } catch (const std::exception& failure) {
        return {subject + "を書き出せません (" + failure.what() + ")。"};
    } catch (...) {
        return {subject + "を書き出せません。"};
    }
}

WriteOutcome write_output(const OutputTarget& target, const std::function<void(OutputFile&)>& produce,
                          Progress* progress) {
    try {
        OutputFile file(target, progress);
        produce(file);
        // Kept inside the try, so that a failed flush or move is described like a failed write.
        file.commit();
        return Written{};
    } catch (const Cancelled&) {
        // Caught ahead of the catch-all, which would report a stop as a failure.
        return Cancelled{};
    } catch (...) {
        return describe_write_failure(target, std::current_exception());
    }
}

WriteOutcome write_output(const OutputTarget& target, std::string_view bytes, Progress* progress) {
    return write_output(
        target, [&](OutputFile& file) { file.write(bytes); }, progress);
}

}  // namespace wave
