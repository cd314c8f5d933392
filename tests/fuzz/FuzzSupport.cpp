#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz
{
void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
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
