#pragma once

#include <hwy/targets.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa::simd
{
/** Every entry of a Highway dispatch table (HWY_DISPATCH_TABLE of a function returning a pointer to
    a record with a `target` member) that was compiled in and that this CPU runs, best first: the
    instruction sets the table holds, not a list kept by hand, so none is left out. Entry 0 is
    Highway's own chooser, skipped unless it is the only entry (a build for one instruction set).
    Changes no state of Highway's. */
template <typename Record, size_t tableSize>
std::vector<const Record*> compiledAndSupported (const Record* (*const (&table)[tableSize]) ())
{
    const int64_t supported = hwy::SupportedTargets();
    std::vector<const Record*> result;

    for (size_t i = tableSize > 1 ? 1 : 0; i < tableSize; ++i)
    {
        if (table[i] == nullptr)
            continue;

        const Record* record = table[i]();
        if ((supported & record->target) != 0 && std::find (result.begin(), result.end(), record) == result.end())
            result.push_back (record);
    }

    // Highway numbers its targets from the best (lowest bit) to the most portable.
    std::sort (result.begin(), result.end(), [] (const Record* a, const Record* b) { return a->target < b->target; });
    return result;
}
} // namespace vexa::simd
