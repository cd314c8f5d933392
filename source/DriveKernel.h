#pragma once

#include <cstdint>
#include <vector>

// The drive waveshaper as a vector kernel, run over the up-sampled block: compiled once per
// instruction set and chosen at run time, like the half-band filters. It works in double
// precision with a vector tanh, within one float ulp of the scalar shapeDrive (EngineRecords.h).

namespace vexa::simd
{
/** The drive waveshaper's per-block constants (see shapeDrive in EngineRecords.h). */
struct DriveShape
{
    double gain = 1.0;
    double normaliser = 1.0;
    double asymmetry = 0.0;
    double outputScale = 1.0;
};

/** One instruction set's drive waveshaper. */
struct DriveKernel
{
    int64_t target = 0; ///< Highway's bit for the instruction set

    /** The drive waveshaper in place over numSamples samples, in double precision. */
    void (*shapeDrive) (float* samples, int numSamples, const DriveShape& shape);

    /** The instruction set's name, such as "AVX2". */
    const char* name() const noexcept;
};

/** The waveshaper of the best instruction set this CPU runs. The first call detects the CPU: call
    it when preparing, not on the audio thread. */
const DriveKernel& bestDriveKernel();

/** The waveshaper of every instruction set built in that this CPU runs, best first (for tests and
    benchmarks). */
std::vector<const DriveKernel*> supportedDriveKernels();
} // namespace vexa::simd
