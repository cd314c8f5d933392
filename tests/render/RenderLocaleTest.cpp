#include <gtest/gtest.h>

#include "RenderTestSupport.h"

#include <cstdlib>
#include <optional>
#include <string>

// vexa-render reads and prints numbers the same way whatever locale the user's environment names.

using namespace render_test;

namespace
{
/** Sets LC_ALL and LANG in this process's environment (which vexa-render inherits) for a scope. */
struct ScopedLocaleEnvironment
{
    explicit ScopedLocaleEnvironment (const char* name)
    {
        for (auto* variable : { "LC_ALL", "LANG" })
        {
            const char* old = std::getenv (variable);
            saved.push_back ({ variable, old != nullptr ? std::optional<std::string> (old) : std::nullopt });
            setenv (variable, name, 1);
        }
    }

    ~ScopedLocaleEnvironment()
    {
        for (const auto& [variable, value] : saved)
        {
            if (value.has_value())
                setenv (variable, value->c_str(), 1);
            else
                unsetenv (variable);
        }
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

struct Outcome
{
    juce::String info, renderOut, renderErr;
    juce::MemoryBlock output;
};

Outcome runUnder (const char* locale, const ScratchFolder& scratch, const juce::String& outputName)
{
    ScopedLocaleEnvironment environment (locale);
    const auto plugin = "--plugin=" + bundle().getFullPathName();

    Outcome outcome;
    const auto info = runRender ({ plugin, "--set", "threshold=-20.5", "--set", "makeup=2.5dB", "--info" });
    EXPECT_EQ (info.exitCode, 0) << info.err;
    outcome.info = info.out + info.err;

    const auto render = runRender ({ plugin, "--set", "threshold=-20.5", "--set", "drive=12.5%",
                                     scratch["in.wav"].getFullPathName(), scratch[outputName].getFullPathName() });
    EXPECT_EQ (render.exitCode, 0) << render.err;
    outcome.renderOut = render.out.replace (outputName, "OUT");
    outcome.renderErr = render.err.replace (outputName, "OUT");
    scratch[outputName].loadFileAsData (outcome.output);
    return outcome;
}
} // namespace

TEST (RenderLocale, ParsingPrintingAndOutputAreTheSameUnderADecimalCommaLocale)
{
    ScratchFolder scratch;
    writeWav (scratch["in.wav"], burstySignal (9600, 48000.0));

    const auto plain = runUnder ("C", scratch, "c.wav");
    const auto german = runUnder ("de_DE.UTF-8", scratch, "de.wav");

    EXPECT_TRUE (plain.info.contains ("-20.5")) << plain.info;
    EXPECT_EQ (german.info, plain.info);
    EXPECT_EQ (german.renderOut, plain.renderOut);
    EXPECT_EQ (german.renderErr, plain.renderErr);
    EXPECT_GT (plain.output.getSize(), 0u);
    EXPECT_TRUE (german.output == plain.output);
}
