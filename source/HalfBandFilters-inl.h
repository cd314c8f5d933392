// The half-band filters' vector code for one instruction set, shared by the oversampler's kernels
// (HalfBandKernels.cpp) and the engine's slice loop (EngineKernel.cpp). Included once per
// instruction set by Highway's foreach_target.h in those files; the guard below follows Highway's
// convention for such per-target headers.
//
// Each function computes several consecutive output samples side by side in vector lanes; each
// lane runs the scalar sequence of float operations unchanged (no fused multiply-add, no
// reordering), so every vector width and instruction set produces the bits of the scalar filter.

#if defined(VEXA_HALF_BAND_FILTERS_INL_H_) == defined(HWY_TARGET_TOGGLE)
    #ifdef VEXA_HALF_BAND_FILTERS_INL_H_
        #undef VEXA_HALF_BAND_FILTERS_INL_H_
    #else
        #define VEXA_HALF_BAND_FILTERS_INL_H_
    #endif

    #include <hwy/highway.h>

    #include "HalfBandKernels.h"

HWY_BEFORE_NAMESPACE();
namespace vexa::simd
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

/** One tap of the half-band sum for a vector of consecutive outputs, in the scalar order:
    acc + (older + newer) * tap. */
template <class D, class V = hn::Vec<D>>
HWY_INLINE V addTap (D d, V acc, const float* older, const float* newer, V tap)
{
    return hn::Add (acc, hn::Mul (hn::Add (hn::LoadU (d, older), hn::LoadU (d, newer)), tap));
}

/** The half-band filter's symmetric sum for lanes consecutive outputs: for the output at
    current[i], sum over j of (current[i - span + j] + current[i - j]) * taps[j], from zero. */
template <class D, class V = hn::Vec<D>>
HWY_INLINE V evenPhase (D d, const HalfBandTaps& f, const float* current)
{
    auto acc = hn::Zero (d);
    const float* oldest = current - f.span;
    for (int j = 0; j < f.numTaps; ++j)
        acc = addTap (d, acc, oldest + j, current - j, hn::Set (d, f.taps[j]));
    return acc;
}

/** The same for four vectors of outputs at once: four independent chains of additions, which
    keep the adder busy while each waits for its previous sum. */
template <class D, class V = hn::Vec<D>>
HWY_INLINE void evenPhase4 (D d, const HalfBandTaps& f, const float* current, V& a0, V& a1, V& a2, V& a3)
{
    const size_t n = hn::Lanes (d);
    a0 = a1 = a2 = a3 = hn::Zero (d);
    const float* oldest = current - f.span;
    for (int j = 0; j < f.numTaps; ++j)
    {
        const auto tap = hn::Set (d, f.taps[j]);
        a0 = addTap (d, a0, oldest + j, current - j, tap);
        a1 = addTap (d, a1, oldest + j + n, current + n - j, tap);
        a2 = addTap (d, a2, oldest + j + 2 * n, current + 2 * n - j, tap);
        a3 = addTap (d, a3, oldest + j + 3 * n, current + 3 * n - j, tap);
    }
}

/** Up-sampling filter over one channel's samples 0 .. n - 1: writes 2 * x[i] to current[i] (the
    history's span samples precede current), sets out[2i] (even phase) and out[2i + 1] (centre tap
    on the input centreDelay samples back). current and out have slack past n. */
template <class D>
HWY_INLINE void upsampleRange (D d, const HalfBandTaps& f, int centreDelay, float* current, const float* x,
                               float* out, int n)
{
    using V = hn::Vec<D>;
    const int lanes = (int) hn::Lanes (d);
    const auto two = hn::Set (d, 2.0f);
    const auto centre = hn::Set (d, f.centre);

    int i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (hn::Mul (hn::LoadU (d, x + i), two), d, current + i);
    for (; i < n; ++i)
        current[i] = 2.0f * x[i];

    // The output has slack: the last vector may run past the range's end.
    auto storePair = [&] (int at, V even)
    {
        const auto odd = hn::Mul (hn::LoadU (d, current + at - centreDelay), centre);
        hn::StoreInterleaved2 (even, odd, d, out + 2 * static_cast<size_t> (at));
    };

    i = 0;
    for (; i + 4 * lanes <= n; i += 4 * lanes)
    {
        V a0, a1, a2, a3;
        evenPhase4 (d, f, current + i, a0, a1, a2, a3);
        storePair (i, a0);
        storePair (i + lanes, a1);
        storePair (i + 2 * lanes, a2);
        storePair (i + 3 * lanes, a3);
    }
    for (; i < n; i += lanes)
        storePair (i, evenPhase (d, f, current + i));
}

/** Down-sampling filter over one channel's outputs 0 .. n - 1: splits u[2i], u[2i + 1] into the
    even history (evenCurrent[i]) and the odd one (odd[oddDelay + i]), sets out[i] to the even
    phase's sum plus odd[i] (the odd sample oddDelay samples back) times the centre tap. The
    histories and u have slack past n; out has none. */
template <class D>
HWY_INLINE void downsampleRange (D d, const HalfBandTaps& f, int oddDelay, float* evenCurrent, float* odd,
                                 const float* u, float* out, int n)
{
    using V = hn::Vec<D>;
    const int lanes = (int) hn::Lanes (d);
    const auto centre = hn::Set (d, f.centre);
    float* const oddCurrent = odd + oddDelay;

    for (int i = 0; i < n; i += lanes)
    {
        V even, oddPhase;
        hn::LoadInterleaved2 (d, u + 2 * static_cast<size_t> (i), even, oddPhase);
        hn::StoreU (even, d, evenCurrent + i);
        hn::StoreU (oddPhase, d, oddCurrent + i);
    }

    auto finish = [&] (int at, V acc) { return hn::Add (acc, hn::Mul (hn::LoadU (d, odd + at), centre)); };

    int i = 0;
    for (; i + 4 * lanes <= n; i += 4 * lanes)
    {
        V a0, a1, a2, a3;
        evenPhase4 (d, f, evenCurrent + i, a0, a1, a2, a3);
        hn::StoreU (finish (i, a0), d, out + i);
        hn::StoreU (finish (i + lanes, a1), d, out + i + lanes);
        hn::StoreU (finish (i + 2 * lanes, a2), d, out + i + 2 * lanes);
        hn::StoreU (finish (i + 3 * lanes, a3), d, out + i + 3 * lanes);
    }
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (finish (i, evenPhase (d, f, evenCurrent + i)), d, out + i);

    if (i < n)
    {
        // The last partial vector goes through a copy.
        alignas (64) float last[kSlackFloats];
        hn::StoreU (finish (i, evenPhase (d, f, evenCurrent + i)), d, last);
        for (int k = 0; k < n - i; ++k)
            out[i + k] = last[k];
    }
}
} // namespace HWY_NAMESPACE
} // namespace vexa::simd
HWY_AFTER_NAMESPACE();

#endif // VEXA_HALF_BAND_FILTERS_INL_H_
