// SPDX-License-Identifier: GPL-3.0-or-later

// read_about_text on a file holding arbitrary bytes, and the two helpers it
// is built from. A file of valid UTF-8 reads as its text with every line
// break turned into "\n"; any other file gives the read error that names the
// file. is_valid_utf8 agrees with an independent decoder, and
// normalise_line_breaks removes every CR, shrinking the text by one byte per
// CR LF pair and by nothing else.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/text_encoding.h"
#include "fuzz/fuzz_support.h"
#include "settings/settings.h"
#include "settings/text_file.h"

namespace {

// One file per process, rewritten for every input, so parallel fuzzing jobs
// do not share it; removed again when the process ends normally.
struct AboutFile {
    std::filesystem::path path =
        std::filesystem::absolute(std::filesystem::temp_directory_path() /
                                  ("wave_about_fuzz_" + std::to_string(std::random_device{}()) + ".txt"));
    ~AboutFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

std::size_t crlf_pairs(std::string_view text) {
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) pairs += text[i] == '\r' && text[i + 1] == '\n' ? 1 : 0;
    return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool valid = wave::is_valid_utf8(input);
    wave::require(valid == wave::decodes_as_utf8(input), "is_valid_utf8 agrees with a decoder", input);

    const std::string normalised = wave::normalise_line_breaks(input);
    wave::require(normalised.find('\r') == std::string::npos, "no CR is left", input);
    wave::require(normalised.size() == input.size() - crlf_pairs(input), "only CR LF pairs shrink the text", input);

    static const AboutFile file;
    {
        std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        out.close();
        // Without the file there is nothing to check; say so instead of passing.
        wave::require(!out.fail(), "the input can be written to a temporary file", wave::path_to_utf8(file.path));
    }
    const std::string text = wave::read_about_text(file.path);
    if (valid) {
        wave::require(text == normalised, "a UTF-8 file reads as its text with line breaks normalised", input);
        return 0;
    }
    wave::require(text.starts_with("about.txtファイルの読み込みエラー: ") &&
                      text.find("\nパス: " + wave::path_to_utf8(file.path)) != std::string::npos,
                  "a file that is not UTF-8 gives the read error naming the file", text);
    return 0;
}
