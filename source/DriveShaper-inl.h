// The drive waveshaper's vector code for one instruction set, shared by the drive kernel
// (DriveKernel.cpp) and the engine's slice loop (EngineKernel.cpp); a per-target header in
// Highway's convention, like HalfBandFilters-inl.h. Double precision with Highway's vector tanh:
// each lane runs the same operations whatever the vector width.

#if defined(VEXA_DRIVE_SHAPER_INL_H_) == defined(HWY_TARGET_TOGGLE)
    #ifdef VEXA_DRIVE_SHAPER_INL_H_
        #undef VEXA_DRIVE_SHAPER_INL_H_
    #else
        #define VEXA_DRIVE_SHAPER_INL_H_
    #endif

    #include <hwy/contrib/math/math-inl.h>
    #include <hwy/highway.h>

    #include "DriveKernel.h"

HWY_BEFORE_NAMESPACE();
namespace vexa::simd
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

/** The drive waveshaper in place over samples 0 .. n - 1 (no slack needed), in double precision:
    the scalar shaper's operations in its order, with a vector tanh. dd is a tag of doubles. */
template <class DD>
HWY_INLINE void shapeDriveRange (DD dd, float* samples, int n, const DriveShape& shape)
{
    const hn::Rebind<float, DD> df;
    const int lanes = (int) hn::Lanes (dd);
    const auto gain = hn::Set (dd, shape.gain);
    const auto normaliser = hn::Set (dd, shape.normaliser);
    const auto asymmetry = hn::Set (dd, shape.asymmetry);
    const auto outputScale = hn::Set (dd, shape.outputScale);

    auto shapeVector = [&] (const float* in, float* out)
    {
        const auto v = hn::PromoteTo (dd, hn::LoadU (df, in));
        const auto s = hn::Mul (hn::Tanh (dd, hn::Mul (gain, v)), normaliser);
        const auto y = hn::Mul (hn::Add (s, hn::Mul (asymmetry, hn::Mul (s, s))), outputScale);
        hn::StoreU (hn::DemoteTo (df, y), df, out);
    };

    int i = 0;
    for (; i + lanes <= n; i += lanes)
        shapeVector (samples + i, samples + i);

    if (i < n)
    {
        alignas (64) float last[HWY_MAX_BYTES / sizeof (float)] = {};
        for (int k = 0; k < n - i; ++k)
            last[k] = samples[i + k];
        shapeVector (last, last);
        for (int k = 0; k < n - i; ++k)
            samples[i + k] = last[k];
    }
}
} // namespace HWY_NAMESPACE
} // namespace vexa::simd
HWY_AFTER_NAMESPACE();

#endif // VEXA_DRIVE_SHAPER_INL_H_
