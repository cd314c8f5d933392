#pragma once

// The natural logarithm and exponential of the detector's serial chain (mean square -> level in dB
// -> gain computer -> envelope -> gain), written for latency: inline, no division, no branch on the
// data in the normal range (one well-predicted range check sends special and extreme arguments to
// an out-of-line path), table look-ups beside a short polynomial. Both keep about 64 bits of the
// result before its final rounding, so nearly every result is the correctly rounded one and none
// is more than one ulp off (tests/math/DetectorMathAccuracyTest.cpp checks both against MPFR).
// The tables (DetectorMathTables.cpp, 12 KiB for log and 34 KiB for exp) are read one entry per
// array a call; the detector's slowly moving arguments keep touching the same few lines.
//
// Only plain double arithmetic, in the order written: the same bits on every processor, provided
// that the compiler does not fuse multiplies and adds (the project builds with -ffp-contract=off
// wherever the target has a fused multiply-add). No errno is set.

#include "DetectorMathTables.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__GNUC__) || defined(__clang__)
    #define VEXA_DETECTOR_MATH_LIKELY(condition) __builtin_expect (!! (condition), 1)
    #define VEXA_DETECTOR_MATH_OUT_OF_LINE __attribute__ ((noinline, cold))
#elif defined(_MSC_VER)
    #define VEXA_DETECTOR_MATH_LIKELY(condition) (condition)
    #define VEXA_DETECTOR_MATH_OUT_OF_LINE __declspec (noinline)
#else
    #define VEXA_DETECTOR_MATH_LIKELY(condition) (condition)
    #define VEXA_DETECTOR_MATH_OUT_OF_LINE
#endif

namespace vexa
{
namespace detector_math
{
inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

inline double doubleFromBits (std::uint64_t u) noexcept
{
    double x;
    std::memcpy (&x, &u, sizeof x);
    return x;
}

/** log (x) for the bit pattern ix of a positive normal x, or of a subnormal x scaled up by 2^52
    with 52 taken off the exponent field (which may then wrap below zero: only differences of
    patterns are used).

    x = 2^k z with z in [0.7065, 1.4131). The top 9 bits of the pattern above kLogOffset pick the
    interval of z and its entries: 1/c to 11 bits and -log (1/c). w = z / c rounded is within 2^-9.7
    of 1, so r = w - 1 is exact (Sterbenz's lemma), |r| < 1.24 * 2^-10; the rounding error of w,
    wError = z / c - w (below 2^-53), is found exactly from zHi, z cut to 42 bits, whose product with
    the 11-bit 1/c is exact. z = 1 lies in the middle of its interval, where 1/c = 1: there w = z,
    r = z - 1 and wError = 0 exactly, and log (x) = r + (log1p (r) - r) with a relative error below
    2^-65 however small r is. Only the rounded product and r are on the path from the table to the
    polynomial; wError is computed beside it.
    log (x) = (k ln2Hi + logCHi) + r + [k ln2Lo + logCLo + wError (1 - r + r^2) + log1p (r) - r].
    The first bracket is exact (multiples of 2^-42 below 2^10); adding r is kept exact as a sum s
    plus its error (Fast2Sum: |k ln2Hi + logCHi| >= |r| unless it is 0; the table generator checks
    it). The tail is below 2^-19, so each of its roundings is below 2^-73, and so are wError's terms
    left out or rounded (wError r^2 on c2); away from the interval of 1 the result is at least 2^-11 and grows
    with the distance of z from 1 faster than the tail, so they stay below 2^-63 of it.

    Why the logarithm is monotonic: before the final rounding, s + tail differs from log (x) by less
    than 2^-70 for every x: the tables 2^-95, the polynomial 2^-74.6, wError's terms 2^-73.4, the
    roundings in the tail a few times 2^-73. That holds across interval
    boundaries too, as each interval's r is exact and the same function is approximated on both
    sides. Between neighbouring doubles log grows by more than 2^-54, so the unrounded values grow
    strictly from each double to the next, and rounding to nearest keeps that order. */
inline double logFromBits (std::uint64_t ix) noexcept
{
    const std::uint64_t fromOffset = ix - kLogOffset;
    const std::int64_t k = static_cast<std::int64_t> (fromOffset) >> 52;
    const auto index = static_cast<std::size_t> (fromOffset >> (52 - kLogTableBits)) & (kLogTableSize - 1);
    const std::uint64_t zBits = ix - (fromOffset & (std::uint64_t (0xfff) << 52));
    const double z = doubleFromBits (zBits);
    const double zHi = doubleFromBits (zBits & ~((std::uint64_t (1) << kLogCutBits) - 1));
    const double invC = kLogInvC[index];

    const double w = z * invC;
    const double r = w - 1.0;
    const double wError = (zHi * invC - w) + (z - zHi) * invC;
    const double kd = static_cast<double> (k);
    const double hi = kd * kLn2Hi + kLogCHi[index];
    const double s = hi + r;
    const double sError = (hi - s) + r;

    // log1p (r + wError) = log1p (r) + wError (1 - r + r^2 - ...): q (r) = log1p (r) - r is
    // r^2 (c2 + c3 r) + r^4 (c4 + c5 r + c6 r^2); wError r^2 rides on c2, wError (1 - r) on the tail.
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double a = (kLogPoly[0] + wError) + kLogPoly[1] * r;
    const double b = (kLogPoly[2] + kLogPoly[3] * r) + kLogPoly[4] * r2;
    const double lo = ((kd * kLn2Lo + kLogCLo[index]) + wError) + (sError - wError * r);
    return s + ((lo + r2 * a) + r4 * b);
}

/** exp (x) = hi + lo for |x| < 701, hi exact, |lo| < 2^-9.9 hi.

    x = j / 512 + r with j = round (512 x) (rounding by adding 1.5 * 2^43) and r = x - j / 512
    exact, |r| <= 2^-10. exp (j / 512) = T = exp (i) exp (f / 512) with i = floor (j / 512) and
    f = j mod 512, from two tables whose 26-bit high parts multiply exactly: T = P + PLo with
    P = hi1 hi2 and PLo = hi1 lo2 + lo1 exp (f / 512) (relative error 2^-78).
    exp (x) = T (1 + r + q (r)) = P + [PLo + T r + T q (r)], q (r) ~ expm1 (r) - r, with T in the
    bracket (hi1 + lo1) exp (f / 512) rounded (relative error below 2^-52.4, so that term contributes
    below 2^-62.4 of the result); the roundings of T r and of the two sums are below 2^-64 of the
    result each. Only r, the polynomial, one product and two sums are on the path from x to the
    result: the look-ups and the products of table values run beside the polynomial. (A third,
    finer table would allow a cubic and a few more correct roundings, but its products and
    look-ups cost more time than the shorter polynomial saves.) */
struct ExpParts
{
    double hi;
    double lo;
};

inline ExpParts expParts (double x) noexcept
{
    // Adding 1.5 * 2^43 rounds to a multiple of 2^-9; the extra -kExpIntMin makes the bits above the
    // lowest 9 count from the first entry of the integer table: they are read straight from the low
    // 32 bits of the sum (which stay below 2^20) by one shift, with no subtraction.
    constexpr double shift = 0x1.8p43 - kExpIntMin;
    const double shifted = x + shift;
    const double r = x - (shifted - shift);
    const std::uint64_t bits = bitsOf (shifted);
    const auto whole = static_cast<std::size_t> (static_cast<std::uint32_t> (bits) >> kExpFracBits);
    const auto fraction = static_cast<std::size_t> (bits) & ((1 << kExpFracBits) - 1);

    const double wholeHi = kExpIntHi[whole];
    const double wholeLo = kExpIntLo[whole];
    const double fractionValue = kExpFracValue[fraction];
    const double p = wholeHi * kExpFracHi[fraction];
    const double pLo = wholeHi * kExpFracLo[fraction] + wholeLo * fractionValue;
    const double t = (wholeHi + wholeLo) * fractionValue;

    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double q = r2 * (kExpPoly[0] + kExpPoly[1] * r) + r4 * (kExpPoly[2] + kExpPoly[3] * r);
    return { p, (pLo + t * r) + t * q };
}

/** Zero, negative, subnormal, infinite and NaN arguments: what the C library gives. */
VEXA_DETECTOR_MATH_OUT_OF_LINE inline double logOutsideNormalRange (double x) noexcept
{
    const std::uint64_t ix = bitsOf (x);
    if ((ix << 1) == 0)
        return -std::numeric_limits<double>::infinity();
    if (ix == bitsOf (std::numeric_limits<double>::infinity()))
        return x;
    if ((ix >> 63) != 0 || (ix >> 52) == 0x7ff)
        return std::numeric_limits<double>::quiet_NaN();
    // Subnormal: scale up by 2^52 (exact) and take 52 off the exponent field.
    return logFromBits (bitsOf (x * 0x1p52) - (std::uint64_t (52) << 52));
}

/** |x| >= 700 and NaN: overflow, underflow to subnormals or zero, infinities. The fast path's
    parts at x - 40 or x + 64 (exact shifts) times exp (40) or exp (-64) in double-double, scaled. */
VEXA_DETECTOR_MATH_OUT_OF_LINE inline double expOutsideFastRange (double x) noexcept
{
    if (std::isnan (x))
        return x + x;
    if (x > 709.79)
        return std::numeric_limits<double>::infinity();  // also +inf
    if (x < -746.0)
        return 0.0;  // also -inf

    const bool up = x > 0.0;
    const ExpParts parts = expParts (up ? x - 40.0 : x + 64.0);
    const double cHi = up ? kExpUpHi : kExpDownHi;
    const double cLo = up ? kExpUpLo : kExpDownLo;

    // Exact product parts.hi * cHi = productHi + productLo (Veltkamp splitting, Dekker's product).
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double pa = parts.hi * splitter;
    const double aHi = pa - (pa - parts.hi);
    const double aLo = parts.hi - aHi;
    const double pc = cHi * splitter;
    const double cHiHi = pc - (pc - cHi);
    const double cHiLo = cHi - cHiHi;
    const double productHi = parts.hi * cHi;
    const double productLo = ((aHi * cHiHi - productHi) + aHi * cHiLo + aLo * cHiHi) + aLo * cHiLo;
    const double rest = productLo + (parts.hi * cLo + parts.lo * cHi);
    // v = vHi + vLo, vHi the sum rounded: parts.lo is up to 2^-9.9 of parts.hi, so only the sum
    // tells on which side of a scale's bound the result lies.
    const double vHi = productHi + rest;
    const double vLo = (productHi - vHi) + rest;

    if (up)
        return vHi * 0x1p64;  // exp (x) 2^-64 is normal; scaling may overflow to inf

    // v = exp (x) 2^128. Results from DBL_MIN up: v rounded to 53 bits, scaled exactly.
    if (vHi >= 0x1p-894)
        return vHi * 0x1p-128;
    // Subnormal results: round v to a multiple of 2^-946 (the subnormal ulp scaled by 2^128) by adding
    // 2^-894 (whose ulp that is), keeping the sum exact as a pair before the one rounding.
    constexpr double bias = 0x1p-894;
    const double biased = bias + vHi;
    const double biasError = (bias - biased) + vHi;
    const double rounded = biased + (biasError + vLo);
    return (rounded - bias) * 0x1p-128;
}
} // namespace detector_math

/** The natural logarithm, within 1 ulp and nearly always correctly rounded; the C library's special
    values (log (0) = -inf, log (x < 0) = NaN, log (inf) = inf, log (1) = +0). Monotonic. */
inline double naturalLog (double x) noexcept
{
    const std::uint64_t ix = detector_math::bitsOf (x);
    // Positive normal numbers: one unsigned compare.
    if (VEXA_DETECTOR_MATH_LIKELY (ix - 0x0010000000000000ull < 0x7fe0000000000000ull))
        return detector_math::logFromBits (ix);
    return detector_math::logOutsideNormalRange (x);
}

/** The exponential, within 1 ulp and nearly always correctly rounded; the C library's special values
    (exp (-inf) = +0, exp (inf) = inf, overflow to inf, underflow to subnormals and +0, exp (0) = 1). */
inline double naturalExp (double x) noexcept
{
    // |x| < 700: one unsigned compare of the magnitude's bits (NaN is outside).
    if (VEXA_DETECTOR_MATH_LIKELY ((detector_math::bitsOf (x) & 0x7fffffffffffffffull) < 0x4085e00000000000ull))
    {
        const detector_math::ExpParts parts = detector_math::expParts (x);
        return parts.hi + parts.lo;
    }
    return detector_math::expOutsideFastRange (x);
}
} // namespace vexa
