# One-line corrections to JUCE 7.0.5's plug-in clients, built from corrected copies in the build
# tree (JUCE's own files stay untouched). Configuring stops when a line to correct is not found
# exactly once, so that a different JUCE is looked at again rather than built unmended.
#  - VST3: the client copied each input bus's channel mapping (it owns a std::vector) in every
#    block: one allocation and one free on the audio thread per block.
#  - LV2: the client copied from the audio input ports without looking whether the host
#    connected them; a host may leave them unconnected (NULL).
#  - LV2: the client resized its audio buffer to each block keeping the old content, which
#    reallocates whenever a block is longer than the one before. The inputs are copied in anew
#    every block, so nothing needs keeping, and the buffer prepared for the longest block stays.
#  - LV2: the client told the host only of values that changed after it started, and ignored a
#    host's patch:Get, so a host never learnt the values a fresh instance starts with (its
#    controls showed 0). Every value now goes out as a patch:Set in the first block, and again
#    after each patch:Get (Ardour sends one when it builds its controls). Only flags are set on
#    the audio thread: the patch:Sets are written by the client's own loop over changed values.

# Replaces `old` by `new` in the variable named `text_var` holding the text of `source`.
function(kvz_correct_line text_var source old new)
    set(text "${${text_var}}")
    string(LENGTH "${text}" length)
    string(REPLACE "${old}" "" rest "${text}")
    string(LENGTH "${rest}" restLength)
    string(LENGTH "${old}" oldLength)
    math(EXPR found "(${length} - ${restLength}) / ${oldLength}")
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "JUCE correction: expected the line\n  ${old}\nonce in ${source}, found it ${found} times")
    endif()
    string(REPLACE "${old}" "${new}" text "${text}")
    set(${text_var} "${text}" PARENT_SCOPE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()

# Rewritten only when it changes: no needless rebuild.
function(kvz_write_if_changed file text)
    set(previous "")
    if(EXISTS "${file}")
        file(READ "${file}" previous)
    endif()
    if(NOT previous STREQUAL text)
        file(WRITE "${file}" "${text}")
    endif()
endfunction()

function(kvz_correct_juce_plugin_clients plugin_target)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)   # the modules' folder
    set(patched "${CMAKE_CURRENT_BINARY_DIR}/juce-corrected")

    # VST3: the header is included by the client with <...>, so a copy placed first on the
    # client's include path stands in for it.
    set(vst3_common "${modules}/juce_audio_processors/format_types/juce_VST3Common.h")
    file(READ "${vst3_common}" text)
    kvz_correct_line(text "${vst3_common}"
        "const auto mapping = map[busIndex];"
        "const auto& mapping = map[busIndex];")
    kvz_write_if_changed("${patched}/juce_audio_processors/format_types/juce_VST3Common.h" "${text}")
    target_include_directories(${plugin_target}_VST3 BEFORE PRIVATE "${patched}")

    # LV2: the client's source itself is replaced by the corrected copy.
    set(lv2_client "${modules}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    file(READ "${lv2_client}" text)
    kvz_correct_line(text "${lv2_client}"
        "audio.copyFrom (i, 0, ports.getBufferForAudioInput (i), audio.getNumSamples());"
        "if (const auto* input = ports.getBufferForAudioInput (i)) audio.copyFrom (i, 0, input, audio.getNumSamples()); else audio.clear (i, 0, audio.getNumSamples());")
    kvz_correct_line(text "${lv2_client}"
        "audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);"
        "audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), false, false, true);")
    kvz_correct_line(text "${lv2_client}"
        "    struct Options"
        "    void announceAll() noexcept { for (auto* param : legacyParameters) stateCache.setValueAndBits ((size_t) param->getParameterIndex(), param->getValue(), newClientValue); }\n\n    struct Options")
    kvz_correct_line(text "${lv2_client}"
        "        processor.addListener (this);"
        "        processor.addListener (this); announceAll();")
    kvz_correct_line(text "${lv2_client}"
        "            patchSetHelper.processPatchSet (event, Callback { *this });"
        "            patchSetHelper.processPatchSet (event, Callback { *this }); if (event->body.type == patchSetHelper.mLV2_ATOM__Object && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == mLV2_PATCH__Get) parameters.announceAll();")
    kvz_correct_line(text "${lv2_client}"
        "    X (LV2_PATCH__Set)"
        "    X (LV2_PATCH__Set) X (LV2_PATCH__Get)")
    kvz_write_if_changed("${patched}/juce_LV2_Client.cpp" "${text}")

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
