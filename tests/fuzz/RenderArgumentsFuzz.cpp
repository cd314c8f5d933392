// Fuzz target: vexa-render's command line and its parameter values.
//
// The input is a command line, its arguments separated by zero bytes as in argv. It is parsed as
// vexa-render parses it; then every argument of the form ID=VALUE (with or without a leading
// --set) is resolved against the plug-in's parameters as vexa-render resolves --set, and the
// assignments of a command line that parsed are applied. Allowed outcomes: a result that keeps
// the documented limits, or a refusal with a message (UsageError for the command line,
// RenderError for a value). Anything else (another exception, a crash, a hang, an empty or
// runaway message, a parameter outside 0..1) is a finding.
//
// The parameters are the plug-in's own, seen the way JUCE's VST3 hosting shows them to
// vexa-render: by the numeric ID the VST3 wrapper derives from the string ID, with the step
// counts, texts and labels the wrapper passes through, and the wrapper's bypass switch last.

#include "FuzzSupport.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "RenderError.h"
#include "RenderOptions.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace vexa::render;

namespace
{
/** A plug-in parameter as JUCE's VST3 hosting presents it (see juce_VST3PluginFormat.cpp). */
class HostedView final : public juce::HostedAudioProcessorParameter
{
public:
    HostedView (juce::RangedAudioParameter& parameterToShow, juce::String vst3Id)
        : parameter (parameterToShow), id (std::move (vst3Id)) {}

    float getValue() const override { return parameter.getValue(); }
    void setValue (float v) override { parameter.setValue (juce::jlimit (0.0f, 1.0f, v)); }
    float getDefaultValue() const override { return parameter.getDefaultValue(); }
    juce::String getName (int maximumLength) const override { return parameter.getName (maximumLength); }
    juce::String getLabel() const override { return parameter.getLabel(); }

    // The wrapper sends a step count only for discrete parameters; the host turns none into
    // the default number of steps.
    int getNumSteps() const override
    {
        return parameter.isDiscrete() ? parameter.getNumSteps() : juce::AudioProcessor::getDefaultNumParameterSteps();
    }
    bool isDiscrete() const override { return getNumSteps() != juce::AudioProcessor::getDefaultNumParameterSteps(); }

    juce::String getText (float v, int maximumLength) const override { return parameter.getText (v, 128).substring (0, maximumLength); }
    float getValueForText (const juce::String& text) const override { return parameter.getValueForText (text); }
    juce::String getParameterID() const override { return id; }

private:
    juce::RangedAudioParameter& parameter;
    const juce::String id;
};

/** Just enough of a hosted plug-in for ParameterTable: the parameters and the bypass. */
class HostedPlugin final : public juce::AudioPluginInstance
{
public:
    explicit HostedPlugin (VexaProcessor& plugin)
    {
        for (auto* p : plugin.getParameters())
        {
            auto& ranged = *static_cast<juce::RangedAudioParameter*> (p);
            shown.push_back (&ranged);
            addHostedParameter (std::make_unique<HostedView> (ranged, juce::String (vst3ParameterNumber (ranged.getParameterID()))));
        }
        shown.push_back (&bypass);
        addHostedParameter (std::make_unique<HostedView> (bypass, juce::String (0x7ffffffeu)));
    }

    /** Every parameter back at its default, so that each input starts alike. */
    void resetParameters()
    {
        for (auto* p : shown)
            p->setValue (p->getDefaultValue());
    }

    juce::AudioProcessorParameter* getBypassParameter() const override { return getParameters().getLast(); }

    void fillInPluginDescription (juce::PluginDescription&) const override {}
    const juce::String getName() const override { return "Vexa Compressor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::AudioParameterBool bypass { juce::ParameterID { "bypass", 1 }, "Bypass", false };
    std::vector<juce::RangedAudioParameter*> shown;
};

struct Fixture
{
    VexaProcessor plugin;
    HostedPlugin hosted { plugin };
    ParameterTable table { hosted };
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

/** A refusal's message: there, and not runaway. */
void checkMessage (const std::exception& error, size_t inputSize, const char* what)
{
    const auto message = std::string (error.what());
    FUZZ_CHECK (! message.empty(), "%s refused with an empty message", what);
    FUZZ_CHECK (message.size() <= 400 + 4 * inputSize, "%s refused with a message of %zu bytes for an input of %zu", what,
                message.size(), inputSize);
    FUZZ_CHECK (message.front() != ' ', "%s message badly framed: '%s'", what, message.c_str());
}

void checkParameters (const ParameterTable& table, const char* when)
{
    for (const auto& entry : table.entries())
    {
        const float value = entry.parameter->getValue();
        FUZZ_CHECK (value >= 0.0f && value <= 1.0f, "%s: %s = %.9g", when, entry.id.toRawUTF8(), (double) value);
    }
}

void checkOptions (const RenderOptions& options)
{
    FUZZ_CHECK (options.blockSize >= 1 && options.blockSize <= kMaxBlockSize, "block size %d accepted", options.blockSize);
    for (const auto& a : options.assignments)
        FUZZ_CHECK (a.id.isNotEmpty() && a.value.isNotEmpty() && a.id == a.id.trim() && a.value == a.value.trim(),
                    "assignment '%s' = '%s' accepted", a.id.toRawUTF8(), a.value.toRawUTF8());
    if (options.showHelp)
        return;
    FUZZ_CHECK (options.input.has_value() == options.output.has_value(), "an input without an output, or the reverse");
    FUZZ_CHECK (! options.input.has_value() || *options.input != *options.output, "the output would overwrite the input");
    FUZZ_CHECK (options.rendersAudio() || options.showInfo || options.stateToSave.has_value(), "a command line with nothing to do");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Arguments as the program receives them: zero-terminated byte strings.
    std::vector<std::string> pieces;
    for (size_t start = 0; start < size;)
    {
        const auto* begin = reinterpret_cast<const char*> (data) + start;
        const auto* end = static_cast<const char*> (std::memchr (begin, 0, size - start));
        const size_t length = end != nullptr ? (size_t) (end - begin) : size - start;
        pieces.emplace_back (begin, length);
        start += length + 1;
    }
    std::vector<const char*> argv;
    for (const auto& piece : pieces)
        argv.push_back (piece.c_str());

    auto& f = fixture();
    f.hosted.resetParameters();

    // The command line, decoded and parsed as vexa-render does.
    juce::StringArray arguments;
    try
    {
        arguments = argumentsFromUtf8 ((int) argv.size(), argv.data());
        const auto options = parseRenderArguments (arguments, juce::File ("/nonexistent/working/directory"));
        checkOptions (options);

        try
        {
            f.table.apply (options.assignments);
        }
        catch (const RenderError& error)
        {
            checkMessage (error, size, "--set");
            FUZZ_CHECK (error.exitCode == exitFailure, "a value refused with exit code %d", error.exitCode);
        }
        checkParameters (f.table, "after applying the command line's --set options");
    }
    catch (const UsageError& error)
    {
        checkMessage (error, size, "the command line");
        FUZZ_CHECK (error.exitCode == exitUsage, "a command line refused with exit code %d", error.exitCode);
    }

    // Every ID=VALUE on its own, as --set resolves it.
    for (auto argument : arguments)
    {
        if (argument.startsWith ("--set="))
            argument = argument.substring (6);
        const int equals = argument.indexOfChar ('=');
        if (equals < 0)
            continue;

        const auto id = argument.substring (0, equals).trim();
        const auto value = argument.substring (equals + 1).trim();
        try
        {
            const float normalised = f.table.normalisedValue (id, value);
            FUZZ_CHECK (normalised >= 0.0f && normalised <= 1.0f, "%s=%s resolved to %.9g", id.toRawUTF8(), value.toRawUTF8(),
                        (double) normalised);
        }
        catch (const RenderError& error)
        {
            checkMessage (error, size, "a value");
            FUZZ_CHECK (error.exitCode == exitFailure, "a value refused with exit code %d", error.exitCode);
        }
    }
    return 0;
}
