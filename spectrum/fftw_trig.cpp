// SPDX-License-Identifier: GPL-3.0-or-later

#include "spectrum/fftw_trig.h"

#include "engine/sine.h"

extern "C" void wave_fftw_sincos(double x, double* sin_x, double* cos_x) {
    *sin_x = wave::sine(x);
    // cos x = 1 - 2 sin^2(x / 2): the halving is exact, the sine correctly
    // rounded, and for |x| <= pi/4 the rest loses at most about one unit.
    const double half = wave::sine(x / 2.0);
    *cos_x = 1.0 - 2.0 * half * half;
}
