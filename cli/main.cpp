#include "cli/wavegen.h"

#if defined(WAVE_HAVE_PNG)
#include "cli/png_output.h"
#endif

int main(int argc, char** argv) {
#if defined(WAVE_HAVE_PNG)
    return wave::run_wavegen(argc, argv, wave::render_png);
#else
    return wave::run_wavegen(argc, argv, {});
#endif
}
