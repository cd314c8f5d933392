#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "StateChunk.h"

#include <cmath>
#include <cstring>

namespace Tarsk
{
namespace
{
    /** Compression ratios n:1, indexed by the ratio choice. */
    constexpr double kRatios[] = { 2.0, 4.0, 10.0 };
    /** Attack times in milliseconds, indexed by the attack choice; index 6 is AUTO. */
    constexpr double kAttackTimes[] = { 0.1, 0.3, 1.0, 3.0, 10.0, 30.0 };
    /** Release times in seconds, indexed by the release choice; index 4 is AUTO. */
    constexpr double kReleaseTimes[] = { 0.1, 0.3, 0.6, 1.2 };

    constexpr int kAutoAttackIndex = 6;
    constexpr int kAutoReleaseIndex = 4;
} // namespace
} // namespace Tarsk

namespace
{
/** How long switching the host's bypass crossfades between the processed and the bypassed signal. */
constexpr double kBypassCrossfadeSeconds = 0.005;

/** ln(10) / 20: turns a gain in dB into the exponent of its linear factor. */
const double kDbToExponent = std::log (10.0) / 20.0;

/** A sample peak in dB; -100 at or below 1e-10. */
float peakDb (float peak) noexcept
{
    return peak > 1e-10f ? 20.0f * std::log10 (peak) : -100.0f;
}

/** Whether two doubles are the same value bit for bit (a cache key compares so, not with ==). */
inline bool sameBits (double a, double b) noexcept
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

//==============================================================================
VexaProcessor::VexaProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", createParameterLayout())
{
    parameterValues.threshold = apvts.getRawParameterValue ("threshold");
    parameterValues.ratio = apvts.getRawParameterValue ("ratio");
    parameterValues.attack = apvts.getRawParameterValue ("attack");
    parameterValues.release = apvts.getRawParameterValue ("release");
    parameterValues.makeup = apvts.getRawParameterValue ("makeup");
    parameterValues.scHPF = apvts.getRawParameterValue ("scHPF");
    parameterValues.stereoLink = apvts.getRawParameterValue ("stereoLink");
    parameterValues.drive = apvts.getRawParameterValue ("drive");
}

VexaProcessor::~VexaProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VexaProcessor::createParameterLayout()
{
    using namespace juce;

    auto floatParameter = [] (const char* id, const char* name, float start, float end, float defaultValue, const char* label)
    {
        return std::make_unique<AudioParameterFloat> (ParameterID { id, 0 }, name,
                                                      NormalisableRange<float> (start, end, 0.1f),
                                                      defaultValue,
                                                      AudioParameterFloatAttributes().withLabel (label));
    };

    std::vector<std::unique_ptr<RangedAudioParameter>> parameters;
    parameters.push_back (floatParameter ("threshold", "Threshold", -40.0f, 0.0f, -10.0f, "dBFS"));
    parameters.push_back (std::make_unique<AudioParameterChoice> (ParameterID { "ratio", 0 }, "Ratio",
                                                                  StringArray { "2:1", "4:1", "10:1" }, 1));
    parameters.push_back (std::make_unique<AudioParameterChoice> (ParameterID { "attack", 0 }, "Attack",
                                                                  StringArray { "0.1ms", "0.3ms", "1ms", "3ms", "10ms", "30ms", "AUTO" }, 2));
    parameters.push_back (std::make_unique<AudioParameterChoice> (ParameterID { "release", 0 }, "Release",
                                                                  StringArray { "0.1s", "0.3s", "0.6s", "1.2s", "AUTO" }, 4));
    parameters.push_back (floatParameter ("makeup", "Makeup", 0.0f, 12.0f, 0.0f, "dB"));
    parameters.push_back (std::make_unique<AudioParameterBool> (ParameterID { "scHPF", 0 }, "SC HPF", false));
    parameters.push_back (std::make_unique<AudioParameterBool> (ParameterID { "stereoLink", 0 }, "Stereo Link", true));
    parameters.push_back (floatParameter ("drive", "Drive", 0.0f, 100.0f, 0.0f, "%"));
    parameters.push_back (std::make_unique<AudioParameterChoice> (ParameterID { "meterMode", 0 }, "Meter Mode",
                                                                  StringArray { "Input", "GR", "Output" }, 1));

    return { parameters.begin(), parameters.end() };
}

//==============================================================================
const juce::String VexaProcessor::getName() const { return "Vexa Compressor"; }

double VexaProcessor::getTailLengthSeconds() const { return 0.0; }
bool VexaProcessor::acceptsMidi() const { return false; }
bool VexaProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* VexaProcessor::createEditor() { return new VexaEditor (*this); }
bool VexaProcessor::hasEditor() const { return true; }

int VexaProcessor::getNumPrograms() { return 1; }
int VexaProcessor::getCurrentProgram() { return 0; }
void VexaProcessor::setCurrentProgram (int) {}
const juce::String VexaProcessor::getProgramName (int) { return {}; }
void VexaProcessor::changeProgramName (int, const juce::String&) {}

bool VexaProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
void VexaProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VexaProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto newState = StateChunk::parse (data, sizeInBytes);

    if (! newState.isValid() || ! newState.getType().toString().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    // A parameter the document does not mention, or gives a value that is not a number, keeps its
    // current value: the framework would reset the first to its default and take NaN for the second.
    // Every other value is kept as the number the parameter takes, inside its range and on its steps
    // (the default when the element has no value), so that the next save writes that number for every
    // parameter even when the document had none, "inf", "1.6" for a choice, or text the framework
    // reads as zero.
    for (auto* parameter : getParameters())
    {
        const auto* ranged = static_cast<juce::RangedAudioParameter*> (parameter);
        const auto& id = ranged->getParameterID();
        const auto& range = ranged->getNormalisableRange();
        const float current = apvts.getRawParameterValue (id)->load();
        bool mentioned = false;

        for (auto child : newState)
        {
            if (child.getProperty ("id").toString() != id)
                continue;

            mentioned = true;
            const auto value = child.hasProperty ("value") ? static_cast<float> (StateChunk::numberFromText (child.getProperty ("value").toString()))
                                                           : ranged->convertFrom0to1 (ranged->getDefaultValue());
            // Inside the range and on its steps (a choice's index, a switch's 0 or 1), as the parameter
            // takes it: the tree must not keep a text the parameter rounded away.
            const auto legal = ranged->convertFrom0to1 (ranged->convertTo0to1 (juce::jlimit (range.start, range.end, value)));
            child.setProperty ("value", std::isnan (value) ? current : legal, nullptr);
        }

        if (! mentioned)
            newState.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", current } }), nullptr);
    }

    apvts.replaceState (newState);
}

//==============================================================================
void VexaProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;

    for (auto& detector : rmsDetectors)
    {
        detector.coef = CoefficientPair::forTime (0.01, sampleRate);
        detector.meanSquare = 0.0;
    }

    const double highPassCoef = 1.0 / (1.0 + std::tan (0.5 * juce::MathConstants<double>::twoPi * 60.0 / sampleRate));

    for (auto& filter : sidechainFilters)
    {
        filter.coef = highPassCoef;
        filter.previousInput = 0.0;
        filter.previousOutput = 0.0;
    }

    for (auto& envelope : envelopes)
        envelope.prepare (sampleRate);

    // The envelopes' manual coefficients are back at their prepared values: the next block sets them.
    derivedFrom = {};

    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    oversampler.initProcessing (static_cast<size_t> (preparedBlockSize));

    resetEngineState();

    const int latency = juce::roundToInt (oversampler.getLatencyInSamples());
    setLatencySamples (latency);

    bypassPath.prepare (latency, preparedBlockSize, juce::jmax (1, juce::roundToInt (kBypassCrossfadeSeconds * sampleRate)));
}

void VexaProcessor::releaseResources()
{
    resetEngineState();
    bypassPath.clear();
}

void VexaProcessor::resetEngineState()
{
    for (auto& detector : rmsDetectors)
        detector.meanSquare = 0.0;

    for (auto& filter : sidechainFilters)
    {
        filter.previousInput = 0.0;
        filter.previousOutput = 0.0;
    }

    for (auto& envelope : envelopes)
        envelope.clearState();

    oversampler.reset();
    blockGainReductionDb = 0.0;
}

//==============================================================================
void VexaProcessor::readParameters() noexcept
{
    settings.thresholdDb = static_cast<double> (parameterValues.threshold->load());
    settings.ratioIndex = static_cast<int32_t> (parameterValues.ratio->load());
    settings.attackIndex = static_cast<int32_t> (parameterValues.attack->load());
    settings.releaseIndex = static_cast<int32_t> (parameterValues.release->load());
    settings.makeupDb = static_cast<double> (parameterValues.makeup->load());
    settings.sidechainHighPassOn = parameterValues.scHPF->load() > 0.5f;
    settings.stereoLinkOn = parameterValues.stereoLink->load() > 0.5f;
    settings.driveAmount = static_cast<double> (parameterValues.drive->load()) / 100.0;
}

void VexaProcessor::updateDerivedValues() noexcept
{
    if (! sameBits (settings.makeupDb, derivedFrom.makeupDb))
        makeupGain = std::exp (settings.makeupDb * kDbToExponent);

    if (settings.ratioIndex != derivedFrom.ratioIndex)
        ratioSlope = 1.0 - 1.0 / Tarsk::kRatios[juce::jlimit (0, 2, settings.ratioIndex)];

    kneeLowDb = settings.thresholdDb - 3.0;
    kneeHighDb = settings.thresholdDb + 3.0;

    // Where the gain computer's target is 0 without a logarithm (see EngineKernel.cpp).
    if (! sameBits (kneeLowDb, derivedFrom.kneeLowDb))
        quietMeanSquare = RmsDetector::largestMeanSquareAtOrBelow (kneeLowDb);

    derivedFrom.kneeLowDb = kneeLowDb;
    derivedFrom.makeupDb = settings.makeupDb;
    derivedFrom.ratioIndex = settings.ratioIndex;

    if (settings.driveAmount > 0.0 && ! sameBits (settings.driveAmount, derivedFrom.driveAmount))
    {
        derivedFrom.driveAmount = settings.driveAmount;
        driveGain = 1.0 + 1.5 * settings.driveAmount;
        driveNormaliser = 1.0 / std::tanh (driveGain);
        driveAsymmetry = 0.02 * settings.driveAmount;
        driveOutputScale = 1.0 / (1.5 + driveAsymmetry);
    }
}

void VexaProcessor::updateEnvelopeTiming() noexcept
{
    const int attackIndex = settings.attackIndex;
    const int releaseIndex = settings.releaseIndex;
    const int32_t autoMode = (attackIndex == Tarsk::kAutoAttackIndex || releaseIndex == Tarsk::kAutoReleaseIndex) ? 1 : 0;
    const bool timingUnchanged = attackIndex == derivedFrom.attackIndex && releaseIndex == derivedFrom.releaseIndex;

    derivedFrom.attackIndex = attackIndex;
    derivedFrom.releaseIndex = releaseIndex;

    for (auto& envelope : envelopes)
    {
        envelope.autoMode = autoMode;

        if (timingUnchanged)
            continue;

        if (attackIndex >= 0 && attackIndex < Tarsk::kAutoAttackIndex)
            envelope.manualAttack = CoefficientPair::forTime (Tarsk::kAttackTimes[attackIndex] * 0.001, envelope.sampleRate);

        if (releaseIndex >= 0 && releaseIndex < Tarsk::kAutoReleaseIndex)
            envelope.manualRelease = CoefficientPair::forTime (Tarsk::kReleaseTimes[releaseIndex], envelope.sampleRate);
    }
}

//==============================================================================
void VexaProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer, false);
}

void VexaProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer, true);
}

void VexaProcessor::runBlock (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getWritePointer (1);
    const int numSamples = buffer.getNumSamples();

    inputMeter.store (peakDb (engineKernel->peak (left, right, numSamples)));

    if (bypassed && ! bypassPath.isPrepared())
    {
        // Never prepared: no latency to match and no copy to run the engine on; the input passes.
        outputMeter.store (inputMeter.load());
        gainReductionMeter.store (0.0f);
        return;
    }

    readParameters();
    updateDerivedValues();
    updateEnvelopeTiming();
    bypassPath.beginBlock (bypassed);

    // A host that breaks its promise and passes more samples than prepared gets the block
    // processed in slices the oversampler can hold; a host that keeps it sees one slice.
    const int sliceLength = preparedBlockSize > 0 ? preparedBlockSize : juce::jmax (1, numSamples);
    double deepestGainChangeDb = 0.0;

    for (int start = 0; start < numSamples; start += sliceLength)
    {
        const int length = juce::jmin (sliceLength, numSamples - start);
        // The engine runs on the block itself or, while bypassed, on a copy of it.
        auto engine = bypassPath.beginSlice (buffer, start, length);
        deepestGainChangeDb = juce::jmin (deepestGainChangeDb, runEngine (engine.buffer.getWritePointer (0, engine.start),
                                                                          engine.buffer.getWritePointer (1, engine.start),
                                                                          length));
        bypassPath.endSlice (buffer, start, length);
    }

    blockGainReductionDb = deepestGainChangeDb;

    outputMeter.store (peakDb (engineKernel->peak (left, right, numSamples)));
    gainReductionMeter.store (bypassed ? 0.0f : static_cast<float> (blockGainReductionDb));
}

vexa::simd::CompressorSlice VexaProcessor::compressorSlice() noexcept
{
    vexa::simd::CompressorSlice c;
    c.thresholdDb = settings.thresholdDb;
    c.ratioSlope = ratioSlope;
    c.kneeLowDb = kneeLowDb;
    c.kneeHighDb = kneeHighDb;
    c.makeupGain = makeupGain;
    c.quietMeanSquare = quietMeanSquare;
    c.dbToExponent = kDbToExponent;
    c.sidechainHighPassOn = settings.sidechainHighPassOn;
    c.stereoLinkOn = settings.stereoLinkOn;
    c.detectors = rmsDetectors.data();
    c.sidechainFilters = sidechainFilters.data();
    c.envelopes = envelopes.data();
    return c;
}

double VexaProcessor::runSampleLoop (float* left, float* right, int numSamples) noexcept
{
    auto compressor = compressorSlice();
    return engineKernel->compress (compressor, left, right, numSamples);
}

double VexaProcessor::runEngine (float* left, float* right, int numSamples) noexcept
{
    const auto* stage = oversampler.getStage();

    // Before the first preparation there is no stage: the compressor runs alone.
    if (stage == nullptr)
        return runSampleLoop (left, right, numSamples);

    auto compressor = compressorSlice();
    const vexa::simd::DriveShape shape { driveGain, driveNormaliser, driveAsymmetry, driveOutputScale };
    return engineKernel->compressAndDrive (compressor, *stage, settings.driveAmount > 0.0, shape, left, right, numSamples);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VexaProcessor();
}
