// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/sine.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/sine_detail.h"
#include "engine/sine_tables.h"

namespace wave {
namespace sine_detail {
namespace {

// The accurate phase works on unsigned fixed-point numbers of `limbs` 64-bit
// words, least significant first: the top word is the integer part, the
// others hold F = 64 (limbs - 1) bits after the point. Every operation
// truncates, so each leaves an error below one unit of the last place
// (2^-F, an "ulp" below).
using Limb = std::uint64_t;

// Up to 35 words (the widest step's reduction), kept in place: the accurate
// phase allocates nothing.
class Fixed {
public:
    static constexpr std::size_t capacity = 36;
    Fixed() = default;
    Fixed(std::size_t size, Limb value) : size_(size) {
        for (std::size_t i = 0; i < size; ++i) limbs_[i] = value;
    }
    Fixed(const Limb* first, const Limb* last) : size_(static_cast<std::size_t>(last - first)) {
        for (std::size_t i = 0; i < size_; ++i) limbs_[i] = first[i];
    }
    std::size_t size() const { return size_; }
    Limb& operator[](std::size_t i) { return limbs_[i]; }
    Limb operator[](std::size_t i) const { return limbs_[i]; }
    Limb& back() { return limbs_[size_ - 1]; }
    const Limb* begin() const { return limbs_.data(); }
    const Limb* end() const { return limbs_.data() + size_; }
    void push_back(Limb value) { limbs_[size_++] = value; }
    friend bool operator==(const Fixed& a, const Fixed& b) {
        if (a.size_ != b.size_) return false;
        for (std::size_t i = 0; i < a.size_; ++i) {
            if (a.limbs_[i] != b.limbs_[i]) return false;
        }
        return true;
    }

private:
    // Only the first size_ words are ever read.
    std::array<Limb, capacity> limbs_;
    std::size_t size_ = 0;
};

// a * b + c + d = high 2^64 + low, which never overflows.
void multiply_add(Limb a, Limb b, Limb c, Limb d, Limb& high, Limb& low) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b + c + d;
    high = static_cast<Limb>(p >> 64);
    low = static_cast<Limb>(p);
#else
    const Limb a0 = a & 0xffffffff, a1 = a >> 32, b0 = b & 0xffffffff, b1 = b >> 32;
    const Limb p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const Limb middle = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
    low = (middle << 32) | (p00 & 0xffffffff);
    high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    low += c;
    high += low < c ? 1 : 0;
    low += d;
    high += low < d ? 1 : 0;
#endif
}

Fixed add(const Fixed& a, const Fixed& b) {
    Fixed sum(a.size(), 0);
    Limb carry = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Limb s = a[i] + carry;
        const Limb c1 = s < carry ? 1 : 0;
        sum[i] = s + b[i];
        carry = c1 + (sum[i] < b[i] ? 1 : 0);
    }
    return sum;
}

// a - b for a >= b.
Fixed subtract(const Fixed& a, const Fixed& b) {
    Fixed difference(a.size(), 0);
    Limb borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference[i] = a[i] - b[i] - borrow;
        borrow = (a[i] < b[i] || (a[i] == b[i] && borrow)) ? 1 : 0;
    }
    return difference;
}

bool less(const Fixed& a, const Fixed& b) {
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

bool is_zero(const Fixed& a) {
    for (Limb limb : a) {
        if (limb != 0) return false;
    }
    return true;
}

// a * b, truncated to the same format.
Fixed multiply(const Fixed& a, const Fixed& b) {
    const std::size_t n = a.size();
    std::array<Limb, 2 * Fixed::capacity> product;
    for (std::size_t i = 0; i < 2 * n; ++i) product[i] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Limb carry = 0;
        for (std::size_t k = 0; k < n; ++k) multiply_add(a[i], b[k], product[i + k], carry, carry, product[i + k]);
        product[i + n] = carry;
    }
    // The product has 2F bits after the point: drop the lowest F.
    return Fixed(product.data() + n - 1, product.data() + 2 * n - 1);
}

// a / d for d < 2^32, truncated; taken 32 bits at a time.
Fixed divide(const Fixed& a, Limb d) {
    Fixed quotient(a.size(), 0);
    Limb rest = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        const Limb upper = (rest << 32) | (a[i] >> 32);
        rest = upper % d;
        const Limb lower = (rest << 32) | (a[i] & 0xffffffff);
        rest = lower % d;
        quotient[i] = ((upper / d) << 32) | (lower / d);
    }
    return quotient;
}

// 64 bits of the table `words` (bit 1 is the first after the point), from
// bit `first` on; bits before bit 1 are 0, as are those past the table's
// end (which the callers never reach).
Limb bits_from(const std::array<Limb, 64>& words, long first) {
    if (first < 1) {
        const long drop = 1 - first;
        return drop >= 64 ? 0 : bits_from(words, 1) >> drop;
    }
    const std::size_t word = static_cast<std::size_t>(first - 1) / 64;
    const unsigned offset = static_cast<unsigned>(first - 1) % 64;
    const Limb high = word < words.size() ? words[word] : 0;
    const Limb low = word + 1 < words.size() ? words[word + 1] : 0;
    return offset == 0 ? high : (high << offset) | (low >> (64 - offset));
}

// The number made of table bits first .. last (last the least
// significant), in `limbs` words.
Fixed table_bits(const std::array<Limb, 64>& words, long first, long last, std::size_t limbs) {
    Fixed out(limbs, 0);
    for (std::size_t i = 0; i < limbs; ++i) {
        const long top = last - 64 * static_cast<long>(i) - 63;  // this word's first bit
        if (last - 64 * static_cast<long>(i) < first) break;
        Limb word = bits_from(words, top);
        const long below_first = first - top;  // bits of this word before `first`
        if (below_first > 0) word &= below_first >= 64 ? 0 : (~Limb{0} >> below_first);
        out[i] = word;
    }
    return out;
}

// The double nearest to a 2^-F, ties to even, for a > 0 well inside the
// range of normal doubles.
double to_double(const Fixed& a) {
    std::size_t top = a.size();
    while (top > 0 && a[top - 1] == 0) --top;
    if (top == 0) return 0.0;
    const int high_bit = 63 - std::countl_zero(a[top - 1]) + 64 * static_cast<int>(top - 1);
    auto bit = [&](int position) -> Limb {
        return position < 0 ? 0 : (a[static_cast<std::size_t>(position) / 64] >> (position % 64)) & 1;
    };
    Limb mantissa = 0;
    for (int p = high_bit; p > high_bit - 53; --p) mantissa = (mantissa << 1) | bit(p);
    const int round_position = high_bit - 53;
    bool sticky = false;
    for (int p = round_position - 1; p >= 0 && !sticky; --p) sticky = bit(p) != 0;
    if (bit(round_position) && (sticky || (mantissa & 1))) ++mantissa;  // 2^53 is still exact
    const int fraction_bits = 64 * static_cast<int>(a.size() - 1);
    return std::ldexp(static_cast<double>(mantissa), high_bit - 52 - fraction_bits);
}

// sin(|x|) to within 2^8 ulp, F = 64 (limbs - 1), as its magnitude and
// whether it is negative.
//
// Reduction: |x| = m 2^e with m < 2^53 a whole number. With G = F + 64,
// the bits of 2 / pi from e - 1 to e + G, times m, give |x| 2 / pi modulo 4
// with G bits after the point: the bits before e - 1 add multiples of 4, and
// those after e + G add less than m 2^-G < 2^(53 - G) = 2^-(F + 11). So
// |x| 2 / pi = 4 n + q + t with the quadrant q and |t| <= 1/2 known to
// within 2 ulp once t is cut to F bits, and sin|x| is +-sin u or +-cos u
// for u = t pi / 2, to within 6 ulp (pi / 4 cut to F bits, the product cut).
//
// Series: the Taylor series of the sine or cosine of u, with coefficients
// c(k) = 1 / k! cut to F bits (each within 2 ulp) up to the last that is
// not 0, so the terms left out sum to less than 2 ulp. u^2 is within 11 ulp
// and below 0.62; each Horner step adds the coefficient's error, the
// product's cut and at most 11 ulp from u^2 to 0.62 times the error so far,
// so the error stays below (2 + 1 + 11) / (1 - 0.62) < 37 ulp, and below
// 64 ulp after the product with u. 2^8 ulp is stated, with room to spare.
// The precisions Ziv's loop steps through, in words: 256, 512, 1024 and
// 2048 bits after the point. 2 / pi's 4096 bits reach the widest step's
// reduction of the largest double (971 + 2048 + 64 + 2 bits).
constexpr std::array<std::size_t, 4> precisions = {5, 9, 17, 33};

// c(k) = 1 / k! for k = 0, 1, ... as long as it is not 0, at `limbs` words.
const std::vector<Fixed>& inverse_factorials(std::size_t limbs) {
    static const std::array<std::vector<Fixed>, precisions.size()> tables = [] {
        std::array<std::vector<Fixed>, precisions.size()> built;
        for (std::size_t level = 0; level < precisions.size(); ++level) {
            Fixed c(precisions[level], 0);
            c.back() = 1;
            for (Limb k = 1; !is_zero(c); ++k) {
                built[level].push_back(c);
                c = divide(c, k);
            }
        }
        return built;
    }();
    for (std::size_t level = 0; level < precisions.size(); ++level) {
        if (precisions[level] == limbs) return tables[level];
    }
    throw std::logic_error("inverse_factorials: no such precision");
}

struct Approximation {
    Fixed magnitude;
    bool negative = false;
};

Approximation sine_to(double x, std::size_t limbs) {
    const int fraction_bits = 64 * static_cast<int>(limbs - 1);
    int exponent = 0;
    const double mantissa_part = std::frexp(std::fabs(x), &exponent);  // |x| = mantissa_part 2^exponent
    const auto m = static_cast<Limb>(std::ldexp(mantissa_part, 53));   // exact
    const long e = exponent - 53;                                      // |x| = m 2^e

    // y = (|x| 2 / pi) mod 4 with G = F + 64 bits after the point, in
    // limbs + 2 words (two bits of whole part, G after the point).
    const long g = fraction_bits + 64;
    const long first = std::max(1L, e - 1);
    const long last = e + g;
    const std::size_t wide = limbs + 2;
    const Fixed bits = table_bits(sine_tables::two_over_pi, first, last, wide);
    Fixed y(wide, 0);
    Limb carry = 0;
    for (std::size_t i = 0; i < wide; ++i) multiply_add(bits[i], m, 0, carry, carry, y[i]);
    // The whole part is y's bits g and up: only its lowest two matter.
    const std::size_t whole_word = static_cast<std::size_t>(g / 64);  // g is a multiple of 64
    unsigned quadrant = static_cast<unsigned>(y[whole_word] & 3);
    Fixed fraction(y.begin(), y.begin() + whole_word);
    fraction.push_back(0);
    bool t_negative = false;
    if (fraction[whole_word - 1] >> 63) {  // t >= 1/2: take t - 1
        Fixed one(fraction.size(), 0);
        one.back() = 1;
        fraction = subtract(one, fraction);
        t_negative = true;
        quadrant = (quadrant + 1) & 3;
    }
    // Cut t to F bits: drop the lowest word.
    Fixed t(fraction.begin() + 1, fraction.end());

    // u = 2 t (pi / 4)
    const Fixed pi_over_four = table_bits(sine_tables::pi_over_four, 1, fraction_bits, limbs);
    Fixed u = multiply(t, pi_over_four);
    u = add(u, u);

    const bool cosine = (quadrant & 1) != 0;
    const Fixed u2 = multiply(u, u);
    // Horner's scheme from the last term that counts: p = c(k) - u^2 p,
    // k falling by 2, down to c(1) for the sine (then times u) or c(0) for
    // the cosine. Each p lies in [0, 1], as c(k - 2) > u^2 c(k).
    const std::vector<Fixed>& c = inverse_factorials(limbs);
    std::size_t k = c.size() - 1;
    if ((k % 2 == 1) == cosine) --k;
    Fixed p = c[k];
    while (k >= 2) {
        k -= 2;
        p = subtract(c[k], multiply(u2, p));
    }
    Approximation out;
    out.magnitude = cosine ? p : multiply(u, p);
    out.negative = (quadrant >= 2) != (!cosine && t_negative);
    out.negative = out.negative != std::signbit(x);
    return out;
}

}  // namespace

// Ziv's strategy: approximate at 256 bits after the point, and take the
// double nearest to the approximation once both ends of its error interval
// (2^-248 wide on each side) round to it; otherwise try again with twice the
// bits, up to 2048. Why this is enough for every double:
//  - The loop cannot give a wrong result: each step's interval holds
//    sin(x), and a double is returned only when the whole interval rounds
//    to it.
//  - Some precision decides every argument: sin(x) is transcendental for
//    every double x != 0 (Lindemann-Weierstrass), so it is never a double
//    nor halfway between two.
//  - 256 bits already decide all but a vanishing few: |sin(x)| > 2^-70 for
//    every double with |x| >= 2^-26 (no double comes nearer a multiple of
//    pi than about 2^-62), so the interval is narrower than 2^-178 of the
//    sine, and an argument that 256 bits cannot decide needs its sine
//    within 2^-178 of its own size of a midpoint between two doubles: if
//    the sines' bits beyond the 53rd are spread evenly, the chance is below
//    2^-124 for one argument and below 2^-60 for all 2^64 doubles. The steps
//    up to 2048 bits are a safeguard; past them the approximation's own
//    rounding is returned.
double accurate_sine(double x) {
    if (std::isnan(x)) return x + x;
    if (std::isinf(x)) return x - x;  // NaN, raising the invalid flag
    if (std::fabs(x) < 0x1p-26) return x;
    Approximation last;
    for (std::size_t limbs : precisions) {
        last = sine_to(x, limbs);
        Fixed error(limbs, 0);
        error[0] = 256;  // 2^8 ulp
        if (less(last.magnitude, error) || last.magnitude == error) continue;
        const double low = to_double(subtract(last.magnitude, error));
        const double high = to_double(add(last.magnitude, error));
        if (low == high) return last.negative ? -low : low;
    }
    const double nearest = to_double(last.magnitude);
    return last.negative ? -nearest : nearest;
}

#if defined(WAVE_SINE_AVX2)
namespace {

bool has_avx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

}  // namespace
#endif

std::span<const Path> available_paths() {
    static const std::vector<Path> paths = [] {
        std::vector<Path> found{{"baseline", &sines_baseline, &fast_phase_of}};
#if defined(WAVE_SINE_AVX2)
        if (has_avx2()) found.push_back({"avx2", &sines_avx2, &fast_phase_avx2_of});
#endif
        return found;
    }();
    return paths;
}

}  // namespace sine_detail

void sines(std::span<const double> arguments, std::span<double> values) {
    if (arguments.size() != values.size()) throw std::invalid_argument("sines: spans of different sizes");
    static const sine_detail::Kernel best = sine_detail::available_paths().back().kernel;
    best(arguments.data(), values.data(), arguments.size());
}

double sine(double x) {
    double value = 0.0;
    sines(std::span<const double>(&x, 1), std::span<double>(&value, 1));
    return value;
}

}  // namespace wave
