#include "cli/wavegen.h"

int main(int argc, char** argv) {
    return wave::run_wavegen(argc, argv, wave::load_png_renderer);
}
