# JUCE's plug-in hosting (juce_audio_processors and juce_audio_utils configured for hosting VST3
# and LV2 plug-ins) as one static library, shared by every test and tool that loads the built
# bundle. The modules below them are the plug-in's own copy (vexa_juce_modules, cmake/JuceModules.cmake).

add_library(vexa_juce_host STATIC)
target_link_libraries(vexa_juce_host
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        vexa_juce_modules
        juce::juce_recommended_config_flags)

target_compile_definitions(vexa_juce_host
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
    INTERFACE
        $<TARGET_PROPERTY:vexa_juce_host,COMPILE_DEFINITIONS>)

target_include_directories(vexa_juce_host
    INTERFACE $<TARGET_PROPERTY:vexa_juce_host,INCLUDE_DIRECTORIES>)

vexa_juce_library_properties(vexa_juce_host)
