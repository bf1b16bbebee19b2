#pragma once

#include <juce_core/juce_core.h>

/** The text and byte forms of the state element: numbers as attribute text, and the
    host state block ("VC2!", 32-bit little-endian length, one line of UTF-8, a zero byte). */
class KvStateCodec
{
public:
    static constexpr juce::uint32 blockMagic = 0x21324356;   // "VC2!" read little-endian
    static constexpr size_t blockHeaderBytes = 8;
    static constexpr size_t minBlockBytes = blockHeaderBytes + 1;

    /** Up to 20 significant digits, no trailing zeros, independent of the C locale:
        0.79f -> "0.79000002145767211914", 1.5 -> "1.5", 0 -> "0". */
    static juce::String formatNumber (double value);

    /** Replaces the block's content with the element on one line, without an XML declaration. */
    static void writeBlock (const juce::XmlElement& element, juce::MemoryBlock& block);

    /** The element a host block holds, or null when the block is to be ignored. Never reads
        outside [data, data + sizeInBytes). */
    static std::unique_ptr<juce::XmlElement> readBlock (const void* data, int sizeInBytes);
};
