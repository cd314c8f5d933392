# The JUCE modules the plug-in and the hosting side (vexa-render, the tests, the tools) configure
# alike, compiled once into one static library that both link: everything below
# juce_audio_processors. JUCE adds a module's sources to every target that links it; here they
# are taken off the modules and compiled in vexa_juce_modules alone. What differs between the two
# sides stays with each: juce_audio_processors (plug-in client or plug-in host) is still compiled
# inside the plug-in's shared code and inside vexa_juce_host, which also has juce_audio_utils.
#
# The library is configured as the hosting side needs it: modal loops are permitted, which adds
# the synchronous dialog and dispatch-loop functions (MessageManager::runDispatchLoopUntil, which
# the host tests run). They are non-virtual additions (bar MultiDocumentPanel, which nothing here
# uses), so the plug-in's own code, compiled without them, sees the same classes; it cannot call
# them, and nothing else in these modules changes with the setting.

# A static library of JUCE code that ends up in the plug-in: position-independent, nothing exported;
# and Debian's JUCE decodes images with the system's libpng and libjpeg.
function(vexa_juce_library_properties target)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(${target} PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endfunction()

set(VEXA_SHARED_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_dsp)

add_library(vexa_juce_modules STATIC)

foreach(_module IN LISTS VEXA_SHARED_JUCE_MODULES)
    get_target_property(_sources ${_module} INTERFACE_JUCE_MODULE_SOURCES)
    target_sources(vexa_juce_modules PRIVATE ${_sources})
    set_property(TARGET ${_module} PROPERTY INTERFACE_SOURCES "")
endforeach()

# The modules' include paths, definitions and system libraries reach every target that links
# them, as before; only their sources have moved.
target_link_libraries(vexa_juce_modules
    PUBLIC
        juce::juce_gui_extra
        juce::juce_audio_devices
        juce::juce_dsp
    PRIVATE
        juce::juce_recommended_config_flags)

# The settings both sides give these modules. The plug-in and vexa_juce_host set the same ones.
target_compile_definitions(vexa_juce_modules
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
    PRIVATE
        JUCE_MODAL_LOOPS_PERMITTED=1)

vexa_juce_library_properties(vexa_juce_modules)
