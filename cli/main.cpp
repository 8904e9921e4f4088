// SPDX-License-Identifier: GPL-3.0-or-later

#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/wavegen.h"

// Hands the program's arguments, as UTF-8 text, to run_wavegen and exits with its result.
int main(int argc, char** argv) {
    std::vector<std::string> arguments = wave::command_line_arguments(argc, argv);
    std::vector<char*> pointers;
    // These point into the strings' own buffers, so `arguments` must stay unchanged while they are
    // used.
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return wave::run_wavegen(static_cast<int>(arguments.size()), pointers.data(), wave::load_chart_renderer);
}
