#include <gtest/gtest.h>

#include "EngineRecords.h"
#include "DriveKernel.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The vector drive against the scalar shapeDrive (std::tanh in double): every output within one
// float ulp, on every instruction set this machine runs.

namespace
{
/** Distance in floats between a and b (0 when equal, also for +0 and -0). */
int64_t ulpDistance (float a, float b)
{
    auto ordered = [] (float x)
    {
        int32_t i;
        std::memcpy (&i, &x, sizeof i);
        return i < 0 ? (int64_t) INT32_MIN - (int64_t) i : (int64_t) i;
    };
    return std::llabs (ordered (a) - ordered (b));
}

/** Inputs the drive sees: a dense sweep of [-8, 8] (every 4096th float, so all exponents and
    spacings), the neighbourhood of zero and of the clipping range, and block lengths that are
    not whole vectors. */
std::vector<float> sweep()
{
    std::vector<float> x;
    for (uint32_t bits = 0; ; bits += 4096)
    {
        float v;
        std::memcpy (&v, &bits, sizeof v);
        if (! (v <= 8.0f))
            break;
        x.push_back (v);
        x.push_back (-v);
    }
    for (float v : { 0.0f, -0.0f, FLT_MIN, -FLT_MIN, FLT_MIN / 8.0f, 1.0e-20f, 20.0f, -20.0f, 1.0e30f, -1.0e30f, FLT_MAX, -FLT_MAX })
        x.push_back (v);
    x.push_back (0.5f); // an odd count: the last partial vector is exercised too
    return x;
}
} // namespace

TEST (DriveKernel, WithinOneFloatUlpOfTheScalarShaperOnEveryInstructionSet)
{
    const auto input = sweep();
    const auto kernelSets = vexa::simd::supportedDriveKernels();
    ASSERT_FALSE (kernelSets.empty());

    for (const double amount : { 0.001, 0.25, 0.5, 0.73, 1.0 })
    {
        // As the processor derives them from the drive amount.
        vexa::simd::DriveShape shape;
        shape.gain = 1.0 + 1.5 * amount;
        shape.normaliser = 1.0 / std::tanh (shape.gain);
        shape.asymmetry = 0.02 * amount;
        shape.outputScale = 1.0 / (1.5 + shape.asymmetry);

        std::vector<float> expected (input.size());
        for (size_t i = 0; i < input.size(); ++i)
            expected[i] = shapeDrive (input[i], shape.gain, shape.normaliser, shape.asymmetry, shape.outputScale);

        for (const auto* kernels : kernelSets)
        {
            // In blocks of assorted lengths, as the up-sampled blocks come.
            std::vector<float> actual (input);
            for (size_t start = 0, n = 1; start < actual.size(); start += n, n = n % 37 + 1)
                kernels->shapeDrive (actual.data() + start, (int) std::min (n, actual.size() - start), shape);

            int64_t worst = 0;
            size_t differing = 0;
            for (size_t i = 0; i < input.size(); ++i)
            {
                const int64_t d = ulpDistance (actual[i], expected[i]);
                worst = std::max (worst, d);
                differing += d != 0;
                if (d > 1)
                    ADD_FAILURE() << kernels->name() << ", drive " << amount << ": x = " << input[i] << " gives "
                                  << actual[i] << ", the scalar shaper " << expected[i];
                if (d > 1)
                    break;
            }
            EXPECT_LE (worst, 1) << kernels->name();
            std::printf ("[ drive %.3f, %s ] %zu of %zu outputs differ, by at most %lld float ulp\n", amount,
                         kernels->name(), differing, input.size(), (long long) worst);
        }
    }
}
