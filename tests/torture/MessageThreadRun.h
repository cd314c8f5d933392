#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>

// The torture programs run on the message thread and hand audio work to other threads: these keep
// the message loop dispatching meanwhile, as a host's GUI thread does.
namespace torture
{
/** Pumps the message loop until the flag is set (by a worker thread). */
inline void pumpUntil (const std::atomic<bool>& done)
{
    while (! done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** Pumps the message loop for this long. */
inline void pumpFor (int milliseconds)
{
    if (milliseconds > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the work on a thread of its own while the message thread keeps dispatching. */
inline void runOffMessageThread (const std::function<void()>& work)
{
    std::atomic<bool> done { false };
    std::thread thread ([&] {
        work();
        done = true;
    });
    pumpUntil (done);
    thread.join();
}
} // namespace torture
