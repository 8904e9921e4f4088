// SPDX-License-Identifier: GPL-3.0-or-later

// The sine's fast phase, written once over a vector of Width doubles and
// compiled once per instruction set (engine/sine_baseline.cpp,
// engine/sine_avx2.cpp). Everything here sits in an unnamed namespace, so
// that no function compiled for a wider instruction set can stand in for
// another translation unit's copy at link time; std::memcpy of a fixed size
// is a compiler built-in.
//
// Every operation is one IEEE operation, rounded to nearest, as written:
// the build turns contraction into fused multiply-adds off, and the only
// fused operation is the one in two_prod, whose result is exact and so the
// same as the Dekker product's. Each path therefore computes the same bits,
// not merely the same rounded sine.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/sine_detail.h"
#include "engine/sine_tables.h"

#if defined(__AVX__)
#include <immintrin.h>
#endif

namespace wave::sine_detail {
namespace {

#if defined(__GNUC__)

// GCC's and clang's vector types: the operators work lane by lane, and
// comparisons give -1 (all bits set) or 0 per lane.
template <int Width>
struct Lanes;
template <>
struct Lanes<2> {
    typedef double Double __attribute__((vector_size(16)));
    typedef std::int64_t Int __attribute__((vector_size(16)));
};
template <>
struct Lanes<4> {
    typedef double Double __attribute__((vector_size(32)));
    typedef std::int64_t Int __attribute__((vector_size(32)));
};

template <typename V>
inline V splat(double value) {
    return V{} + value;
}

template <typename I>
inline I splat_int(std::int64_t value) {
    return I{} + value;
}

template <typename I, typename V>
inline I bits_of(V v) {
    return reinterpret_cast<I>(v);
}

template <typename V, typename I>
inline V from_bits(I i) {
    return reinterpret_cast<V>(i);
}

#else

// Elsewhere (MSVC) the same operations on plain arrays.
template <typename T, int Width>
struct Array {
    T lane[Width];
    T& operator[](int i) { return lane[i]; }
    T operator[](int i) const { return lane[i]; }
};

template <typename T, int Width, typename F>
inline auto each(const Array<T, Width>& a, const Array<T, Width>& b, F f) {
    Array<decltype(f(a[0], b[0])), Width> out;
    for (int i = 0; i < Width; ++i) out[i] = f(a[i], b[i]);
    return out;
}

template <int Width>
struct Lanes {
    using Double = Array<double, Width>;
    using Int = Array<std::int64_t, Width>;
};

template <int Width>
inline Array<double, Width> operator+(Array<double, Width> a, Array<double, Width> b) {
    return each(a, b, [](double x, double y) { return x + y; });
}
template <int Width>
inline Array<double, Width> operator-(Array<double, Width> a, Array<double, Width> b) {
    return each(a, b, [](double x, double y) { return x - y; });
}
template <int Width>
inline Array<double, Width> operator*(Array<double, Width> a, Array<double, Width> b) {
    return each(a, b, [](double x, double y) { return x * y; });
}
template <int Width>
inline Array<double, Width> operator-(Array<double, Width> a) {
    for (int i = 0; i < Width; ++i) a[i] = -a[i];
    return a;
}
template <int Width>
inline Array<std::int64_t, Width> operator==(Array<double, Width> a, Array<double, Width> b) {
    return each(a, b, [](double x, double y) -> std::int64_t { return x == y ? -1 : 0; });
}
template <int Width>
inline Array<std::int64_t, Width> operator<(Array<double, Width> a, Array<double, Width> b) {
    return each(a, b, [](double x, double y) -> std::int64_t { return x < y ? -1 : 0; });
}
template <int Width>
inline Array<std::int64_t, Width> operator>=(Array<double, Width> a, Array<double, Width> b) {
    return each(a, b, [](double x, double y) -> std::int64_t { return x >= y ? -1 : 0; });
}
template <int Width>
inline Array<std::int64_t, Width> operator&(Array<std::int64_t, Width> a, Array<std::int64_t, Width> b) {
    return each(a, b, [](std::int64_t x, std::int64_t y) { return x & y; });
}
template <int Width>
inline Array<std::int64_t, Width> operator~(Array<std::int64_t, Width> a) {
    for (int i = 0; i < Width; ++i) a[i] = ~a[i];
    return a;
}

template <typename V>
inline V splat(double value) {
    V v;
    for (double& lane : v.lane) lane = value;
    return v;
}

template <typename I>
inline I splat_int(std::int64_t value) {
    I v;
    for (std::int64_t& lane : v.lane) lane = value;
    return v;
}

template <typename I, typename V>
inline I bits_of(V v) {
    I i;
    std::memcpy(&i, &v, sizeof i);
    return i;
}

template <typename V, typename I>
inline V from_bits(I i) {
    V v;
    std::memcpy(&v, &i, sizeof v);
    return v;
}

#endif

// a + b = s + e exactly (Knuth), whatever the magnitudes.
template <typename V>
inline void two_sum(V a, V b, V& s, V& e) {
    s = a + b;
    const V bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// a + b = s + e exactly where |a| >= |b| (Dekker); otherwise e is within
// 2^-53 |b| of the rest.
template <typename V>
inline void fast_two_sum(V a, V b, V& s, V& e) {
    s = a + b;
    e = b - (s - a);
}

#if defined(__FMA__) && defined(__AVX__)
inline constexpr bool fused = true;
inline __m256d as_m256(Lanes<4>::Double v) {
    return reinterpret_cast<__m256d>(v);
}
inline Lanes<4>::Double from_m256(__m256d v) {
    return reinterpret_cast<Lanes<4>::Double>(v);
}
#else
inline constexpr bool fused = false;
#endif

// a * b + c: one fused operation where the processor has it, otherwise a
// rounded product and a rounded sum. Every bound below holds for the
// second, so it holds for the first.
template <typename V>
inline V mul_add(V a, V b, V c) {
#if defined(__FMA__) && defined(__AVX__)
    if constexpr (sizeof(V) == 32) return from_m256(_mm256_fmadd_pd(as_m256(a), as_m256(b), as_m256(c)));
#endif
    return a * b + c;
}

// a * b = p + e exactly: with a fused multiply-add where the processor has
// one, otherwise by Dekker's splitting. No product here comes near overflow
// or underflow, so both give the exact error.
template <typename V>
inline void two_prod(V a, V b, V& p, V& e) {
    p = a * b;
#if defined(__FMA__) && defined(__AVX__)
    if constexpr (sizeof(V) == 32) {
        e = from_m256(_mm256_fmsub_pd(as_m256(a), as_m256(b), as_m256(p)));
        return;
    }
#endif
    const V splitter = splat<V>(134217729.0);  // 2^27 + 1
    const V ca = splitter * a;
    const V ah = ca - (ca - a);
    const V al = a - ah;
    const V cb = splitter * b;
    const V bh = cb - (cb - b);
    const V bl = b - bh;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// x - k c where the difference is a double: exact either way (with two_prod,
// x - p is exact by Sterbenz's lemma and so is the result).
template <typename V>
inline V exact_difference(V x, V k, V c) {
#if defined(__FMA__) && defined(__AVX__)
    if constexpr (sizeof(V) == 32) return from_m256(_mm256_fnmadd_pd(as_m256(k), as_m256(c), as_m256(x)));
#endif
    V p, e;
    two_prod(k, c, p, e);
    return (x - p) - e;
}

template <typename V, typename I>
inline V magnitude(V a) {
    return from_bits<V>(bits_of<I>(a) & splat_int<I>(0x7fffffffffffffff));
}

// The table's rows j of each lane, as four vectors of their columns.
template <int Width>
inline void load_steps(typename Lanes<Width>::Int j, typename Lanes<Width>::Double& sh,
                       typename Lanes<Width>::Double& sl, typename Lanes<Width>::Double& ch,
                       typename Lanes<Width>::Double& cl) {
    const auto& steps = wave::sine_tables::steps;
#if defined(__AVX__)
    if constexpr (Width == 4) {
        // One load per row, then a 4 x 4 transpose.
        const __m256d r0 = _mm256_loadu_pd(&steps[static_cast<std::size_t>(j[0])].sin_hi);
        const __m256d r1 = _mm256_loadu_pd(&steps[static_cast<std::size_t>(j[1])].sin_hi);
        const __m256d r2 = _mm256_loadu_pd(&steps[static_cast<std::size_t>(j[2])].sin_hi);
        const __m256d r3 = _mm256_loadu_pd(&steps[static_cast<std::size_t>(j[3])].sin_hi);
        const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
        const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
        const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
        const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
        sh = from_m256(_mm256_permute2f128_pd(t0, t2, 0x20));
        sl = from_m256(_mm256_permute2f128_pd(t1, t3, 0x20));
        ch = from_m256(_mm256_permute2f128_pd(t0, t2, 0x31));
        cl = from_m256(_mm256_permute2f128_pd(t1, t3, 0x31));
        return;
    }
#endif
    for (int lane = 0; lane < Width; ++lane) {
        const auto& row = steps[static_cast<std::size_t>(j[lane])];
        sh[lane] = row.sin_hi;
        sl[lane] = row.sin_lo;
        ch[lane] = row.cos_hi;
        cl[lane] = row.cos_lo;
    }
}

// Whether every lane of a comparison's result is set.
template <typename I>
inline bool all_lanes(I mask) {
#if defined(__AVX__)
    if constexpr (sizeof(I) == 32) return _mm256_movemask_pd(reinterpret_cast<__m256d>(mask)) == 0xf;
#endif
    bool all = true;
    for (std::size_t lane = 0; lane < sizeof(I) / 8; ++lane) all = all && mask[static_cast<int>(lane)] != 0;
    return all;
}

template <int Width>
struct Phase {
    typename Lanes<Width>::Double hi, lo, bound;
    typename Lanes<Width>::Int inside;
};

// The fast phase for Width arguments. For each lane it gives the sine's
// double-double approximation hi + lo and an error bound `bound` with
// |hi + lo - sin(x)| <= bound where `inside` is set: where the lane's
// argument is within the range the phase serves, 2^-26 <= |x| < 2^36. The
// other lanes' hi, lo and bound mean nothing.
//
// How it works. With k an integer nearest to x * 128 / pi (within 1/2 +
// 2^-11), r = x - k * pi / 128 (|r| < 0.01229), and S = sin(k pi / 128),
// C = cos(k pi / 128) from the table (k mod 256 picks the row, so no
// quadrant needs a branch),
//     sin(x) = S cos(r) + C sin(r)
//            = S + C r - (S / 2 + C r / 6) y
//              + y^2 (S (1/24 - y/720 + y^2/40320) + C r (1/120 - y/5040 + y^2/362880))
//              + t,   y = r^2,
// where the Taylor tail |t| <= 2^-85 M, M = max(|S|, |C r|). The terms up
// to the y one are carried in double-double, the y^2 part (<= 2^-30 M) in
// double.
//
// Error bound. Write u = 2^-53.
//  - Reduction: pi / 128 = c1 + c2 + c3 + d with |d| < 2^-165, and |k| <
//    2^42. x - k c1 is a double and is taken exactly: k c1 is a multiple of
//    2^-58 (2^-59 when |x| < 2^-6, where |k| <= 1) and so is x, and the
//    difference is below 2^-6. k c2 is an exact product, its subtraction an
//    exact sum; the three rounded operations on the small rest (each term
//    under 2^-69) and k d leave |r' - r| < 2^-104 |r| + 2^-119, also when
//    the last sum is inexact because |h| < |lo| (its error is then below
//    2^-120).
//  - Table: every entry is within 2^-106 of its value, relative to it.
//  - C r, S / 2 + C r / 6, its product with y and y itself are formed from
//    exact products and sums with the cross terms rounded: relative errors
//    below 2^-100 on terms of at most 2^-12.7 M; the y^2 part in double has
//    a relative error below 8u on a term of at most 2^-30 M, so under
//    2^-80 M.
//  - The final sum, five rounded additions of terms of at most 2^-52 M:
//    under 2^-103 M; the sum (S + C r) - q is exact, as |S + C r| >=
//    M / 2.01 is far above |q|.
// In all, |hi + lo - sin(x)| < 2^-79 M + 2^-118. M <= 2.01 |sin(x)|: when
// k mod 128 != 0, x lies at least pi / 256 away from every multiple of pi
// and |sin(x)| >= |S| / 2.01, and |C r| <= |sin(x)| * 2.01 likewise; when
// k mod 128 = 0, S = 0 and sin(x) = +-sin(r). So the bound
//     bound = 2^-70 |hi| + 2^-116
// holds with a factor of more than 200 to spare on its first part and 4 on
// its second, which also covers the bound's own rounding. The tests check it against MPFR.
template <int Width>
inline Phase<Width> fast_phase(const double* arguments) {
    using V = typename Lanes<Width>::Double;
    using I = typename Lanes<Width>::Int;
    namespace t = wave::sine_tables;
    Phase<Width> out;

    V x;
    std::memcpy(&x, arguments, sizeof x);
    const V ax = magnitude<V, I>(x);
    // NaN compares false, so a NaN is not inside.
    out.inside = (ax >= splat<V>(0x1p-26)) & (ax < splat<V>(0x1p36));

    // kd = k, a whole number; the shifted sum's low bits are k mod 256 (its
    // shift, 1.5 * 2^52, is a multiple of 256).
    const V shift = splat<V>(0x1.8p52);
    const V shifted = mul_add(x, splat<V>(t::inverse_step), shift);
    const V kd = shifted - shift;
    const I j = bits_of<I>(shifted) & splat_int<I>(255);

    // r = rh + rl
    const V s = exact_difference(x, kd, splat<V>(t::step_c1));
    V p2, e2, h, he;
    two_prod(kd, splat<V>(t::step_c2), p2, e2);
    two_sum(s, -p2, h, he);
    V rh, rl;
    fast_two_sum(h, mul_add(-kd, splat<V>(t::step_c3), he - e2), rh, rl);

    V sh, sl, ch, cl;
    load_steps<Width>(j, sh, sl, ch, cl);

    // y = r^2
    V yh, ye;
    two_prod(rh, rh, yh, ye);
    const V yl = mul_add(rh + rh, rl, ye);
    // w = C r
    V wh, we;
    two_prod(ch, rh, wh, we);
    const V wl = mul_add(ch, rl, mul_add(cl, rh, we));
    // v = S / 2 + w / 6
    V ph, pe, vh, vs;
    two_prod(wh, splat<V>(t::sixth_hi), ph, pe);
    two_sum(splat<V>(0.5) * sh, ph, vh, vs);
    const V vl = vs + (pe + mul_add(splat<V>(0.5), sl, mul_add(wh, splat<V>(t::sixth_lo), wl * splat<V>(t::sixth_hi))));
    // q = v y
    V qh, qe;
    two_prod(vh, yh, qh, qe);
    const V ql = mul_add(vh, yl, mul_add(vl, yh, qe));
    // The y^2 part.
    const V cos_tail =
        mul_add(yh, mul_add(yh, mul_add(yh, splat<V>(-1.0 / 3628800), splat<V>(1.0 / 40320)), splat<V>(-1.0 / 720)),
                splat<V>(1.0 / 24));
    const V sin_tail =
        mul_add(yh, mul_add(yh, mul_add(yh, splat<V>(-1.0 / 39916800), splat<V>(1.0 / 362880)), splat<V>(-1.0 / 5040)),
                splat<V>(1.0 / 120));
    const V tail = (yh * yh) * mul_add(sh, cos_tail, wh * sin_tail);

    // S + w - q + tail
    V a, ae, b, be;
    two_sum(sh, wh, a, ae);
    fast_two_sum(a, -qh, b, be);
    out.hi = b;
    out.lo = ((((ae + be) + sl) + wl) - ql) + tail;
    out.bound = mul_add(magnitude<V, I>(b), splat<V>(0x1p-70), splat<V>(0x1p-116));
    return out;
}

// Writes the sines of one vector of arguments `x` to values[0 .. here):
// the fast phase's where its rounding test decides, the accurate phase's
// for the rare others and those outside its range. Arguments below 2^-26
// in magnitude (zeros and subnormals among them) are their own sine:
// sin(x) lies strictly between x - x^3/6 and x, within x^2/6 < 2^-54.5 |x|,
// less than half a unit in the last place of x.
template <int Width>
inline void settle(const Phase<Width>& phase, typename Lanes<Width>::Double x, double* values, std::size_t here) {
    using V = typename Lanes<Width>::Double;
    using I = typename Lanes<Width>::Int;
    // Rounding test: when hi + (lo - bound) and hi + (lo + bound) round to
    // the same double, so does the sine, which lies between them. lo is
    // below 2^-40 |hi|, so the rounding of lo -+ bound moves each end by
    // less than 2^-92 |hi|, which the bound's margin covers.
    const V left = phase.hi + (phase.lo - phase.bound);
    const V right = phase.hi + (phase.lo + phase.bound);
    const I decided = (left == right) & phase.inside;
    if (here == Width && all_lanes(decided)) {
        std::memcpy(values, &left, sizeof left);
        return;
    }
    const I tiny = magnitude<V, I>(x) < splat<V>(0x1p-26);
    for (std::size_t lane = 0; lane < here; ++lane) {
        const int l = static_cast<int>(lane);
        if (decided[l]) {
            values[lane] = left[l];
        } else if (tiny[l]) {
            values[lane] = x[l];
        } else {
            values[lane] = accurate_sine(x[l]);
        }
    }
}

// Sines of `count` arguments, a vector at a time; the last, short one
// filled up with harmless arguments.
template <int Width>
void sines_block(const double* arguments, double* values, std::size_t count) {
    using V = typename Lanes<Width>::Double;
    std::size_t i = 0;
    for (; i + Width <= count; i += Width) {
        V x;
        std::memcpy(&x, arguments + i, sizeof x);
        settle<Width>(fast_phase<Width>(arguments + i), x, values + i, Width);
    }
    for (; i < count; i += Width) {
        const std::size_t here = count - i < Width ? count - i : Width;
        double padded[Width];
        for (std::size_t lane = 0; lane < Width; ++lane) padded[lane] = lane < here ? arguments[i + lane] : 1.0;
        V x;
        std::memcpy(&x, padded, sizeof x);
        settle<Width>(fast_phase<Width>(padded), x, values + i, here);
    }
}

}  // namespace
}  // namespace wave::sine_detail
