// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/wavegen.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "cli/run_modes.h"
#include "cli/terminal_progress.h"
#include "engine/files.h"
#include "engine/memory.h"
#include "engine/text_encoding.h"
#include "engine/worker_pool.h"
#include "settings/platform_folder.h"
#include "wave_version.h"

namespace wave {

ChartRenderer load_chart_renderer() {
    const char* module_name = WAVEGEN_PNG_MODULE;
    using Entry = int (*)(const Generation*, int, int, Progress*, std::string*, UserMessage*);
    // Beside the program where it was built, in its library folder where
    // it was installed.
    const std::optional<std::filesystem::path> program = program_folder();
    if (!program) return {};
    Entry entry = nullptr;
    std::string failure;  // the first module found that could not be loaded
    for (const std::filesystem::path& folder : {*program, (*program / module_folder_from_program).lexically_normal()}) {
        std::string why;
        entry = reinterpret_cast<Entry>(load_symbol(folder / module_name, "wavegen_render_chart", &why));
        if (entry != nullptr) break;
        if (failure.empty()) failure = why;
    }
    if (entry == nullptr) {
        if (!failure.empty()) throw ChartModuleError(failure);
        return {};
    }
    return [entry](const Generation& generation, ChartKind kind, ChartFormat format, Progress* progress) -> ChartImage {
        std::string bytes;
        UserMessage failure;
        switch (entry(&generation, static_cast<int>(kind), static_cast<int>(format), progress, &bytes, &failure)) {
            case 0:
                return bytes;
            case 1:
                return failure;
            default:
                return Cancelled{};
        }
    };
}

int run_wavegen(int argc, char** argv, const std::function<ChartRenderer()>& chart_renderer) {
    // Before any thread: under an address-space limit each thread's heap of
    // its own would take room the samples and the drawing need.
    share_heap_under_address_limit();
    // Before anything is written: a size limit or a closed pipe is a failed
    // write with a message, a stream the program was started without is
    // never mistaken for a file it opens.
    treat_write_signals_as_failures();
    guard_standard_streams();
    prepare_standard_output();
    // From the start: a Ctrl+C while the chart module loads is seen at the
    // first check.
    catch_interrupts();

    Options options;
    ChartRenderer render_chart;
    try {
        const CommandLine given = read_command_line(argc, argv);
        if (given.reply) {
            const WriteOutcome printed = print_text(*given.reply);
            if (std::holds_alternative<Cancelled>(printed)) {
                say_interrupted();
                return exit_interrupted;
            }
            if (const auto* failure = std::get_if<WriteFailure>(&printed)) {
                if (failure->reader_gone) return exit_reader_gone;
                return refuse({MessageKind::error, error_title, failure->description});
            }
            return exit_success;
        }
        if (given.threads) set_default_threads(*given.threads);
        if (given.no_sync) set_durable_writes(false);
        WaveParameters parameters;
        OutputChoices choices;
        if (given.preset) {
            // No bar for it (it takes a moment at most), but Ctrl+C is seen.
            TerminalProgress loading(false);
            if (const auto fault = load_preset(path_from_utf8(*given.preset), parameters, choices, &loading)) {
                throw UsageError{*fault};
            }
        }
        options = resolve_options(given, std::move(parameters), std::move(choices));
        if (!options.png_path.empty() || !options.spectrum_png_path.empty()) {
            const std::string option = options.png_path.empty() ? "--spectrum-png" : "--png";
            try {
                if (chart_renderer) render_chart = chart_renderer();
            } catch (const ChartModuleError& failure) {
                // Not the command line's fault: the installation's.
                say_usage(option + " に必要なグラフのモジュールを読み込めません (" + visible_value(failure.what()) +
                          ")。");
                return exit_refused;
            }
            if (!render_chart) throw UsageError{"この wavegen はグラフを描けないため、" + option + " は使えません。"};
        }
    } catch (const UsageError& error) {
        say_usage(error.text);
        say_more(usage_line);
        return exit_usage;
    } catch (const Cancelled&) {
        say_interrupted();
        return exit_interrupted;
    }

    int status = exit_success;
    try {
        status = run_outputs(options, render_chart);
    } catch (const Cancelled&) {
        // Every file being written is removed on the way here; the earlier
        // file of that name, if any, stays as it was. The stop is honoured:
        // a further Ctrl+C has nothing left to end.
        ignore_interrupts();
        say_interrupted();
        return exit_interrupted;
    } catch (const std::bad_alloc&) {
        return refuse(generation_failure("メモリが不足しています。"));
    } catch (const std::exception& failure) {
        // Every output's failure is caught where it is written and said as
        // that output's (CSV出力, WAV出力, 画像保存, プリセット保存), naming its
        // file; what reaches here failed making the samples, the chart or
        // the spectrum, which the window reports as a generation failure too.
        return refuse(generation_failure(failure.what()));
    }
    if (status == exit_success && standard_error_failed()) return exit_refused;
    return status;
}

}  // namespace wave
