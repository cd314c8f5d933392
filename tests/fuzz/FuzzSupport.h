#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Shared by the fuzz targets: JUCE's start-up, and the way a broken invariant ends a run (a
// message, then abort(), which libFuzzer reports as a crash and saves the input for).

// libFuzzer's entry points, defined by each target.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fuzz
{
/** Starts JUCE's message manager and singletons once for the whole run. */
void initialiseJuce();

/** Prints the message and aborts. */
[[noreturn]] void fail (const char* format, ...) __attribute__ ((format (printf, 1, 2)));

/** Aborts with the message unless the condition holds. */
#define FUZZ_CHECK(condition, ...) \
    do { if (! (condition)) ::fuzz::fail (__VA_ARGS__); } while (false)
} // namespace fuzz
