#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where JUCE's V2 text-button drawing puts a caption: most of our button looks keep
    that placement but use fonts and colours of their own. */
struct KvButtonTextBox
{
    int leftIndent = 0;
    int rightIndent = 0;
    int yIndent = 0;
    int textWidth = 0;

    /** Indents for a caption font of the given height; edges joined to a neighbour get
        a smaller indent unless ignoreConnectedEdges is set. */
    static KvButtonTextBox forButton (const juce::Button& button, float fontHeight,
                                      bool ignoreConnectedEdges = false) noexcept;

    /** True when the indents leave room for a caption at all. */
    bool hasRoom() const noexcept { return textWidth > 0; }

    /** The caption rectangle inside a button of the given height. */
    juce::Rectangle<int> area (int buttonHeight) const noexcept
    {
        return { leftIndent, yIndent, textWidth, buttonHeight - 2 * yIndent };
    }

    /** Draws a caption on one line, centred in this box for the font; nothing when there is no room. */
    static void drawCaption (juce::Graphics&, const juce::Button&, const juce::String& text,
                             const juce::Font&, float minimumHorizontalScale,
                             bool ignoreConnectedEdges = false);
};
