// The detector's natural logarithm and exponential (source/DetectorMath.h) against MPFR: every
// result within one ulp of the exact value and at least 99.9% of them correctly rounded, over the
// detector's ranges and the edges of the double format; the C library's special values; the
// logarithm's order over neighbouring doubles; the same bits as pinned.
//
// VEXA_MATH_SAMPLES sets the number of inputs per function (default 10^8; the emulated and
// sanitizer builds use fewer). The work is split over two threads. Each accuracy test prints its
// error histogram.

#include "DetectorMath.h"
#include "EngineRecords.h"
#include "DetectorMathTestInputs.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
using vexa::detector_math::bitsOf;
using vexa::detector_math::doubleFromBits;
using vexa::detector_math_test::SplitMix64;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::uint64_t samplesPerFunction()
{
    if (const char* text = std::getenv ("VEXA_MATH_SAMPLES"))
    {
        const double value = std::strtod (text, nullptr);
        if (value >= 1.0)
            return static_cast<std::uint64_t> (value);
    }
    return 100000000;
}

enum class Function { log, exp };

/** What one function's results came to: correctly rounded or off by how much. */
struct Tally
{
    std::uint64_t total = 0;
    std::uint64_t correctlyRounded = 0;
    std::uint64_t upTo0501 = 0, upTo051 = 0, upTo06 = 0, upTo1 = 0, overOne = 0;
    double maxUlps = 0.0;
    double worstInput = 0.0;

    void add (const Tally& other)
    {
        total += other.total;
        correctlyRounded += other.correctlyRounded;
        upTo0501 += other.upTo0501;
        upTo051 += other.upTo051;
        upTo06 += other.upTo06;
        upTo1 += other.upTo1;
        overOne += other.overOne;
        if (other.maxUlps > maxUlps)
        {
            maxUlps = other.maxUlps;
            worstInput = other.worstInput;
        }
    }

    double correctShare() const { return total == 0 ? 0.0 : double (correctlyRounded) / double (total); }
};

/** MPFR at 128 bits: the exact value, its rounding to a double, and the error of a result in ulps
    of the exact value (the ulp of its binade, 2^-1074 below the normal range). */
class Reference
{
public:
    Reference()
    {
        mpfr_init2 (argument, 53);
        mpfr_init2 (exact, 128);
        mpfr_init2 (difference, 256);
    }
    ~Reference()
    {
        mpfr_clear (argument);
        mpfr_clear (exact);
        mpfr_clear (difference);
    }
    Reference (const Reference&) = delete;
    Reference& operator= (const Reference&) = delete;

    void check (Function function, double x, Tally& tally)
    {
        const double ours = function == Function::log ? vexa::naturalLog (x) : vexa::naturalExp (x);
        mpfr_set_d (argument, x, MPFR_RNDN);
        if (function == Function::log)
            mpfr_log (exact, argument, MPFR_RNDN);
        else
            mpfr_exp (exact, argument, MPFR_RNDN);
        const double correct = mpfr_get_d (exact, MPFR_RNDN);

        ++tally.total;
        const bool same = bitsOf (ours) == bitsOf (correct) || (std::isnan (ours) && std::isnan (correct));
        if (same)
            ++tally.correctlyRounded;

        double ulps;
        if (! mpfr_number_p (exact) || std::isinf (correct))
            ulps = same ? 0.0 : kInf;  // -inf, +inf and overflow: only the same value will do
        else if (! std::isfinite (ours))
            ulps = kInf;
        else
        {
            const long binade = mpfr_zero_p (exact) ? -1074 : std::max (mpfr_get_exp (exact) - 53L, -1074L);
            mpfr_sub_d (difference, exact, ours, MPFR_RNDN);
            mpfr_mul_2si (difference, difference, -binade, MPFR_RNDN);
            ulps = std::fabs (mpfr_get_d (difference, MPFR_RNDN));
        }

        if (! same)
        {
            if (ulps <= 0.501) ++tally.upTo0501;
            else if (ulps <= 0.51) ++tally.upTo051;
            else if (ulps <= 0.6) ++tally.upTo06;
            else if (ulps <= 1.0) ++tally.upTo1;
            else ++tally.overOne;
        }
        if (ulps > tally.maxUlps)
        {
            tally.maxUlps = ulps;
            tally.worstInput = x;
        }
    }

private:
    mpfr_t argument, exact, difference;
};

double uniform (SplitMix64& random, double lo, double hi) { return lo + (hi - lo) * random.unit(); }

/** x moved by offset ulps (as a bit pattern). */
double ulpsAway (double x, std::int64_t offset)
{
    return doubleFromBits (static_cast<std::uint64_t> (static_cast<std::int64_t> (bitsOf (x)) + offset));
}

std::int64_t smallOffset (SplitMix64& random, std::int64_t reach)
{
    return static_cast<std::int64_t> (random.between (0, 2 * std::uint64_t (reach))) - reach;
}

/** The n-th input for the logarithm: mostly the detector's range, then the edges. */
double logInput (SplitMix64& random, std::uint64_t n)
{
    using namespace vexa::detector_math;
    switch (n % 20)
    {
        case 12: case 13:  // 1 +- 2^-e: where log is tiny and must stay accurate relative to itself
        {
            const double step = std::ldexp (random.unit(), -static_cast<int> (random.between (1, 60)));
            return (random.next() & 1) != 0 ? 1.0 + step : 1.0 - step * 0.5;
        }
        case 14:  // subnormals
            return doubleFromBits (random.between (1, 0x000fffffffffffffull));
        case 15:  // any positive normal number
            return doubleFromBits (random.between (0x0010000000000000ull, 0x7fefffffffffffffull));
        case 16:  // powers of two and their neighbours
            return ulpsAway (std::ldexp (1.0, static_cast<int> (random.between (0, 2045)) - 1021), smallOffset (random, 64));
        case 17:  // boundaries of the table's intervals, in the detector's binades or anywhere
        {
            const std::int64_t exponent = (random.next() & 1) != 0 ? static_cast<std::int64_t> (random.between (0, 125)) - 103
                                                                   : static_cast<std::int64_t> (random.between (0, 2000)) - 1000;
            const std::uint64_t boundary = kLogOffset + (random.between (0, kLogTableSize - 1) << (52 - kLogTableBits))
                                           + (static_cast<std::uint64_t> (exponent) << 52);
            return doubleFromBits (boundary + static_cast<std::uint64_t> (smallOffset (random, 64)));
        }
        case 18:  // around DBL_MIN, DBL_MAX and the smallest subnormals
        {
            const std::uint64_t away = random.between (0, (1u << 20) - 1);
            switch (random.next() % 3)
            {
                case 0: return doubleFromBits (bitsOf (DBL_MIN) + away - (1u << 19));
                case 1: return doubleFromBits (bitsOf (DBL_MAX) - away);
                default: return doubleFromBits (1 + away);
            }
        }
        case 19:  // the interval of 1 and its neighbours
            return uniform (random, 1.0 - 0x1p-7, 1.0 + 0x1p-6);
        default:  // the detector's range, log-uniform
            return doubleFromBits (random.between (bitsOf (1e-30), bitsOf (1e6)));
    }
}

/** The n-th input for the exponential: mostly the detector's range, then the edges. */
double expInput (SplitMix64& random, std::uint64_t n)
{
    constexpr double overflowBound = 0x1.62e42fefa39efp+9;   // largest x with a finite exp (x)
    constexpr double normalBound = -0x1.6232bdd7abcd2p+9;    // exp (x) = DBL_MIN near here
    constexpr double zeroBound = -0x1.74910d52d3051p+9;      // exp (x) rounds to 0 below here
    switch (n % 20)
    {
        case 7: case 8: case 9: case 10: case 11: case 12:
            return uniform (random, -746.0, 710.0);
        case 13:  // near 0
        {
            const double step = std::ldexp (random.unit(), -static_cast<int> (random.between (1, 80)));
            return (random.next() & 1) != 0 ? step : -step;
        }
        case 14:  // overflow threshold
            return ulpsAway (overflowBound, smallOffset (random, 1 << 24));
        case 15:  // where results leave the normal range, and where they round to zero
            return ulpsAway ((random.next() & 1) != 0 ? normalBound : zeroBound, smallOffset (random, 1 << 24));
        case 16:  // subnormal results
            return uniform (random, zeroBound, normalBound);
        case 17:  // the bounds of the fast path
            return ulpsAway ((random.next() & 1) != 0 ? 700.0 : -700.0, smallOffset (random, 1 << 24));
        case 18:  // where the rounding to a multiple of 2^-9 switches, and the multiples themselves
        {
            const double j = static_cast<double> (static_cast<std::int64_t> (random.between (0, 2 * 363000)) - 363000);
            const double point = (random.next() & 1) != 0 ? (j + 0.5) / 512.0 : j / 512.0;
            return ulpsAway (point, smallOffset (random, 64));
        }
        case 19:
            return uniform (random, -2.0, 2.0);
        default:  // the detector's gains: -120 .. +20 dB of envelope in nepers
            return uniform (random, -120.0, 20.0);
    }
}

Tally runOnTwoThreads (Function function, std::uint64_t samples)
{
    constexpr int threads = 2;
    std::vector<Tally> tallies (threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back ([&, t] {
            Reference reference;
            SplitMix64 random { (function == Function::log ? 0x10c0ull : 0xe4f0ull) * 1000 + std::uint64_t (t) };
            for (std::uint64_t n = std::uint64_t (t); n < samples; n += threads)
            {
                const double x = function == Function::log ? logInput (random, n) : expInput (random, n);
                reference.check (function, x, tallies[size_t (t)]);
            }
            mpfr_free_cache();
        });
    }
    for (auto& w : workers)
        w.join();
    Tally total;
    for (const auto& t : tallies)
        total.add (t);
    return total;
}

void print (const char* name, const Tally& t)
{
    std::printf ("%s: %llu inputs, correctly rounded %.5f%% (%llu), max error %.5f ulp at x = %a\n"
                 "  not correctly rounded, error in ulps: (0.5, 0.501] %llu, (0.501, 0.51] %llu, "
                 "(0.51, 0.6] %llu, (0.6, 1] %llu, over 1: %llu\n",
                 name, (unsigned long long) t.total, 100.0 * t.correctShare(), (unsigned long long) t.correctlyRounded,
                 t.maxUlps, t.worstInput, (unsigned long long) t.upTo0501, (unsigned long long) t.upTo051,
                 (unsigned long long) t.upTo06, (unsigned long long) t.upTo1, (unsigned long long) t.overOne);
    std::fflush (stdout);
}

void expectAccurate (const Tally& t)
{
    EXPECT_EQ (t.overOne, 0u) << "worst input " << std::hexfloat << t.worstInput;
    EXPECT_LE (t.maxUlps, 1.0);
    EXPECT_GE (t.correctShare(), 0.999);
}

TEST (DetectorMath, LogIsWithinOneUlpAndNearlyAlwaysCorrectlyRounded)
{
    const Tally t = runOnTwoThreads (Function::log, samplesPerFunction());
    print ("naturalLog", t);
    expectAccurate (t);
}

TEST (DetectorMath, ExpIsWithinOneUlpAndNearlyAlwaysCorrectlyRounded)
{
    const Tally t = runOnTwoThreads (Function::exp, samplesPerFunction());
    print ("naturalExp", t);
    expectAccurate (t);
}

/** The C library's results for what is not an ordinary number, or leaves the normal range. */
TEST (DetectorMath, SpecialValuesAreTheCLibrarys)
{
    const double smallestSubnormal = std::numeric_limits<double>::denorm_min();
    const double logInputs[] = { 0.0, -0.0, -1.0, -smallestSubnormal, -DBL_MAX, -kInf, kInf, kNaN, -kNaN, 1.0,
                                 smallestSubnormal, 2 * smallestSubnormal, 0x1.8p-1060, DBL_MIN / 3, DBL_MIN, DBL_MAX };
    const auto expectTheCLibrarys = [] (const char* name, double (*ours) (double), double (*theirs) (double), double x)
    {
        const double expected = theirs (x);
        const double result = ours (x);
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (result)) << name << " " << std::hexfloat << x;
        else
            EXPECT_EQ (bitsOf (result), bitsOf (expected)) << name << " " << std::hexfloat << x << " = " << result << " not " << expected;
    };

    for (const double x : logInputs)
        expectTheCLibrarys ("log", vexa::naturalLog, [] (double v) { return std::log (v); }, x);

    const double expInputs[] = { 0.0, -0.0, kInf, -kInf, kNaN, -kNaN, 709.79, 710.0, 1e6, DBL_MAX,
                                 0x1.62e42fefa39f0p+9, -745.14, -746.0, -1e6, -DBL_MAX,
                                 -745.13, -744.44, -740.0, -720.5, -709.0, -708.4,
                                 smallestSubnormal, -smallestSubnormal, 1e-300, -1e-300 };
    for (const double x : expInputs)
        expectTheCLibrarys ("exp", vexa::naturalExp, [] (double v) { return std::exp (v); }, x);
}

/** naturalLog never decreases from one double to the next, nor does the detector's level
    ln (max (ms, 1e-30)) * 10 / ln 10, over [1e-30, 1e6]: every double in random windows of 10^5
    neighbours, and the neighbourhood of every boundary between table intervals in the binades of
    that range (DetectorMath.h argues why no other double can break the order). */
TEST (DetectorMath, LogAndLevelAreMonotonicOverNeighbouringDoubles)
{
    const auto level = RmsDetector::levelDbOf;
    const std::uint64_t low = bitsOf (1e-30), high = bitsOf (1e6);
    std::uint64_t checked = 0, failures = 0;
    auto checkRun = [&] (std::uint64_t first, std::uint64_t count) {
        first = std::max (first, low);
        double previousLog = vexa::naturalLog (doubleFromBits (first));
        double previousLevel = level (doubleFromBits (first));
        for (std::uint64_t b = first + 1; b < first + count && b <= high; ++b)
        {
            const double x = doubleFromBits (b);
            const double l = vexa::naturalLog (x);
            const double lv = level (x);
            if (l < previousLog || lv < previousLevel)
            {
                if (++failures <= 5)
                    ADD_FAILURE() << "order broken at " << std::hexfloat << x;
            }
            previousLog = l;
            previousLevel = lv;
            ++checked;
        }
    };

    // Windows: 1000 of them with the default sample count, fewer when it is lowered.
    const std::uint64_t windows = std::max<std::uint64_t> (20, samplesPerFunction() / 100000);
    SplitMix64 random { 77 };
    for (std::uint64_t w = 0; w < windows; ++w)
        checkRun (random.between (low, high - 100000), 100000);

    // Interval boundaries (and the clamp at 1e-30) in every binade of [1e-30, 1e6].
    using namespace vexa::detector_math;
    const std::uint64_t reach = windows >= 1000 ? 1000 : 50;
    for (std::int64_t exponent = -101; exponent <= 21; ++exponent)
        for (std::uint64_t i = 0; i < std::uint64_t (kLogTableSize); ++i)
            checkRun (kLogOffset + (i << (52 - kLogTableBits)) + (static_cast<std::uint64_t> (exponent) << 52) - reach, 2 * reach);
    checkRun (low - reach, 2 * reach);

    std::printf ("monotonicity: %llu neighbouring pairs checked\n", (unsigned long long) checked);
    EXPECT_EQ (failures, 0u);
}

/** The same bits as every other build: a hash of 10^6 results of each function, pinned (the
    program DetectorMathHash.cpp prints the same hash for any count, to compare builds). */
TEST (DetectorMath, ResultsAreThePinnedBits)
{
    char text[32];
    std::snprintf (text, sizeof text, "%016llx", (unsigned long long) vexa::detector_math_test::hashOfResults (1000000));
    EXPECT_EQ (std::string (text), "707030065adc920b");
}
} // namespace
