#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/**
    A text's characters, each reached at once: a juce::String walks its UTF-8 from the start for
    every index and every substring, which makes a pass over a long name quadratic.
*/
class KvTextCharacters
{
public:
    explicit KvTextCharacters (const juce::String& text)
    {
        for (auto c : text)
            characters.push_back (c);
    }

    int size() const noexcept                               { return (int) characters.size(); }
    juce::juce_wchar operator[] (int index) const noexcept  { return characters[(size_t) index]; }

    juce::String substring (juce::Range<int> range) const
    {
        return { juce::CharPointer_UTF32 (characters.data() + range.getStart()), (size_t) range.getLength() };
    }

private:
    std::vector<juce::juce_wchar> characters;
};
