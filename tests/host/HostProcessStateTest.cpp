#include <gtest/gtest.h>

#include "PluginHost.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <locale.h>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
 #include <xmmintrin.h>
#endif

// A plug-in is a guest in the host's process: whatever the host set up process-wide (its locale,
// its signal handlers, its floating-point modes) must be as the host left it, and no thread of the
// plug-in's may outlive its last instance. Each test runs in a process of its own (see
// CMakeLists.txt), so the first snapshot is taken before the module was ever loaded.

using namespace plugin_host;

namespace
{
std::string formatOneHalf()
{
    char text[32];
    std::snprintf (text, sizeof text, "%.1f", 0.5);
    return text;
}

std::string processLocale()
{
    const char* name = std::setlocale (LC_ALL, nullptr);
    return name != nullptr ? name : "";
}

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** The floating-point control state (modes, not the sticky exception flags). */
struct FpControl
{
    unsigned int mxcsr = 0;
    unsigned short x87 = 0;

    bool operator== (const FpControl& other) const { return mxcsr == other.mxcsr && x87 == other.x87; }
};

FpControl readFpControl()
{
    FpControl control;
   #if defined(__x86_64__) || defined(__i386__)
    control.mxcsr = _mm_getcsr() & ~0x3fu; // bits 0-5 are the sticky exception flags
    asm volatile ("fnstcw %0" : "=m"(control.x87));
   #endif
    return control;
}

unsigned int readMxcsr()
{
   #if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
   #else
    return 0;
   #endif
}

void writeMxcsr (unsigned int value)
{
   #if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr (value);
   #else
    (void) value;
   #endif
}

struct SignalDisposition
{
    int signal;
    void* handler;
    int flags;

    bool operator== (const SignalDisposition& other) const
    {
        return signal == other.signal && handler == other.handler && flags == other.flags;
    }
};

std::vector<SignalDisposition> signalDispositions()
{
    std::vector<SignalDisposition> dispositions;

    for (int sig = 1; sig <= SIGRTMAX; ++sig)
    {
        struct sigaction action {};
        if (sigaction (sig, nullptr, &action) != 0)
            continue;

        void* handler = (action.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<void*> (action.sa_sigaction)
                                                            : reinterpret_cast<void*> (action.sa_handler);
        dispositions.push_back ({ sig, handler, action.sa_flags });
    }

    return dispositions;
}

int threadCount()
{
    int count = 0;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                ++count;

        closedir (dir);
    }

    return count;
}

/** The names of this process's threads, for the message of a failure. */
std::string threadNames()
{
    std::string names;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names += task.getChildFile ("comm").loadFileAsString().trim().toStdString() + " ";
    return names;
}

/** Lets threads that are on their way out finish, for up to two seconds. */
int threadCountOnceSettled (int expected)
{
    int count = threadCount();

    for (int waited = 0; waited < 200 && count > expected; ++waited)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        count = threadCount();
    }

    return count;
}

void showEditorFor (juce::AudioPluginInstance& instance, int milliseconds)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    editor->setVisible (false);
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

// The host keeps the "C" locale for its own numbers while the user's environment names another.
TEST (HostProcess, LocaleAndNumberFormatSurviveAPaintingEditor)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    const char* environmentLocale = std::getenv ("LC_ALL");
    ASSERT_NE (environmentLocale, nullptr) << "run with LC_ALL naming a locale that writes a decimal comma";
    locale_t userLocale = newlocale (LC_ALL_MASK, environmentLocale, (locale_t) nullptr);
    ASSERT_NE (userLocale, (locale_t) nullptr) << "the locale " << environmentLocale
                                               << " is not installed (scripts/install-deps.sh makes it)";
    freelocale (userLocale);

    ASSERT_NE (std::setlocale (LC_ALL, "C"), nullptr);
    ASSERT_EQ (formatOneHalf(), "0.5");

    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    {
        BackgroundAudio audio (*instance, 256, 0.5f, 200);
        showEditorFor (*instance, 1000);
        audio.waitForBlocks (1);
        EXPECT_GT (audio.stop(), 0);
    }

    instance.reset();

    EXPECT_EQ (processLocale(), "C");
    EXPECT_EQ (formatOneHalf(), "0.5");
}

TEST (HostProcess, SignalHandlersThreadsAndFpModesAreLeftAsFound)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    // The host's own timer thread (JUCE's hosting starts a timer per instance) starts with its
    // first timer and lives as long as the host: start it before the snapshot.
    struct HostTimer final : juce::Timer
    {
        void timerCallback() override {}
    } hostTimer;
    hostTimer.startTimer (1000);
    hostTimer.stopTimer();

    const auto handlersBefore = signalDispositions();
    const int threadsBefore = threadCount();
    const auto namesBefore = threadNames();

    // The host's own floating-point modes, both with and without flush-to-zero: every block
    // must leave them exactly as it found them.
    for (const unsigned int hostMxcsr : { 0x1f80u, 0x9fc0u })
    {
        SCOPED_TRACE (hostMxcsr);
        const unsigned int savedMxcsr = readMxcsr();
        auto instance = load (44100.0, 64);
        ASSERT_NE (instance, nullptr);

        showEditorFor (*instance, 200);

        writeMxcsr (hostMxcsr);
        const FpControl hostControl = readFpControl();
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        juce::Random random (7);
        int changed = 0;

        for (int block = 0; block < 200; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

            if (! (readFpControl() == hostControl))
                ++changed;
            instance->processBlock (buffer, midi);
            if (! (readFpControl() == hostControl))
                ++changed;
        }

        writeMxcsr (savedMxcsr);
        EXPECT_EQ (changed, 0) << "blocks that left the host's floating-point modes changed";

        instance->releaseResources();
        instance.reset();
    }

    EXPECT_EQ (threadCountOnceSettled (threadsBefore), threadsBefore) << "threads before: " << namesBefore << "; after: " << threadNames();

    const auto handlersAfter = signalDispositions();
    ASSERT_EQ (handlersAfter.size(), handlersBefore.size());
    for (size_t i = 0; i < handlersBefore.size(); ++i)
        EXPECT_TRUE (handlersAfter[i] == handlersBefore[i]) << "signal " << handlersBefore[i].signal;
}
