#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Base of every look of the window: the V3 look with a few colours of our own and
    the lookup that resolves the window's typeface names to the embedded fonts.

    JUCE asks only the default look for typefaces, so the lookup is in force once a look
    of this family is the default (the editor installs one).
*/
class KvZENTRA_CLAF_Common : public juce::LookAndFeel_V3
{
public:
    KvZENTRA_CLAF_Common();
    ~KvZENTRA_CLAF_Common() override;

    /** The embedded face whose name equals the font's typeface name, else "Robot Bold";
        style and height play no part. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** Filled only by the note display look. */
    juce::StringArray noteNames;

    /** A bold font of the given typeface name and height, as every look of the window makes them. */
    static juce::Font makeFont (const juce::String& typefaceName, float height);

    /** Draws a text button's text inside JUCE's standard text-button indents:
        the indents come from indentFont, the text is drawn in textFont. Draws nothing
        when the indents leave no width. */
    static void drawIndentedButtonText (juce::Graphics&, juce::TextButton&,
                                        const juce::Font& indentFont, const juce::Font& textFont,
                                        juce::Justification);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_Common)
};
