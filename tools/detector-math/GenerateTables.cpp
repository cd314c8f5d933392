// Writes source/DetectorMathTables.h and source/DetectorMathTables.cpp: the tables and polynomial
// coefficients of the detector's natural logarithm and exponential (source/DetectorMath.h),
// computed with MPFR and printed as hexadecimal floating-point literals.
//
//   g++ -std=c++17 -O2 tools/detector-math/GenerateTables.cpp -o /tmp/generate-tables -lmpfr -lgmp
//   /tmp/generate-tables source
//
// It also prints the error bounds of the polynomials over the arguments they are used for.

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr mpfr_prec_t kPrec = 320;

// The log table: 2^kLogBits intervals of z in [0.7065, 1.4131), evenly spaced in bit pattern, with
// z = 1 in the middle of interval kLogOneIndex (so that interval needs no table value at all).
constexpr int kLogBits = 9;
constexpr int kLogSize = 1 << kLogBits;
constexpr int kLogOneIndex = 300;
constexpr int kLogIntervalShift = 52 - kLogBits;
constexpr std::uint64_t kOneBits = 0x3ff0000000000000ull;
constexpr std::uint64_t kLogOffset = kOneBits - (std::uint64_t (kLogOneIndex) << kLogIntervalShift)
                                     - (std::uint64_t (1) << (kLogIntervalShift - 1));
// 1/c is rounded to this many significant bits; z is cut to 53 - kInvCBits bits, so that the
// product of the cut z and 1/c is exact.
constexpr int kInvCBits = 11;
// ln 2 is split with its high part a multiple of 2^-kLn2HiScale (k * ln2Hi exact for |k| < 1100).
constexpr int kLn2HiScale = 42;

// The exp tables: exp (i) for i in [kExpIntMin, kExpIntMax] and exp (f / 2^9) for f in [0, 2^9),
// each split into a high part of kExpHiBits significant bits (so that the product of the two high
// parts is exact) and the rest, and for the second also the value as a double.
constexpr int kExpFracBits = 9;
constexpr int kExpIntMin = -701;
constexpr int kExpIntMax = 700;
constexpr int kExpHiBits = 26;

constexpr int kLogDegree = 6;  // q (r) = c2 r^2 + ... + c6 r^6 ~ log1p (r) - r
constexpr int kExpDegree = 5;  // q (r) = c2 r^2 + ... + c5 r^5 ~ expm1 (r) - r

double asDouble (std::uint64_t u) { double d; std::memcpy (&d, &u, 8); return d; }

struct Big
{
    mpfr_t v;
    Big() { mpfr_init2 (v, kPrec); mpfr_set_zero (v, 1); }
    explicit Big (double d) { mpfr_init2 (v, kPrec); mpfr_set_d (v, d, MPFR_RNDN); }
    Big (const Big& o) { mpfr_init2 (v, kPrec); mpfr_set (v, o.v, MPFR_RNDN); }
    Big& operator= (const Big& o) { mpfr_set (v, o.v, MPFR_RNDN); return *this; }
    ~Big() { mpfr_clear (v); }
    double toDouble() const { return mpfr_get_d (v, MPFR_RNDN); }
};

Big operator+ (const Big& a, const Big& b) { Big r; mpfr_add (r.v, a.v, b.v, MPFR_RNDN); return r; }
Big operator- (const Big& a, const Big& b) { Big r; mpfr_sub (r.v, a.v, b.v, MPFR_RNDN); return r; }
Big operator* (const Big& a, const Big& b) { Big r; mpfr_mul (r.v, a.v, b.v, MPFR_RNDN); return r; }
Big operator/ (const Big& a, const Big& b) { Big r; mpfr_div (r.v, a.v, b.v, MPFR_RNDN); return r; }
Big bigLog (const Big& a) { Big r; mpfr_log (r.v, a.v, MPFR_RNDN); return r; }
Big bigLog1p (const Big& a) { Big r; mpfr_log1p (r.v, a.v, MPFR_RNDN); return r; }
Big bigExp (const Big& a) { Big r; mpfr_exp (r.v, a.v, MPFR_RNDN); return r; }
Big bigExpm1 (const Big& a) { Big r; mpfr_expm1 (r.v, a.v, MPFR_RNDN); return r; }
Big bigAbs (const Big& a) { Big r; mpfr_abs (r.v, a.v, MPFR_RNDN); return r; }
bool operator< (const Big& a, const Big& b) { return mpfr_less_p (a.v, b.v) != 0; }

/** a rounded to nearest with the given number of significant bits, as a double. */
double roundToBits (const Big& a, int bits)
{
    mpfr_t t;
    mpfr_init2 (t, bits);
    mpfr_set (t, a.v, MPFR_RNDN);
    const double d = mpfr_get_d (t, MPFR_RNDN);
    mpfr_clear (t);
    return d;
}

/** a rounded to the nearest multiple of 2^-scale, as a double. */
double roundToMultiple (const Big& a, int scale)
{
    Big s;
    mpfr_mul_2si (s.v, a.v, scale, MPFR_RNDN);
    mpfr_rint (s.v, s.v, MPFR_RNDN);
    mpfr_mul_2si (s.v, s.v, -scale, MPFR_RNDN);
    return s.toDouble();
}

std::string hex (double d)
{
    char buf[64];
    if (d == 0.0)
        return std::signbit (d) ? "-0x0p+0" : "0x0p+0";
    std::snprintf (buf, sizeof buf, "%a", d);
    return buf;
}

/** Coefficients c2..c(degree) of q (r) ~ r^2 g (r) on [lo, hi]: g interpolated at Chebyshev nodes
    (close to the best uniform fit of g), then rounded to doubles. */
template <typename G>
std::vector<double> fitTail (G g, double lo, double hi, int degree)
{
    const int n = degree - 1;  // coefficients of g
    std::vector<std::vector<Big>> m (n, std::vector<Big> (n + 1));
    Big pi; mpfr_const_pi (pi.v, MPFR_RNDN);
    for (int k = 0; k < n; ++k)
    {
        Big angle = pi * Big (double (2 * k + 1)) / Big (double (2 * n));
        Big c; mpfr_cos (c.v, angle.v, MPFR_RNDN);
        Big x = Big ((lo + hi) * 0.5) + Big ((hi - lo) * 0.5) * c;
        Big p (1.0);
        for (int j = 0; j < n; ++j) { m[k][j] = p; p = p * x; }
        m[k][n] = g (x);
    }
    for (int col = 0; col < n; ++col)  // Gaussian elimination with partial pivoting
    {
        int pivot = col;
        for (int row = col + 1; row < n; ++row)
            if (bigAbs (m[pivot][col]) < bigAbs (m[row][col])) pivot = row;
        std::swap (m[col], m[pivot]);
        for (int row = 0; row < n; ++row)
        {
            if (row == col) continue;
            Big f = m[row][col] / m[col][col];
            for (int j = col; j <= n; ++j) m[row][j] = m[row][j] - f * m[col][j];
        }
    }
    std::vector<double> c;
    for (int j = 0; j < n; ++j) c.push_back ((m[j][n] / m[j][j]).toDouble());
    return c;
}

Big evalTail (const std::vector<double>& c, const Big& r)
{
    Big acc (0.0);
    for (int j = int (c.size()) - 1; j >= 0; --j) acc = acc * r + Big (c[j]);
    return acc * r * r;
}

struct LogEntry { double invC, logCHi, logCLo; };
struct ExpEntry { double hi, lo, value; };

bool write (const std::string& path, const std::string& text)
{
    FILE* f = std::fopen (path.c_str(), "w");
    if (f == nullptr) { std::perror (path.c_str()); return false; }
    std::fputs (text.c_str(), f);
    return std::fclose (f) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s SOURCE_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];

    // ---- log ----
    Big ln2; mpfr_const_log2 (ln2.v, MPFR_RNDN);
    const double ln2Hi = roundToMultiple (ln2, kLn2HiScale);
    const double ln2Lo = (ln2 - Big (ln2Hi)).toDouble();

    std::vector<LogEntry> logTable (kLogSize);
    double rMin = 0.0, rMax = 0.0, oneRMin = 0.0, oneRMax = 0.0;
    for (int i = 0; i < kLogSize; ++i)
    {
        const std::uint64_t first = kLogOffset + (std::uint64_t (i) << kLogIntervalShift);
        const std::uint64_t last = first + (std::uint64_t (1) << kLogIntervalShift) - 1;
        const double zLo = asDouble (first), zHi = asDouble (last);
        double invC;
        if (i == kLogOneIndex)
            invC = 1.0;
        else
            invC = roundToBits (Big (2.0) / (Big (zLo) + Big (zHi)), kInvCBits);
        const Big logC = Big (0.0) - bigLog (Big (invC));
        const double logCHi = roundToMultiple (logC, kLn2HiScale);
        const double logCLo = (logC - Big (logCHi)).toDouble();
        logTable[i] = { invC, logCHi, logCLo };
        const double a = (Big (zLo) * Big (invC) - Big (1.0)).toDouble();
        const double b = (Big (zHi) * Big (invC) - Big (1.0)).toDouble();
        rMin = std::fmin (rMin, a);
        rMax = std::fmax (rMax, b);
        if (i == kLogOneIndex) { oneRMin = a; oneRMax = b; }
        // The sum (k ln2Hi + logCHi) + rHi is kept exact by Fast2Sum, which needs the first term's
        // exponent at least that of rHi: k ln2Hi + logCHi is 0 (interval of 1, k = 0) or at least
        // |logCHi| (k = 0) or ln2 - 0.35 (k != 0).
        if (i != kLogOneIndex && std::fabs (logCHi) < std::fmax (-a, b))
        {
            std::fprintf (stderr, "interval %d: |log c| below |r|\n", i);
            return 1;
        }
    }
    if (asDouble (kLogOffset + (std::uint64_t (kLogOneIndex) << kLogIntervalShift)) >= 1.0
        || asDouble (kLogOffset + (std::uint64_t (kLogOneIndex + 1) << kLogIntervalShift)) <= 1.0)
    {
        std::fprintf (stderr, "1 is not inside interval %d\n", kLogOneIndex);
        return 1;
    }

    auto logTail = [] (const Big& r) {
        if (mpfr_zero_p (r.v)) return Big (-0.5);
        return (bigLog1p (r) - r) / (r * r);
    };
    const std::vector<double> logPoly = fitTail (logTail, rMin, rMax, kLogDegree);

    // Error of the rounded polynomial: absolute over the whole r range, and relative to log1p (r)
    // on the interval of 1 (where the result is log1p (r) itself).
    double logAbsErr = 0.0, logRelErrOne = 0.0;
    const int steps = 200000;
    for (int s = 0; s <= steps; ++s)
    {
        const double r = rMin + (rMax - rMin) * s / steps;
        if (r == 0.0) continue;
        const Big exact = bigLog1p (Big (r)) - Big (r);
        const Big err = bigAbs (exact - evalTail (logPoly, Big (r)));
        logAbsErr = std::fmax (logAbsErr, err.toDouble());
        if (r >= oneRMin && r <= oneRMax)
            logRelErrOne = std::fmax (logRelErrOne, (err / bigAbs (bigLog1p (Big (r)))).toDouble());
    }

    // ---- exp ----
    std::vector<ExpEntry> expInt, expFrac;
    for (int i = kExpIntMin; i <= kExpIntMax; ++i)
    {
        const Big v = bigExp (Big (double (i)));
        const double hi = roundToBits (v, kExpHiBits);
        expInt.push_back ({ hi, (v - Big (hi)).toDouble(), v.toDouble() });
    }
    for (int f = 0; f < (1 << kExpFracBits); ++f)
    {
        const Big v = bigExp (Big (std::ldexp (double (f), -kExpFracBits)));
        const double hi = roundToBits (v, kExpHiBits);
        expFrac.push_back ({ hi, (v - Big (hi)).toDouble(), v.toDouble() });
    }
    const double expR = std::ldexp (1.0, -kExpFracBits - 1);
    auto expTail = [] (const Big& r) {
        if (mpfr_zero_p (r.v)) return Big (0.5);
        return (bigExpm1 (r) - r) / (r * r);
    };
    const std::vector<double> expPoly = fitTail (expTail, -expR, expR, kExpDegree);
    double expAbsErr = 0.0;
    for (int s = 0; s <= steps; ++s)
    {
        const double r = -expR + 2.0 * expR * s / steps;
        const Big err = bigAbs (bigExpm1 (Big (r)) - Big (r) - evalTail (expPoly, Big (r)));
        expAbsErr = std::fmax (expAbsErr, err.toDouble());
    }

    // Constants of the paths outside the fast range: exp (40) * 2^-64 and exp (-64) * 2^128.
    Big bigUp = bigExp (Big (40.0)); mpfr_mul_2si (bigUp.v, bigUp.v, -64, MPFR_RNDN);
    Big bigDown = bigExp (Big (-64.0)); mpfr_mul_2si (bigDown.v, bigDown.v, 128, MPFR_RNDN);
    const double upHi = bigUp.toDouble(), upLo = (bigUp - Big (upHi)).toDouble();
    const double downHi = bigDown.toDouble(), downLo = (bigDown - Big (downHi)).toDouble();

    std::fprintf (stderr, "log: r in [%a, %a] (%.3g .. %.3g), r of the interval of 1 in [%a, %a]\n",
                  rMin, rMax, rMin, rMax, oneRMin, oneRMax);
    std::fprintf (stderr, "log: polynomial error %.3g = 2^%.2f absolute, 2^%.2f relative on the interval of 1\n",
                  logAbsErr, std::log2 (logAbsErr), std::log2 (logRelErrOne));
    std::fprintf (stderr, "exp: polynomial error 2^%.2f absolute (relative to exp)\n", std::log2 (expAbsErr));

    // ---- header ----
    std::string h;
    char line[512];
    h += "// Generated by tools/detector-math/GenerateTables.cpp (see its README): do not edit.\n"
         "// The tables and polynomials of the detector's natural logarithm and exponential\n"
         "// (DetectorMath.h), computed with MPFR.\n"
         "#pragma once\n\n#include <cstdint>\n\nnamespace vexa::detector_math\n{\n";
    std::snprintf (line, sizeof line, "inline constexpr int kLogTableBits = %d;\n", kLogBits); h += line;
    std::snprintf (line, sizeof line, "inline constexpr int kLogTableSize = %d;\n", kLogSize); h += line;
    std::snprintf (line, sizeof line, "/** Bit pattern subtracted from the argument's: z = 1 lies inside interval %d. */\n"
                   "inline constexpr std::uint64_t kLogOffset = 0x%016llxull;\n", kLogOneIndex,
                   (unsigned long long) kLogOffset); h += line;
    std::snprintf (line, sizeof line, "/** The interval of z = 1, where 1/c = 1. */\n"
                   "inline constexpr unsigned kLogOneIndex = %d;\n", kLogOneIndex); h += line;
    std::snprintf (line, sizeof line, "/** Low bits of z dropped so that z times 1/c is exact. */\n"
                   "inline constexpr int kLogCutBits = %d;\n", kInvCBits); h += line;
    std::snprintf (line, sizeof line, "inline constexpr double kLn2Hi = %s;\ninline constexpr double kLn2Lo = %s;\n",
                   hex (ln2Hi).c_str(), hex (ln2Lo).c_str()); h += line;
    std::snprintf (line, sizeof line, "/** log1p (r) - r ~ r^2 (c2 + c3 r + c4 r^2 + c5 r^3 + c6 r^4) for r in [%a, %a];\n"
                   "    error 2^%.1f absolute, 2^%.1f relative to log1p (r) on the interval of 1. */\n",
                   rMin, rMax, std::log2 (logAbsErr), std::log2 (logRelErrOne)); h += line;
    h += "inline constexpr double kLogPoly[" + std::to_string (logPoly.size()) + "] = { ";
    for (size_t j = 0; j < logPoly.size(); ++j) h += hex (logPoly[j]) + (j + 1 < logPoly.size() ? ", " : " };\n\n");
    std::snprintf (line, sizeof line, "inline constexpr int kExpFracBits = %d;\n"
                   "inline constexpr int kExpIntMin = %d;\ninline constexpr int kExpIntMax = %d;\n",
                   kExpFracBits, kExpIntMin, kExpIntMax); h += line;
    std::snprintf (line, sizeof line, "/** expm1 (r) - r ~ r^2 (c2 + c3 r) + r^4 (c4 + c5 r) for |r| <= 2^-%d; error 2^%.1f. */\n",
                   kExpFracBits + 1, std::log2 (expAbsErr)); h += line;
    h += "inline constexpr double kExpPoly[" + std::to_string (expPoly.size()) + "] = { ";
    for (size_t j = 0; j < expPoly.size(); ++j) h += hex (expPoly[j]) + (j + 1 < expPoly.size() ? ", " : " };\n");
    std::snprintf (line, sizeof line, "/** exp (40) * 2^-64 and exp (-64) * 2^128, each as a double plus the rest. */\n"
                   "inline constexpr double kExpUpHi = %s;\ninline constexpr double kExpUpLo = %s;\n"
                   "inline constexpr double kExpDownHi = %s;\ninline constexpr double kExpDownLo = %s;\n\n",
                   hex (upHi).c_str(), hex (upLo).c_str(), hex (downHi).c_str(), hex (downLo).c_str()); h += line;
    h += "/** Interval i of z (a separate array per value, so that each look-up is one scaled index):\n"
         "    1/c to 13 significant bits, and -log (1/c) as a multiple of 2^-42 plus the rest. */\n"
         "extern const double kLogInvC[kLogTableSize];\nextern const double kLogCHi[kLogTableSize];\n"
         "extern const double kLogCLo[kLogTableSize];\n";
    h += "/** exp (i) at [i - kExpIntMin]: a high part of 26 significant bits and the rest. */\n"
         "extern const double kExpIntHi[kExpIntMax - kExpIntMin + 1];\nextern const double kExpIntLo[kExpIntMax - kExpIntMin + 1];\n";
    h += "/** exp (f / 2^kExpFracBits) at [f]: a high part of 26 significant bits, the rest, and the value\n"
         "    rounded to a double. */\n"
         "extern const double kExpFracHi[1 << kExpFracBits];\nextern const double kExpFracLo[1 << kExpFracBits];\n"
         "extern const double kExpFracValue[1 << kExpFracBits];\n";

    h += "} // namespace vexa::detector_math\n";

    std::string c;
    c += "// Generated by tools/detector-math/GenerateTables.cpp (see its README): do not edit.\n"
         "#include \"DetectorMathTables.h\"\n\nnamespace vexa::detector_math\n{\n";
    auto array = [&c] (const char* decl, const std::vector<double>& values) {
        c += std::string ("const double ") + decl + " = {\n";
        for (size_t n = 0; n < values.size(); ++n)
            c += (n % 3 == 0 ? "    " : " ") + hex (values[n]) + "," + (n % 3 == 2 || n + 1 == values.size() ? "\n" : "");
        c += "};\n\n";
    };
    std::vector<double> invC, logCHi, logCLo, intHi, intLo, fracHi, fracLo, fracValue;
    for (const auto& e : logTable) { invC.push_back (e.invC); logCHi.push_back (e.logCHi); logCLo.push_back (e.logCLo); }
    for (const auto& e : expInt) { intHi.push_back (e.hi); intLo.push_back (e.lo); }
    for (const auto& e : expFrac) { fracHi.push_back (e.hi); fracLo.push_back (e.lo); fracValue.push_back (e.value); }
    array ("kLogInvC[kLogTableSize]", invC);
    array ("kLogCHi[kLogTableSize]", logCHi);
    array ("kLogCLo[kLogTableSize]", logCLo);
    array ("kExpIntHi[kExpIntMax - kExpIntMin + 1]", intHi);
    array ("kExpIntLo[kExpIntMax - kExpIntMin + 1]", intLo);
    array ("kExpFracHi[1 << kExpFracBits]", fracHi);
    array ("kExpFracLo[1 << kExpFracBits]", fracLo);
    array ("kExpFracValue[1 << kExpFracBits]", fracValue);
    c += "} // namespace vexa::detector_math\n";

    return write (dir + "/DetectorMathTables.h", h) && write (dir + "/DetectorMathTables.cpp", c) ? 0 : 1;
}
