// Compiled once per instruction set by Highway's foreach_target.h, which includes this file again
// for each of them. Built with -ffp-contract=off (see CMakeLists.txt), like the filters.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "DriveKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "DriveKernel.h"
#include "DriveShaper-inl.h"
#include "HighwayTargets.h"

HWY_BEFORE_NAMESPACE();
namespace vexa::simd
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

void ShapeDrive (float* samples, int numSamples, const DriveShape& shape)
{
    shapeDriveRange (hn::ScalableTag<double>(), samples, numSamples, shape);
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
