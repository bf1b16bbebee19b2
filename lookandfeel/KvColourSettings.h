#pragma once

#include <juce_graphics/juce_graphics.h>

/** One entry of a colour table: a JUCE colour ID and the ARGB value it gets. */
struct KvColourSetting
{
    int colourId;
    juce::uint32 argb;
};

/** Sets a table of colours on a look or a component, in the table's order. */
template <typename Target, typename Table>
void applyColourSettings (Target& target, const Table& table)
{
    for (const auto& c : table)
        target.setColour (c.colourId, juce::Colour (c.argb));
}

template <typename Target>
void applyColourSettings (Target& target, std::initializer_list<KvColourSetting> table)
{
    applyColourSettings<Target, std::initializer_list<KvColourSetting>> (target, table);
}
