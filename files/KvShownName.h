#pragma once

#include <juce_core/juce_core.h>

/** Names from outside (paths, link targets, folder listings, arguments) as a message shows them:
    no name can write a control character to a terminal, nor fake a line in a message box.
    Each byte of a control character (C0, DEL, and C1 as U+0080 to U+009F) and each byte that is
    not part of valid UTF-8 (KvUtf8Name::isValid) is shown as \xHH, two capital hex digits, and
    a backslash as \\; everything else as it is. Read back, the form gives the name's bytes. */
struct KvShownName
{
    static juce::String of (const char* bytes, size_t numBytes);
    static juce::String of (const char* name);
    static juce::String of (const juce::String& name);
};
