#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz
{
void initialiseJuce()
{
    // Never shut down: libFuzzer ends the run with exit(), and JUCE's shutdown would then run after
    // the destruction of statics it still uses.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}

void fail (const char* format, ...)
{
    std::va_list args;
    va_start (args, format);
    std::fputs ("INVARIANT BROKEN: ", stderr);
    std::vfprintf (stderr, format, args);
    std::fputc ('\n', stderr);
    va_end (args);
    std::abort();
}
} // namespace fuzz
