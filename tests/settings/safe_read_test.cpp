// SPDX-License-Identifier: GPL-3.0-or-later

// Reading setting.ini, about.txt and presets when the file is exchanged for
// a FIFO at the last moment before it is opened (the test runs with
// tests/support/swap_on_open.cpp preloaded): the read is refused at once
// with the usual outcome for a file that is no regular file, never a wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/preset.h"
#include "settings/settings.h"
#include "tests/support/printers.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;

class ExchangedForAFifo : public ::testing::Test {
protected:
    // A regular file `name` with `text`, which the next open of it finds
    // exchanged for a FIFO.
    fs::path swapped(const std::string& name, const std::string& text) {
        const fs::path file = folder_.write(name, text);
        setenv("WAVE_SWAP_ON_OPEN", file.c_str(), 1);
        return file;
    }
    void TearDown() override { unsetenv("WAVE_SWAP_ON_OPEN"); }

    static void expect_fifo(const fs::path& file) {
        EXPECT_TRUE(fs::is_fifo(file)) << "the file was not exchanged: the test proves nothing";
    }

    test_support::TempFolder folder_;
};

TEST_F(ExchangedForAFifo, SettingsFallBack) {
    const fs::path file = swapped("setting.ini", "[Application]\ncompany = Exchanged\n");
    EXPECT_EQ(read_app_identity(file), (AppIdentity{"KELDORAN", "V1.00", "Quillane"}));
    expect_fifo(file);
}

TEST_F(ExchangedForAFifo, AboutTextSaysWhy) {
    const fs::path file = swapped("about.txt", "about\n");
    EXPECT_EQ(read_about_text(file),
              "about.txtファイルの読み込みエラー: 通常のファイルではありません。\nパス: " + file.string());
    expect_fifo(file);
}

TEST_F(ExchangedForAFifo, PresetIsRefused) {
    const fs::path file = swapped("p.ini", "[Form]\nduration = 2\n");
    WaveParameters parameters;
    OutputChoices choices;
    EXPECT_EQ(
        load_preset(file, parameters, choices).value_or(""),
        "プリセット「" + file.string() + "」は通常のファイルではありません (パイプ、デバイスまたはソケットです)。");
    EXPECT_EQ(parameters, WaveParameters{}) << "a refused preset changes nothing";
    expect_fifo(file);
}

TEST_F(ExchangedForAFifo, WavegenRefusesThePresetAtOnce) {
    const fs::path file = swapped("p.ini", "[Form]\nduration = 2\n");
    test_support::ProcessOptions options;
    options.time_limit = std::chrono::milliseconds(10'000);
    const auto result = test_support::run_program(WAVEGEN, {"--preset", file.string(), "--use", "1"}, options);
    EXPECT_FALSE(result.timed_out) << "wavegen waited on the FIFO";
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("wavegen: プリセット「" + file.string() + "」は通常のファイルではありません", 0), 0u)
        << result.err;
    expect_fifo(file);
}

}  // namespace
}  // namespace wave
