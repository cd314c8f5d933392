// Compiled once per instruction set by Highway's foreach_target.h, which includes this file again
// for each of them. Built with -ffp-contract=off (see CMakeLists.txt), like the filters.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "DriveKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "DriveKernel.h"
#include "HighwayTargets.h"

#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace vexa::simd
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

void ShapeDrive (float* samples, int numSamples, const DriveShape& shape)
{
    const hn::ScalableTag<double> dd;
    const hn::Rebind<float, decltype (dd)> df;
    const int lanes = (int) hn::Lanes (dd);
    const auto gain = hn::Set (dd, shape.gain);
    const auto normaliser = hn::Set (dd, shape.normaliser);
    const auto asymmetry = hn::Set (dd, shape.asymmetry);
    const auto outputScale = hn::Set (dd, shape.outputScale);

    // The scalar shaper's operations in its order, with a vector tanh.
    auto shape4 = [&] (const float* in, float* out)
    {
        const auto v = hn::PromoteTo (dd, hn::LoadU (df, in));
        const auto s = hn::Mul (hn::Tanh (dd, hn::Mul (gain, v)), normaliser);
        const auto y = hn::Mul (hn::Add (s, hn::Mul (asymmetry, hn::Mul (s, s))), outputScale);
        hn::StoreU (hn::DemoteTo (df, y), df, out);
    };

    int i = 0;
    for (; i + lanes <= numSamples; i += lanes)
        shape4 (samples + i, samples + i);

    if (i < numSamples)
    {
        alignas (64) float last[HWY_MAX_BYTES / sizeof (float)] = {};
        std::memcpy (last, samples + i, sizeof (float) * (size_t) (numSamples - i));
        shape4 (last, last);
        std::memcpy (samples + i, last, sizeof (float) * (size_t) (numSamples - i));
    }
}


const DriveKernel kKernel { HWY_TARGET, &ShapeDrive };

const DriveKernel* GetDriveKernel() { return &kKernel; }
} // namespace HWY_NAMESPACE
} // namespace vexa::simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vexa::simd
{
HWY_EXPORT (GetDriveKernel);

const char* DriveKernel::name() const noexcept { return hwy::TargetName (target); }

const DriveKernel& bestDriveKernel()
{
    return *HWY_DYNAMIC_DISPATCH (GetDriveKernel)();
}

std::vector<const DriveKernel*> supportedDriveKernels()
{
    return compiledAndSupported (HWY_DISPATCH_TABLE (GetDriveKernel));
}
} // namespace vexa::simd
#endif // HWY_ONCE
