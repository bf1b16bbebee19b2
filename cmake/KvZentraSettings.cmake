# Identity of the plug-in and the JUCE settings every target of the project shares.

set(KVZ_PRODUCT_NAME "KV-ZENTRA_free")
set(KVZ_COMPANY_NAME "KV-Plugins")
set(KVZ_COMPANY_WEBSITE "https://kv-plugins.invalid")
# Debian's JUCE ignores the LV2URI argument, so it is also passed as a definition below.
set(KVZ_LV2_URI "https://kv-plugins.invalid/lv2/kv-zentra-free")

# Features we do not use; each of these also breaks the build or the link on Debian when left on.
set(KVZ_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # Incoming MIDI drives notes only: no hidden MIDI-CC proxy parameters for VST3 hosts.
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

set(KVZ_WARNING_FLAGS -Wall -Wextra -Wno-dangling-pointer)

# Gives an executable the compile settings of the shared code and links it,
# so tests, the host and the benchmarks use the very code the plug-in ships.
function(kvz_link_shared_code target)
    target_link_libraries(${target} PRIVATE KvZentraFree)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:KvZentraFree,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:KvZentraFree,COMPILE_DEFINITIONS>)
endfunction()
