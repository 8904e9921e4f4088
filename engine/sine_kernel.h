// SPDX-License-Identifier: GPL-3.0-or-later

// The sine's fast phase, written once over a vector of Width doubles and
// compiled once per instruction set (engine/sine_baseline.cpp,
// engine/sine_avx2.cpp). Everything here sits in an unnamed namespace, so
// that no function compiled for a wider instruction set can stand in for
// another translation unit's copy at link time; std::memcpy of a fixed size
// is a compiler built-in.
//
// Every operation is one IEEE operation, rounded to nearest, as written:
// the build turns contraction into fused multiply-adds off. The fused
// operations are explicit: exact products and differences, the same on
// every path, and mul_add, which rounds once where the processor has a
// fused multiply-add and twice where not. The paths' double-double
// approximations may therefore differ in their last bits, each within the
// same stated bound; the sines they return are the correctly rounded ones,
// the same bits on every path.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/sine_detail.h"
#include "engine/sine_tables.h"

#if defined(__AVX__)
#include <immintrin.h>
#elif defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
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

// a + b = s + e exactly where |a| >= |b| or a = 0 (Dekker); otherwise e is
// within 2^-53 |b| of the rest.
template <typename V>
inline void fast_two_sum(V a, V b, V& s, V& e) {
    s = a + b;
    e = b - (s - a);
}

#if defined(__FMA__) && defined(__AVX__)
inline __m256d as_m256(Lanes<4>::Double v) {
    return reinterpret_cast<__m256d>(v);
}
inline Lanes<4>::Double from_m256(__m256d v) {
    return reinterpret_cast<Lanes<4>::Double>(v);
}
#endif

// Whether vectors of V have fused multiply-adds: those of four lanes, in
// the translation unit built for AVX2 and FMA.
template <typename V>
inline constexpr bool fused =
#if defined(__FMA__) && defined(__AVX__)
    sizeof(V) == 32;
#else
    false;
#endif

// a * b + c and c - a * b: one fused operation where the processor has it,
// otherwise a rounded product and a rounded sum. Every bound below holds
// for the second, so it holds for the first.
template <typename V>
inline V mul_add(V a, V b, V c) {
#if defined(__FMA__) && defined(__AVX__)
    if constexpr (sizeof(V) == 32) return from_m256(_mm256_fmadd_pd(as_m256(a), as_m256(b), as_m256(c)));
#endif
    return a * b + c;
}

template <typename V>
inline V minus_product(V c, V a, V b) {
#if defined(__FMA__) && defined(__AVX__)
    if constexpr (sizeof(V) == 32) return from_m256(_mm256_fnmadd_pd(as_m256(a), as_m256(b), as_m256(c)));
#endif
    return c - a * b;
}

// A double as the exact sum of two halves of at most 26 significant bits
// each (Veltkamp's split), whose products with each other are exact.
template <typename V>
struct Halves {
    V hi, lo;
};

template <typename V>
inline Halves<V> halves(V a) {
    const V c = splat<V>(134217729.0) * a;  // 2^27 + 1
    const V hi = c - (c - a);
    return {hi, a - hi};
}

// The rounding error of p = a * b from the halves of a and b (Dekker).
template <typename V>
inline V product_error(Halves<V> a, Halves<V> b, V p) {
    return ((a.hi * b.hi - p) + a.hi * b.lo + a.lo * b.hi) + a.lo * b.lo;
}

// a * b = p + e exactly: with a fused multiply-add where the processor has
// one, otherwise by Dekker's product, b's halves given where b is a
// constant split ahead (scripts/sine_tables.py splits them as halves()
// would). No product here comes near overflow or underflow, so both give
// the exact error.
template <typename V>
inline void two_prod(V a, V b, Halves<V> b_halves, V& p, V& e) {
    p = a * b;
#if defined(__FMA__) && defined(__AVX__)
    if constexpr (sizeof(V) == 32) {
        e = from_m256(_mm256_fmsub_pd(as_m256(a), as_m256(b), as_m256(p)));
        return;
    }
#endif
    e = product_error(halves(a), b_halves, p);
}

template <typename V>
inline void two_prod(V a, V b, V& p, V& e) {
#if defined(__FMA__) && defined(__AVX__)
    if constexpr (sizeof(V) == 32) {
        two_prod(a, b, Halves<V>{}, p, e);
        return;
    }
#endif
    two_prod(a, b, halves(b), p, e);
}

// x - k c where the difference is a double: exact either way (with the
// product p + e, x - p is exact by Sterbenz's lemma, or as both are
// multiples of a small enough power of two, and so is the result).
template <typename V>
inline V exact_difference(V x, V k, V c, Halves<V> c_halves) {
    if constexpr (fused<V>) return minus_product(x, k, c);
    V p, e;
    two_prod(k, c, c_halves, p, e);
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
#if defined(__SSE2__) && defined(__GNUC__)
    if constexpr (sizeof(I) == 16) return _mm_movemask_pd(reinterpret_cast<__m128d>(mask)) == 0x3;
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
// argument is within the range the phase serves, |x| < 2^36. The other
// lanes' hi, lo and bound mean nothing.
//
// How it works. With h = pi / 2048, k an integer nearest to x / h (within
// 1/2 + 2^-6.7: 2048 / pi and the product are rounded, |k| < 2^45.4),
// r = x - k h (|r| <= 0.51 h < 2^-10.3), and S = sin(k h), C = cos(k h)
// from the table (k mod 4096 picks the row, so no quadrant needs a branch),
//     sin(x) = S cos(r) + C sin(r) = S + C r - T,
//     T = S (1 - cos(r)) + C (r - sin(r))
//       = y (S (1/2 - y/24 + y^2/720) + C r (1/6 - y/120)) + t,
// y = r^2 < 2^-20.6, where the series' tail |t| < 2^-74 |C r| + 2^-90 |S|.
// S + C r is carried in double-double, with C r's leading product exact;
// T (at most 2^-21.2 M, M = max(|S|, |C r|)) in double, and subtracted
// exactly. A table of 4096 steps keeps r, and so the series and the
// rounding errors of T, small enough that only C r needs an exact product.
//
// Error bound. Write u = 2^-53.
//  - Reduction: h = c1 + c2 + c3 + d with |d| < 2^-173. x - k c1 is a
//    double and is taken exactly: k c1 is a multiple of 2^-62, x one of
//    2^-63 where |x| >= 2^-11 (below, k = 0), and the difference is below
//    2^-10. k c2 (< 2^-18.5) is an exact product, its subtraction an exact
//    sum; the three rounded operations on the small rest (each term under
//    2^-71) and k d leave |r' - r| < 2^-104 |r| + 2^-121, r' = rh + rl,
//    also when the last sum is inexact because |h| < |rest| (its error is
//    then below 2^-123).
//  - Table: every entry is within 2^-106 of its value, relative to it.
//  - C r: ch rh is exact (ph + pe); ch rl + cl rh is rounded twice, cl rl
//    left out, the table's and r's errors added: under 2^-102 |C r| + 2^-121.
//  - S + C r and T are summed exactly (fast_two_sum: |S| > 1.9 |C r| where
//    S != 0, and |S + C r| > 2^18 |T|); the small parts of lo (each under
//    2.1u M) are rounded four times: under 2^-100 M.
//  - T: y = rh^2 rounded is within 3.01u of r^2 (rh within 1.01u of r);
//    the cosine's polynomial is within 1.01u of its value, the sine's
//    within 1.5u (1/6 rounded, and the sum); sh within u of S, ph within
//    3.01u of C r. Adding up the roundings (S's part: 3.01u on S / 2; C r's:
//    5.5u on C r / 6; the sum: u, the product with y: 4.01u, each on
//    |S| / 2 + |C r| / 6) gives |T' - T| < y u (4.01 |S| + 1.76 |C r|),
//    under 2^-71.3 M, and with the tail t under 2^-71.2 M.
// Where S != 0, |C r| <= 0.51 h < 0.51 |S| and |sin(x)| >= |S| (1 - y / 2)
// - 0.51 |S| > |S| / 2.04, so the error is below 2^-70.2 |sin(x)| +
// 2^-121; where S = 0 (k a multiple of 2048), sin(x) = +-sin(r) and the
// error is below 2^-72 |sin(x)| + 2^-121. |hi| is within 2^-48 of
// |sin(x)|, relative to it. So the bound
//     bound = 2^-69 |hi| + 2^-118
// holds with a factor of more than 2.2 to spare on its first part and 8 on
// its second, which also covers the bound's own rounding and that of the
// rounding test's ends. Below 2^-26 (k = 0, S = 0, C = 1, r = x) it holds
// as well, down to the subnormals, where the products that underflow are
// off by far less than 2^-118; the test then fails below about 2^-65, and
// settle() returns x itself. The tests check the bound against MPFR on
// every path.
template <int Width>
inline Phase<Width> fast_phase(const double* arguments) {
    using V = typename Lanes<Width>::Double;
    using I = typename Lanes<Width>::Int;
    namespace t = wave::sine_tables;
    constexpr std::int64_t rows = static_cast<std::int64_t>(t::steps.size());
    Phase<Width> out;

    V x;
    std::memcpy(&x, arguments, sizeof x);
    const V ax = magnitude<V, I>(x);
    // NaN compares false, so a NaN is not inside.
    out.inside = ax < splat<V>(0x1p36);

    // kd = k, a whole number; the shifted sum's low bits are k mod 4096 (its
    // shift, 1.5 * 2^52, is a multiple of 4096).
    const V shift = splat<V>(0x1.8p52);
    const V shifted = mul_add(x, splat<V>(t::inverse_step), shift);
    const V kd = shifted - shift;
    const I j = bits_of<I>(shifted) & splat_int<I>(rows - 1);

    // r = rh + rl: s = x - k c1, p2 + e2 = k c2.
    const Halves<V> c1{splat<V>(t::step_c1_hi), splat<V>(t::step_c1_lo)};
    const Halves<V> c2{splat<V>(t::step_c2_hi), splat<V>(t::step_c2_lo)};
    V s, p2, e2;
    if (!fused<V> && all_lanes(ax < splat<V>(0x1p16))) {
        // Then |k| < 2^26 is its own upper half (halves(kd) = {kd, 0}):
        // the same values as below, without the products by zero. Each
        // step of s is exact: k c1.hi and k c1.lo are exact products, and
        // x - k c1.hi is exact by Sterbenz's lemma where |k| >= 2, and where
        // |k| = 1 as x and c1.hi are multiples of 2^-63 less than 2^-10
        // apart. The common case of a generation, taken by a branch its
        // loop predicts.
        s = (x - kd * c1.hi) - kd * c1.lo;
        p2 = kd * splat<V>(t::step_c2);
        e2 = (kd * c2.hi - p2) + kd * c2.lo;
    } else {
        s = exact_difference(x, kd, splat<V>(t::step_c1), c1);
        two_prod(kd, splat<V>(t::step_c2), c2, p2, e2);
    }
    V h, he;
    two_sum(s, -p2, h, he);
    V rh, rl;
    fast_two_sum(h, minus_product(he - e2, kd, splat<V>(t::step_c3)), rh, rl);

    V sh, sl, ch, cl;
    load_steps<Width>(j, sh, sl, ch, cl);

    // C r = ph + pe + m
    V ph, pe;
    two_prod(rh, ch, ph, pe);
    const V m = mul_add(ch, rl, cl * rh);
    // T
    const V y = rh * rh;
    const V cosine_part = mul_add(y, mul_add(y, splat<V>(1.0 / 720), splat<V>(-1.0 / 24)), splat<V>(0.5));
    const V sine_part = mul_add(y, splat<V>(-1.0 / 120), splat<V>(1.0 / 6));
    const V tail = y * mul_add(sh, cosine_part, ph * sine_part);

    // S + C r - T
    V a, ae, b, be;
    fast_two_sum(sh, ph, a, ae);
    fast_two_sum(a, -tail, b, be);
    out.hi = b;
    out.lo = (ae + be) + ((sl + pe) + m);
    out.bound = mul_add(magnitude<V, I>(b), splat<V>(0x1p-69), splat<V>(0x1p-118));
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
    // below 2^-48 |hi|, so the rounding of lo -+ bound moves each end by
    // less than 2^-100 |hi|, which the bound's margin covers.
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
    // Two vectors at a time, so that the processor can interleave two
    // independent chains of operations.
    for (; i + 2 * Width <= count; i += 2 * Width) {
        V x0, x1;
        std::memcpy(&x0, arguments + i, sizeof x0);
        std::memcpy(&x1, arguments + i + Width, sizeof x1);
        const Phase<Width> phase0 = fast_phase<Width>(arguments + i);
        const Phase<Width> phase1 = fast_phase<Width>(arguments + i + Width);
        settle<Width>(phase0, x0, values + i, Width);
        settle<Width>(phase1, x1, values + i + Width, Width);
    }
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
