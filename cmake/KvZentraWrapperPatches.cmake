# Corrections to JUCE 7.0.5's plug-in clients, kept as patches in cmake/juce-patches (each says
# why in its header) and applied in the order of their names to copies in the build tree; JUCE's
# own files stay untouched. A patch that does not apply exactly (no fuzz) stops configuring, so
# that a different JUCE is looked at again rather than built unmended.

find_program(KVZ_PATCH_EXECUTABLE patch REQUIRED)   # GNU patch, from dpkg-dev (build-essential)

# Applies every patch to fresh copies of the JUCE files it names (paths under the modules'
# folder), then writes the results into out_dir with the same layout.
function(kvz_apply_juce_patches modules out_dir)
    file(GLOB patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/juce-patches/*.patch")
    list(SORT patches)
    if(NOT patches)
        message(FATAL_ERROR "JUCE correction: no patches in ${PROJECT_SOURCE_DIR}/cmake/juce-patches")
    endif()

    set(work "${CMAKE_CURRENT_BINARY_DIR}/juce-patching")
    file(REMOVE_RECURSE "${work}")
    set(patched_files "")

    foreach(patch_file IN LISTS patches)
        file(STRINGS "${patch_file}" targets REGEX "^\\+\\+\\+ b/")
        foreach(target_line IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t]+).*$" "\\1" relative "${target_line}")
            if(NOT relative IN_LIST patched_files)
                if(NOT EXISTS "${modules}/${relative}")
                    message(FATAL_ERROR "JUCE correction: ${patch_file} names ${relative}, which JUCE does not have")
                endif()
                get_filename_component(folder "${work}/${relative}" DIRECTORY)
                file(COPY "${modules}/${relative}" DESTINATION "${folder}")
                list(APPEND patched_files "${relative}")
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${modules}/${relative}")
            endif()
        endforeach()

        execute_process(
            COMMAND "${KVZ_PATCH_EXECUTABLE}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- --strip=1 --directory "${work}" --input "${patch_file}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "JUCE correction: ${patch_file} does not apply exactly to JUCE in ${modules}:\n${output}")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
    endforeach()

    # configure_file leaves a copy whose bytes are the same untouched: no needless rebuild.
    foreach(relative IN LISTS patched_files)
        configure_file("${work}/${relative}" "${out_dir}/${relative}" COPYONLY)
    endforeach()
endfunction()

function(kvz_correct_juce_plugin_clients plugin_target)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)   # the modules' folder
    set(patched "${CMAKE_CURRENT_BINARY_DIR}/juce-corrected")
    kvz_apply_juce_patches("${modules}" "${patched}")

    # VST3: the header is included by the client with <...>, so the corrected copy placed first
    # on the client's include path stands in for it.
    target_include_directories(${plugin_target}_VST3 BEFORE PRIVATE "${patched}")

    # LV2: the client's source itself is replaced by the corrected copy.
    get_target_property(lv2_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(FILTER lv2_sources INCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
    list(LENGTH lv2_sources found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "JUCE correction: the LV2 client target does not build juce_audio_plugin_client_LV2.cpp")
    endif()
    get_target_property(all_lv2_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(REMOVE_ITEM all_lv2_sources ${lv2_sources})
    list(APPEND all_lv2_sources "${patched}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${all_lv2_sources})
endfunction()
