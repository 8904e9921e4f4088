// SPDX-License-Identifier: GPL-3.0-or-later

// Every output kind against every fault a careful tester tries: the window's
// CSV export, and wavegen's CSV, WAV, PNG, SVG, preset, spectrum CSV and
// spectrum PNG. Each cell checks
// what the user is told, the exit status, what is left in the folder and
// that an earlier file of the target's name is whole. At the end the table
// of what the user saw in each cell is printed.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/csv_export.h"
#include "engine/wave_synthesis.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;
using test_support::folder_entries;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::read_file;

enum class Output { window_csv, csv, wav, png, svg, preset, spectrum_csv, spectrum_png };
enum class Fault {
    device,
    fifo_with_reader,
    fifo_without_reader,
    link,
    dangling_link,
    read_only_folder,
    missing_folder,
    full_disk,
    file_size_limit,
    interrupt,
    terminate,
    hangup,
    two_writers,
    longest_name,
    private_file,
    empty_name,
};

const char* name_of(Output output) {
    switch (output) {
        case Output::window_csv:
            return "WindowCsv";
        case Output::csv:
            return "Csv";
        case Output::wav:
            return "Wav";
        case Output::png:
            return "Png";
        case Output::svg:
            return "Svg";
        case Output::spectrum_csv:
            return "SpectrumCsv";
        case Output::spectrum_png:
            return "SpectrumPng";
        case Output::preset:
            break;
    }
    return "Preset";
}

const char* name_of(Fault fault) {
    switch (fault) {
        case Fault::device:
            return "Device";
        case Fault::fifo_with_reader:
            return "FifoWithReader";
        case Fault::fifo_without_reader:
            return "FifoWithoutReader";
        case Fault::link:
            return "Link";
        case Fault::dangling_link:
            return "DanglingLink";
        case Fault::read_only_folder:
            return "ReadOnlyFolder";
        case Fault::missing_folder:
            return "MissingFolder";
        case Fault::full_disk:
            return "FullDisk";
        case Fault::file_size_limit:
            return "FileSizeLimit";
        case Fault::interrupt:
            return "Interrupt";
        case Fault::terminate:
            return "Terminate";
        case Fault::hangup:
            return "Hangup";
        case Fault::two_writers:
            return "TwoWriters";
        case Fault::longest_name:
            return "LongestName";
        case Fault::private_file:
            return "PrivateFile";
        case Fault::empty_name:
            break;
    }
    return "EmptyName";
}

// What the user saw in one cell, for the table printed at the end.
class FaultTablePrinter : public ::testing::Environment {
public:
    static void record(Output output, Fault fault, const std::string& seen) {
        const std::lock_guard lock(mutex());
        cells()[{static_cast<int>(fault), static_cast<int>(output)}] = seen;
    }

    void TearDown() override {
        if (cells().empty()) return;
        std::printf("\n| fault | output | what the user sees |\n|---|---|---|\n");
        for (const auto& [key, seen] : cells()) {
            std::printf("| %s | %s | %s |\n", name_of(static_cast<Fault>(key.first)),
                        name_of(static_cast<Output>(key.second)), seen.c_str());
        }
    }

private:
    static std::map<std::pair<int, int>, std::string>& cells() {
        static std::map<std::pair<int, int>, std::string> table;
        return table;
    }
    static std::mutex& mutex() {
        static std::mutex lock;
        return lock;
    }
};
[[maybe_unused]] const auto* const printer = ::testing::AddGlobalTestEnvironment(new FaultTablePrinter);

// The window's export names its file after the moment; here a fixed one.
const LocalDateTime export_moment{2025, 1, 2, 3, 4, 5};
const std::string window_file = "wave_data_20250102_030405.csv";
constexpr std::size_t longest_name = 255;

// A Progress as the window's dialog is, with the user's click on キャンセル
// at a chosen state of the work.
class CancelAt final : public Progress {
public:
    enum class When {
        never,
        first_report,  // once the first rows are written
        waiting,       // once the work asks twice with no progress between: it waits
    };
    explicit CancelAt(When when) : when_(when) {}
    void report(std::uint64_t, std::uint64_t) override {
        reported_ = true;
        checks_since_report_ = 0;
    }
    bool stop_requested() override {
        ++checks_since_report_;
        switch (when_) {
            case When::first_report:
                return reported_;
            case When::waiting:
                return checks_since_report_ >= 2;
            case When::never:
                break;
        }
        return false;
    }

private:
    When when_;
    bool reported_ = false;
    int checks_since_report_ = 0;
};

// Whether a user without privileges (the "others" of each permission) can
// reach `path`: every folder on the way searchable, and the path itself too.
bool others_can_reach(const fs::path& path) {
    for (fs::path at = fs::absolute(path);; at = at.parent_path()) {
        struct stat info {};
        if (stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
        if (at == at.parent_path()) return true;
    }
}

ProcessOptions in_folder(const fs::path& folder) {
    ProcessOptions options;
    options.folder = folder;
    return options;
}

struct Cell {
    Output output;
    Fault fault;
};

// A cell as a failure shows it, "Wav under Interrupt", not as its bytes.
void PrintTo(const Cell& cell, std::ostream* out) {
    *out << name_of(cell.output) << " under " << name_of(cell.fault);
}

std::string cell_name(const ::testing::TestParamInfo<Cell>& info) {
    return std::string(name_of(info.param.output)) + "_" + name_of(info.param.fault);
}

class FaultTable : public ::testing::TestWithParam<Cell> {
protected:
    void SetUp() override {
        output_ = GetParam().output;
        fault_ = GetParam().fault;
    }

    void TearDown() override {
        if (!mounted_.empty()) umount(mounted_.c_str());
    }

    bool window() const { return output_ == Output::window_csv; }

    const char* suffix() const {
        switch (output_) {
            case Output::window_csv:
            case Output::csv:
            case Output::spectrum_csv:
                return ".csv";
            case Output::wav:
                return ".wav";
            case Output::png:
            case Output::spectrum_png:
                return ".png";
            case Output::svg:
                return ".svg";
            case Output::preset:
                break;
        }
        return ".ini";
    }

    // The target's name: the window's own name, or "target" and the suffix.
    std::string target_name() const { return window() ? window_file : std::string("target") + suffix(); }

    // wavegen's arguments writing the output into `target`: a short run
    // (two different contents by `variant`), or one of minutes, for signals.
    std::vector<std::string> arguments(const std::string& target, int variant, bool long_run = false) const {
        const std::string rate = variant == 0 ? "8000" : "4000";
        switch (output_) {
            case Output::csv:
                if (long_run) return {"--sampling-freq", "1e9", "--use", "all", "--quiet", "--csv", target};
                return {"--sampling-freq", rate, "--use", "1,2", "--csv", target};
            case Output::wav:
                if (long_run) {
                    return {"--sampling-freq", "1000000000", "--use", "all", "--quiet", "--wav", target};
                }
                return {"--sampling-freq", rate, "--use", "1,2", "--wav", target, "--wav-format", "pcm16"};
            case Output::png:
            case Output::svg:
                // Ten million samples of ten rows in memory: about a second.
                if (long_run) return {"--sampling-freq", "1e7", "--use", "all", "--quiet", "--png", target};
                return {"--sampling-freq", rate, "--use", "1,2", "--png", target};
            case Output::spectrum_csv:
            case Output::spectrum_png: {
                // The same ten million samples, then their spectrum.
                const std::string option = output_ == Output::spectrum_csv ? "--spectrum-csv" : "--spectrum-png";
                if (long_run) return {"--sampling-freq", "1e7", "--use", "all", "--quiet", option, target};
                return {"--sampling-freq", rate, "--use", "1,2", option, target};
            }
            case Output::preset:
            case Output::window_csv:
                break;
        }
        return {"--sampling-freq", rate, "--use", "1,2", "--save-preset", target};
    }

    // Starts the output into `target` inside `folder`: wavegen, or the
    // window's export in a process of its own (its working folder is
    // `folder` and its name is fixed). For the window, `cancel` is the
    // user's click on キャンセル; a message box's text becomes the standard
    // error.
    std::unique_ptr<test_support::detail::Started> start(const std::string& target, ProcessOptions options,
                                                         int variant = 0, bool long_run = false,
                                                         CancelAt::When cancel = CancelAt::When::never) const {
        if (!window()) return test_support::start_program(program_, arguments(target, variant, long_run), options);
        return test_support::start_function(
            [&] {
                WaveParameters parameters;
                parameters.sine_vars[0] = parameters.sine_vars[1] = true;
                parameters.sampling_freq = long_run ? "200000" : variant == 0 ? "8000" : "4000";
                const WaveResult result = std::get<WaveResult>(compute_waves(parameters));
                CancelAt progress(cancel);
                const std::optional<UserMessage> message = export_csv(result, export_moment, ".", progress);
                if (!message) return std::string("cancelled");
                const int status = message->kind == MessageKind::information ? 0 : 1;
                std::fprintf(stderr, "%s: %s\n", message->title.c_str(), message->text.c_str());
                return std::to_string(status);
            },
            options);
    }

    ProcessResult run(const std::string& target, ProcessOptions options, int variant = 0, bool long_run = false,
                      CancelAt::When cancel = CancelAt::When::never) const {
        return start(target, std::move(options), variant, long_run, cancel)->wait();
    }

    // The exit status as the user sees it: wavegen's, or for the window 0
    // (success box), 1 (error box) or 130 (cancelled, no box).
    static int status_of(const ProcessResult& result, bool window_output) {
        if (!window_output || result.status != 0) return result.status;
        if (result.out == "cancelled") return 130;
        return result.out.empty() ? -1 : std::stoi(result.out);
    }

    // The bytes the output holds when written to a plain new file.
    std::string reference(int variant = 0) const {
        const test_support::TempFolder folder;
        const ProcessResult result = run(target_name(), in_folder(folder.path()), variant);
        EXPECT_EQ(status_of(result, window()), 0) << result.err;
        return read_file(folder.path() / target_name());
    }

    void record(const ProcessResult& result, const std::string& left_behind) const {
        const int status = status_of(result, window());
        std::string seen = (window() ? status == 130 ? "cancelled, no message"
                                       : status == 0 ? "success message"
                                                     : "error message"
                                     : "exit " + std::to_string(status));
        std::string message = result.err;
        while (!message.empty() && message.back() == '\n') message.pop_back();
        // The message minus its common prefix, one line.
        for (std::size_t at; (at = message.find('\n')) != std::string::npos;) message.replace(at, 1, " / ");
        if (!message.empty() && status != 0) seen += ": " + message;
        FaultTablePrinter::record(output_, fault_, seen + "; " + left_behind);
    }

    // An earlier file under the target's name, with permissions `mode`.
    void place_earlier(const fs::path& file, mode_t mode = 0644) const {
        std::ofstream(file) << earlier_;
        chmod(file.c_str(), mode);
    }

    void expect_earlier_kept(const fs::path& folder, const std::vector<std::string>& entries) const {
        EXPECT_EQ(folder_entries(folder), entries) << "something was left behind";
        EXPECT_EQ(read_file(folder / target_name()), earlier_) << "the earlier file changed";
    }

    // The moment of a signal mid-run: a streamed output (CSV, WAV) once its
    // temporary file holds bytes; one made in memory (pictures, spectra)
    // once its samples fill memory, far beyond the 50 MB that wavegen with
    // its chart module takes before them.
    void set_mid_run(ProcessOptions& options) const {
        if (output_ == Output::csv || output_ == Output::wav) {
            options.signal_when = [folder = folder_, known = folder_entries(folder_)](pid_t) {
                return test_support::holds_a_grown_file_besides(folder, known);
            };
            options.signal_when_said = "a temporary file with bytes in " + folder_.string();
        } else {
            options.signal_when = [](pid_t pid) { return test_support::resident_bytes(pid) >= 128u << 20; };
            options.signal_when_said = "128 MiB of memory in use";
        }
    }

    void expect_interrupted(const ProcessResult& result) const {
        EXPECT_FALSE(result.timed_out) << "still running long after the signal";
        if (!window()) {
            EXPECT_TRUE(result.signalled || result.timed_out) << "ended before the signal";
        }
        if (window()) {
            EXPECT_EQ(result.out, "cancelled");
            EXPECT_EQ(result.err, "") << "a cancel shows no message";
        } else {
            EXPECT_EQ(result.status, 130) << result.err;
            EXPECT_EQ(result.err, "wavegen: 中断しました。\n");
        }
    }

    // wavegen where a user without privileges can start it: the build's own,
    // or, where that lies in a private folder (root's home, say), a copy
    // with its chart module in the test's folder. Nothing where even that
    // folder is out of that user's reach.
    std::optional<std::string> program_for_unprivileged_user() const {
        if (!others_can_reach(folder_)) return std::nullopt;
        if (others_can_reach(WAVEGEN)) return std::string(WAVEGEN);
        const fs::path copy = folder_ / "program";
        fs::create_directory(copy);
        chmod(copy.c_str(), 0755);
        for (const auto& entry : fs::directory_iterator(fs::path(WAVEGEN).parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name == fs::path(WAVEGEN).filename() || name.rfind("wavegen_png", 0) == 0) {
                fs::copy_file(entry.path(), copy / name);
                chmod((copy / name).c_str(), 0755);
            }
        }
        return (copy / fs::path(WAVEGEN).filename()).string();
    }

    std::string program_ = WAVEGEN;
    Output output_{};
    Fault fault_{};
    const std::string earlier_ = "an earlier file of the user's\n";
    const test_support::TempFolder temp_;
    const fs::path folder_ = temp_.path();
    std::string mounted_;
};

TEST_P(FaultTable, KeepsEveryGuarantee) {
    const std::string target = target_name();
    const fs::path path = folder_ / target;
    const ProcessOptions here = in_folder(folder_);
    switch (fault_) {
        case Fault::device: {
            // A private copy of the null device, as a user's device node.
            if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs privileges";
            const ProcessResult result = run(target, here);
            EXPECT_EQ(status_of(result, window()), 0) << result.err;
            struct stat after {};
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_TRUE(S_ISCHR(after.st_mode)) << "the device was replaced";
            EXPECT_EQ(after.st_rdev, makedev(1, 3));
            EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{target});
            record(result, "the device node is still there, written in place");
            break;
        }
        case Fault::fifo_with_reader: {
            const std::string expected = reference();
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            std::string received;
            // The reader thread starts once the writer has: see `Started`.
            const auto writer = start(target, here);
            std::thread reader([&] { received = read_file(path); });
            const ProcessResult result = writer->wait();
            reader.join();
            EXPECT_EQ(status_of(result, window()), 0) << result.err;
            EXPECT_EQ(received, expected) << "the reader did not get the whole output";
            struct stat after {};
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_TRUE(S_ISFIFO(after.st_mode));
            EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{target});
            record(result, "the reader got every byte; the FIFO stays");
            break;
        }
        case Fault::fifo_without_reader: {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            ProcessOptions options = here;
            // Ctrl+C, or キャンセル, while it waits for a reader: wavegen
            // looks again every few milliseconds, asleep in poll between.
            if (!window()) {
                options.signal = SIGINT;
                options.signal_when = [](pid_t pid) { return test_support::sleeps_in(pid, "poll"); };
                options.signal_when_said = "wavegen waiting in poll for a reader";
            }
            const ProcessResult result = run(target, options, 0, false, CancelAt::When::waiting);
            expect_interrupted(result);
            struct stat after {};
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_TRUE(S_ISFIFO(after.st_mode));
            EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{target});
            record(result, std::string(window() ? "waits until キャンセル" : "waits until Ctrl+C") +
                               "; the FIFO stays, nothing else");
            break;
        }
        case Fault::link:
        case Fault::dangling_link: {
            const std::string expected = reference();
            const fs::path pointed = folder_ / "pointed";
            if (fault_ == Fault::link) std::ofstream(pointed) << earlier_;
            fs::create_symlink(pointed, path);
            const ProcessResult result = run(target, here);
            EXPECT_EQ(status_of(result, window()), 0) << result.err;
            EXPECT_FALSE(fs::is_symlink(path)) << "the link was written through";
            EXPECT_EQ(read_file(path), expected);
            if (fault_ == Fault::link) {
                EXPECT_EQ(read_file(pointed), earlier_) << "the linked file was written";
                EXPECT_EQ(folder_entries(folder_), (std::vector<std::string>{"pointed", target}));
            } else {
                EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{target});
            }
            record(result, "the link is replaced by the new file; what it pointed to is untouched");
            break;
        }
        case Fault::read_only_folder: {
            const fs::path locked = folder_ / "locked";
            fs::create_directory(locked);
            place_earlier(locked / target);
            chmod(locked.c_str(), 0555);
            chmod(folder_.c_str(), 0755);
            // Permissions do not bind the superuser: the run is a plain user's.
            ProcessOptions options = in_folder(locked);
            options.as_unprivileged_user = true;
            if (geteuid() == 0) {
                const std::optional<std::string> program = program_for_unprivileged_user();
                if (!program) {
                    GTEST_SKIP() << "a user without privileges cannot reach the test's folder " << folder_
                                 << " (TMPDIR in a private folder)";
                }
                program_ = *program;
            }
            const ProcessResult result = run(target, options);
            EXPECT_EQ(status_of(result, window()), 1);
            EXPECT_NE(result.err.find("「" + target + "」を作成できません (Permission denied)。"), std::string::npos)
                << result.err;
            expect_earlier_kept(locked, {target});
            record(result, "earlier file intact, nothing left");
            break;
        }
        case Fault::missing_folder: {
            ProcessResult result;
            if (window()) {
                // The window's working folder removed while it runs.
                const fs::path gone = folder_ / "gone";
                fs::create_directory(gone);
                result = test_support::detail::run(in_folder(gone), [&] {
                    rmdir(gone.c_str());
                    const WaveResult small{{0.0}, {{1.0}}, {1.0}};
                    const UserMessage message = export_csv(small, export_moment, ".");
                    std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
                    std::printf("%d", message.kind == MessageKind::information ? 0 : 1);
                    std::fflush(stdout);
                    _exit(0);
                });
            } else {
                result = run("missing/" + target, here);
            }
            EXPECT_EQ(status_of(result, window()), 1);
            EXPECT_NE(result.err.find("「" + target + "」を作成できません (No such file or directory)。"),
                      std::string::npos)
                << result.err;
            EXPECT_TRUE(folder_entries(folder_).empty());
            record(result, "nothing created");
            break;
        }
        case Fault::full_disk: {
            const fs::path small = folder_ / "small";
            fs::create_directory(small);
            if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
                GTEST_SKIP() << "mounting a small file system needs privileges";
            }
            mounted_ = small.string();
            place_earlier(small / target);
            // Every byte taken, so even the smallest output finds no room.
            {
                std::ofstream filler(small / "filler", std::ios::binary);
                const std::string block(4096, 'x');
                while (filler.write(block.data(), block.size())) {
                }
            }
            std::ofstream(small / "filler", std::ios::app) << std::string(4095, 'x');
            const ProcessResult result = run(target, in_folder(small));
            EXPECT_EQ(status_of(result, window()), 1);
            EXPECT_NE(result.err.find("「" + target + "」に書き込めません (No space left on device)。"),
                      std::string::npos)
                << result.err;
            expect_earlier_kept(small, {"filler", target});
            record(result, "earlier file intact, nothing left");
            break;
        }
        case Fault::file_size_limit: {
            place_earlier(path);
            ProcessOptions options = here;
            options.file_size_limit = 256;
            const ProcessResult result = run(target, options);
            EXPECT_EQ(result.end_signal, 0) << "ended by the size limit's signal";
            EXPECT_EQ(status_of(result, window()), 1);
            EXPECT_NE(result.err.find("「" + target + "」に書き込めません (File too large)。"), std::string::npos)
                << result.err;
            expect_earlier_kept(folder_, {target});
            record(result, "earlier file intact, nothing left");
            break;
        }
        case Fault::interrupt:
        case Fault::terminate:
        case Fault::hangup: {
            place_earlier(path);
            ProcessOptions options = here;
            if (!window()) {
                options.signal = fault_ == Fault::interrupt ? SIGINT : fault_ == Fault::terminate ? SIGTERM : SIGHUP;
                set_mid_run(options);
            }
            // For the window: キャンセル in the progress dialog, after the first rows.
            const ProcessResult result = run(target, options, 0, true, CancelAt::When::first_report);
            expect_interrupted(result);
            expect_earlier_kept(folder_, {target});
            record(result,
                   "earlier file intact, nothing left" +
                       (window() ? std::string()
                                 : " (ended " + std::to_string(result.after_signal.count()) + " ms after the signal)"));
            break;
        }
        case Fault::two_writers: {
            const std::string first = reference(0);
            const std::string second = reference(1);
            ASSERT_NE(first, second);
            // Both start from this thread before either is waited for: see `Started`.
            const auto writers = std::array{start(target, here, 0), start(target, here, 1)};
            ProcessResult results[2];
            std::thread other([&] { results[1] = writers[1]->wait(); });
            results[0] = writers[0]->wait();
            other.join();
            EXPECT_EQ(status_of(results[0], window()), 0) << results[0].err;
            EXPECT_EQ(status_of(results[1], window()), 0) << results[1].err;
            const std::string left = read_file(path);
            EXPECT_TRUE(left == first || left == second) << "the two outputs were mixed";
            EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{target});
            record(results[0], "both succeed; the file is one of the two, whole");
            break;
        }
        case Fault::longest_name: {
            const std::string expected = reference();
            const std::string name = std::string(longest_name - std::string(suffix()).size(), 'n') + suffix();
            const ProcessResult result = run(name, here);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(read_file(folder_ / name), expected);
            EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{name});
            record(result, "a 255-byte name is written");
            break;
        }
        case Fault::private_file: {
            const std::string expected = reference();
            place_earlier(path, 0600);
            const ProcessResult result = run(target, here);
            EXPECT_EQ(status_of(result, window()), 0) << result.err;
            EXPECT_EQ(read_file(path), expected);
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
            record(result, "the new file keeps mode 0600");
            break;
        }
        case Fault::empty_name: {
            const ProcessResult result = run("", here);
            EXPECT_EQ(result.status, 2);
            EXPECT_NE(result.err.find(" のファイル名が空です。"), std::string::npos) << result.err;
            EXPECT_TRUE(folder_entries(folder_).empty());
            record(result, "nothing written");
            break;
        }
    }
}

// Why a fault does not apply to an output; nothing where it does.
const char* not_applicable(Output output, Fault fault) {
    const bool window = output == Output::window_csv;
    if (window && (fault == Fault::longest_name || fault == Fault::empty_name))
        return "n/a: the window names its files";
    if (window && fault == Fault::hangup) return "n/a: the window has no terminal to lose";
    if (output == Output::preset &&
        (fault == Fault::interrupt || fault == Fault::terminate || fault == Fault::hangup)) {
        return "n/a: a preset is written in an instant";
    }
    return nullptr;
}

std::vector<Cell> all_cells() {
    std::vector<Cell> cells;
    std::vector<Output> outputs{Output::window_csv, Output::csv, Output::wav, Output::png, Output::svg, Output::preset};
#if defined(WAVE_HAVE_SPECTRUM)
    outputs.insert(outputs.end(), {Output::spectrum_csv, Output::spectrum_png});
#endif
    for (Output output : outputs) {
        for (int number = 0; number <= static_cast<int>(Fault::empty_name); ++number) {
            const auto fault = static_cast<Fault>(number);
            if (const char* reason = not_applicable(output, fault)) {
                FaultTablePrinter::record(output, fault, reason);
            } else {
                cells.push_back({output, fault});
            }
        }
    }
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Outputs, FaultTable, ::testing::ValuesIn(all_cells()), cell_name);

}  // namespace
}  // namespace wave
