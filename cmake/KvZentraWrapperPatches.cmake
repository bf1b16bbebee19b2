# Two one-line corrections to JUCE 7.0.5's plug-in clients, built from patched copies in the
# build tree (JUCE's own files stay untouched). Configuring stops when a line to correct is not
# found exactly once, so that a different JUCE is looked at again rather than built unmended.
#  - VST3: the client copied each input bus's channel mapping (it owns a std::vector) in every
#    block, one allocation and one free on the audio thread per block.
#  - LV2: the client copied from the audio input ports without looking whether the host
#    connected them; a host may leave them unconnected (NULL).

# Writes a copy of `original` to `copy` with the text `old` replaced by `new`.
function(kvz_write_corrected_copy original copy old new)
    file(READ "${original}" text)
    string(LENGTH "${text}" length)
    string(REPLACE "${old}" "" rest "${text}")
    string(LENGTH "${rest}" restLength)
    string(LENGTH "${old}" oldLength)
    math(EXPR found "(${length} - ${restLength}) / ${oldLength}")
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "JUCE correction: expected the line\n  ${old}\nonce in ${original}, found it ${found} times")
    endif()

    string(REPLACE "${old}" "${new}" corrected "${text}")
    set(previous "")
    if(EXISTS "${copy}")
        file(READ "${copy}" previous)
    endif()
    if(NOT previous STREQUAL corrected)     # rewritten only when it changes: no needless rebuild
        file(WRITE "${copy}" "${corrected}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
endfunction()

function(kvz_correct_juce_plugin_clients plugin_target)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)   # the modules' folder
    set(patched "${CMAKE_CURRENT_BINARY_DIR}/juce-corrected")

    # VST3: the header is included by the client with <...>, so a copy placed first on the
    # client's include path stands in for it.
    kvz_write_corrected_copy(
        "${modules}/juce_audio_processors/format_types/juce_VST3Common.h"
        "${patched}/juce_audio_processors/format_types/juce_VST3Common.h"
        "const auto mapping = map[busIndex];"
        "const auto& mapping = map[busIndex];")
    target_include_directories(${plugin_target}_VST3 BEFORE PRIVATE "${patched}")

    # LV2: the client's source itself is replaced by the corrected copy.
    kvz_write_corrected_copy(
        "${modules}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp"
        "${patched}/juce_LV2_Client.cpp"
        "audio.copyFrom (i, 0, ports.getBufferForAudioInput (i), audio.getNumSamples());"
        "if (const auto* input = ports.getBufferForAudioInput (i)) audio.copyFrom (i, 0, input, audio.getNumSamples()); else audio.clear (i, 0, audio.getNumSamples());")

    get_target_property(lv2_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(FILTER lv2_sources INCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
    list(LENGTH lv2_sources found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "JUCE correction: the LV2 client target does not build juce_audio_plugin_client_LV2.cpp")
    endif()
    get_target_property(all_lv2_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(REMOVE_ITEM all_lv2_sources ${lv2_sources})
    list(APPEND all_lv2_sources "${patched}/juce_LV2_Client.cpp")
    set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${all_lv2_sources})
endfunction()
