// Latency of the detector's natural logarithm and exponential (source/DetectorMath.h) against the
// C library's: every result feeds the next argument, as in the detector's per-sample chain, so
// what is measured is the time from argument to result, not how many calls fit in a second.
//
// Three chains per function pair:
//   - Steady: x -> f (x * a + b), which settles on one argument (one table entry, as while a
//     signal holds its level);
//   - Varied: the argument of each step is taken from a table of arguments over the detector's
//     range (the mean square in [1e-30, 1e6], the gain in [-120, 20] dB), made to depend on the
//     previous result by a product that does not change it;
//   - Detector: mean square -> level in dB -> soft knee -> envelope -> gain -> output -> mean
//     square, the engine's loop with both functions in it.
// Compare the Std and Ours lines of each chain: the time per step is the latency.

#include "DetectorMath.h"
#include "EngineRecords.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kSteps = 1024;

struct StdLog { static double f (double x) noexcept { return std::log (x); } };
struct OurLog { static double f (double x) noexcept { return vexa::naturalLog (x); } };
struct StdExp { static double f (double x) noexcept { return std::exp (x); } };
struct OurExp { static double f (double x) noexcept { return vexa::naturalExp (x); } };

void setStepCounter (benchmark::State& state)
{
    state.counters["step"] = benchmark::Counter (double (state.iterations()) * kSteps,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Log>
void LogSteady (benchmark::State& state)
{
    double x = 0.37;
    for (auto _ : state)
    {
        for (int i = 0; i < kSteps; ++i)
            x = Log::f (x * 1e-3 + 3.7);
        benchmark::DoNotOptimize (x);
    }
    setStepCounter (state);
}

template <typename Exp>
void ExpSteady (benchmark::State& state)
{
    double x = 0.37;
    for (auto _ : state)
    {
        for (int i = 0; i < kSteps; ++i)
            x = Exp::f (x * 1e-3 - 0.4);
        benchmark::DoNotOptimize (x);
    }
    setStepCounter (state);
}

std::vector<double> arguments (double lo, double hi, bool logUniform)
{
    std::vector<double> values (kSteps);
    unsigned state = 12345;
    for (auto& v : values)
    {
        state = state * 1664525u + 1013904223u;
        const double u = (state >> 8) * 0x1p-24;
        v = logUniform ? std::exp (std::log (lo) + u * (std::log (hi) - std::log (lo))) : lo + u * (hi - lo);
    }
    return values;
}

template <typename Log>
void LogVaried (benchmark::State& state)
{
    const std::vector<double> meanSquares = arguments (1e-30, 1e6, true);
    double y = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kSteps; ++i)
            y = Log::f (meanSquares[size_t (i)] * (1.0 + y * 0x1p-80));  // 1 + tiny: the argument unchanged
        benchmark::DoNotOptimize (y);
    }
    setStepCounter (state);
}

template <typename Exp>
void ExpVaried (benchmark::State& state)
{
    const double dbToExponent = std::log (10.0) / 20.0;
    std::vector<double> exponents = arguments (-120.0, 20.0, false);
    for (auto& e : exponents)
        e *= dbToExponent;
    double y = 1.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kSteps; ++i)
            y = Exp::f (exponents[size_t (i)] * (1.0 + y * 0x1p-300));
        benchmark::DoNotOptimize (y);
    }
    setStepCounter (state);
}

/** The engine's loop for one channel, with the soft-knee gain computer and manual timing. */
template <typename Log, typename Exp>
void Detector (benchmark::State& state)
{
    std::vector<double> input (kSteps);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5 * std::sin (0.03 * double (i)) * (1.0 + 0.5 * std::sin (0.0007 * double (i)));
    const double smoothing = 0.9977, attack = 0.99, release = 0.9999;
    const double thresholdDb = -20.0, slope = 0.75, kneeLow = -23.0, kneeHigh = -17.0;
    const double dbToExponent = std::log (10.0) / 20.0;
    double meanSquare = 0.0, envelopeDb = 0.0, sum = 0.0;
    for (auto _ : state)
    {
        for (const double x : input)
        {
            meanSquare = smoothing * meanSquare + (1.0 - smoothing) * (x * x);
            const double levelDb = Log::f (meanSquare > 1e-30 ? meanSquare : 1e-30) * RmsDetector::tenOverLn10;
            double targetDb = 0.0;
            if (levelDb >= kneeHigh)
                targetDb = -slope * (levelDb - thresholdDb);
            else if (levelDb > kneeLow)
                targetDb = -slope * ((levelDb - kneeLow) * (levelDb - kneeLow)) / 12.0;
            const double k = envelopeDb > targetDb ? attack : release;
            envelopeDb = k * envelopeDb + (1.0 - k) * targetDb;
            const double y = x * Exp::f (envelopeDb * dbToExponent);
            meanSquare = smoothing * meanSquare + (1.0 - smoothing) * (y * y);
            sum += y;
        }
        benchmark::DoNotOptimize (sum);
    }
    setStepCounter (state);
}
} // namespace

BENCHMARK_TEMPLATE (LogSteady, StdLog);
BENCHMARK_TEMPLATE (LogSteady, OurLog);
BENCHMARK_TEMPLATE (LogVaried, StdLog);
BENCHMARK_TEMPLATE (LogVaried, OurLog);
BENCHMARK_TEMPLATE (ExpSteady, StdExp);
BENCHMARK_TEMPLATE (ExpSteady, OurExp);
BENCHMARK_TEMPLATE (ExpVaried, StdExp);
BENCHMARK_TEMPLATE (ExpVaried, OurExp);
BENCHMARK_TEMPLATE (Detector, StdLog, StdExp);
BENCHMARK_TEMPLATE (Detector, OurLog, OurExp);

BENCHMARK_MAIN();
