#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// Shared by the unit and the host tests of the bypass: a stream processed with the bypass switched
// now and then, checked sample by sample against the input delayed by the latency and against a
// twin that was never bypassed.
namespace bypass_check
{
/** The crossfade: 5 ms. Blended are the fadeLength - 1 samples after a switch (fewer when it turns
    round midway); from the fadeLength-th on, every sample is an exact copy of the selected side. */
inline int fadeLength (double sampleRate) { return juce::roundToInt (0.005 * sampleRate); }

inline bool sameBits (float a, float b)
{
    uint32_t x, y;
    std::memcpy (&x, &a, 4);
    std::memcpy (&y, &b, 4);
    return x == y;
}

/** Which samples were processed bypassed, and where the switch changed. The first block takes its
    side without a switch, as after every prepare. */
struct Schedule
{
    std::vector<uint8_t> bypassed; // per sample
    std::vector<int> switchedAt;   // first sample after each change (blocks of 0 samples count)

    void add (bool isBypassed, int start, int n)
    {
        if (started && isBypassed != side)
            switchedAt.push_back (start);
        started = true;
        side = isBypassed;
        bypassed.insert (bypassed.end(), (size_t) n, isBypassed ? 1 : 0);
    }

private:
    bool started = false, side = false;
};

struct Findings
{
    long blended = 0, exactBypassed = 0, exactProcessed = 0;
    std::string firstFault; // empty when every sample is as it should be
};

/** Outside the blend after each switch, every output sample must be an exact copy of the input
    `latency` samples earlier (bypassed) or of the twin's output (processed); inside it, lie between
    the two. */
inline Findings check (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                       const juce::AudioBuffer<float>& twin, const Schedule& schedule, int latency, int fade)
{
    Findings f;
    size_t next = 0;
    long lastSwitch = -1000000000L;

    for (int i = 0; i < (int) schedule.bypassed.size(); ++i)
    {
        while (next < schedule.switchedAt.size() && schedule.switchedAt[next] <= i)
            lastSwitch = schedule.switchedAt[next++];

        for (int c = 0; c < 2; ++c)
        {
            const float y = output.getSample (c, i);
            const float dry = i < latency ? 0.0f : input.getSample (c, i - latency);
            const float wet = twin.getSample (c, i);
            const bool isBypassed = schedule.bypassed[(size_t) i] != 0;
            std::ostringstream fault;

            if (i - lastSwitch < fade - 1)
            {
                ++f.blended;
                if (y < std::min (dry, wet) - 1.0e-6f || y > std::max (dry, wet) + 1.0e-6f)
                    fault << "blended sample " << y << " outside " << dry << " .. " << wet;
            }
            else if (! sameBits (y, isBypassed ? dry : wet))
            {
                fault << (isBypassed ? "bypassed " : "processed ") << y << " instead of " << (isBypassed ? dry : wet);
            }
            else
            {
                ++(isBypassed ? f.exactBypassed : f.exactProcessed);
            }

            if (f.firstFault.empty() && ! fault.str().empty())
                f.firstFault = fault.str() + " at sample " + std::to_string (i) + ", channel " + std::to_string (c) + ", "
                               + std::to_string (i - lastSwitch) + " after the last switch";
        }
    }
    return f;
}
} // namespace bypass_check
