// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// FFTW's trigonometry, the program's own: the twiddle factors of every
// transform, the same bits on every platform.

extern "C" {

// sin x and cos x, which FFTW asks for as sincos (renamed to this in the
// static FFTW the program links, see spectrum/CMakeLists.txt). FFTW asks
// only for angles within [0, pi/4], the first octant it reduces every
// twiddle factor to; there both are within about one unit in the last
// place.
void wave_fftw_sincos(double x, double* sin_x, double* cos_x);
}
