#pragma once

#include "files/KvXmlFile.h"
#include <string>

// Documents of the largest size the readers take, in the shapes that make JUCE's writer build
// many times their size. The settings files: each start of an instance repairs their missing
// window size and writes them back.
namespace kvz::test
{
    /** A root element name of this many characters. */
    inline std::string longElementName (size_t length)
    {
        return "K" + std::string (length - 1, 'e');
    }

    /** 4,000 attributes of ten '"' each (in single quotes, so one byte each; about as many
        different names as a document may hold) after a root name of what they leave of 128 KiB
        (about 55,000 characters). JUCE's writer made over 200 MB of it. */
    inline std::string quotesSettingsText()
    {
        std::string attributes;
        for (int i = 0; i < 4000; ++i)
            attributes += " a" + std::to_string (i) + "='\"\"\"\"\"\"\"\"\"\"'";

        return "<" + longElementName (KvXmlFile::maxTextBytes - attributes.size() - 3) + attributes + "/>";
    }

    /** A 65,000-character root name, then short plain attributes up to 128 KiB (fewer than 4,000,
        as many different names as a document may hold). JUCE's writer made 62 MB of it. */
    inline std::string longNameSettingsText()
    {
        std::string text = "<" + longElementName (65000);
        for (int i = 0; text.size() + 24 < KvXmlFile::maxTextBytes; ++i)
            text += " b" + std::to_string (i) + "=\"xxxxxxxxx\"";
        return text + "/>";
    }

    /** Chains of elements 255 deep below the root, as many as fit in 128 KiB. */
    inline std::string deepNestingText()
    {
        std::string chain;
        for (int k = 1; k < KvXmlFile::maxDepth; ++k)
            chain = "<d>" + chain + "</d>";

        std::string text = "<r>";
        while (text.size() + chain.size() + 4 <= KvXmlFile::maxTextBytes)
            text += chain;
        return text + "</r>";
    }
}
