// SPDX-License-Identifier: GPL-3.0-or-later

// Runs a fuzz target once on each input it is given, without libFuzzer, so
// that the seed corpus and every input that ever failed are checked by the
// ordinary test suite with any compiler. Arguments are files or folders;
// folders are read one level deep, in name order. A README or dot file in a
// folder describes the folder and is not an input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool is_note(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return name.starts_with("README") || name.starts_with(".");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path given = argv[i];
        std::error_code error;
        if (std::filesystem::is_directory(given, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(given)) {
                if (entry.is_regular_file() && !is_note(entry.path())) files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (std::filesystem::is_regular_file(given, error)) {
            inputs.push_back(given);
        } else {
            std::fprintf(stderr, "No such file or folder: %s\n", argv[i]);
            return 1;
        }
    }
    // A test that ran nothing would pass whatever the target does.
    if (inputs.empty()) {
        std::fprintf(stderr, "No inputs found.\n");
        return 1;
    }

    for (const auto& file : inputs) {
        // Named before the run, so a failing input is the last one shown.
        std::printf("%s\n", file.string().c_str());
        std::fflush(stdout);
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "Cannot open %s\n", file.string().c_str());
            return 1;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("Ran %zu inputs.\n", inputs.size());
    return 0;
}
