#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The drawing shared by the flat setting knobs: rings in fixed greys, a bar pointer,
    a hover frame and a value text in the middle. The two flat looks differ only in the
    shape they pass in.
*/
struct KvFlatKnobPainter
{
    struct Ring
    {
        float startAngle, endAngle, innerProportion;
        juce::uint32 colour;
    };

    struct Shape
    {
        std::vector<Ring> rings;
        float pointerLengthOfRadius;
        float textTopOfDiameter;
        bool truncateFontHeight;
        float fontOfArea;       // of the text area's height when truncated, else of the knob's diameter
    };

    struct MouseState
    {
        bool overOrDragging = false;    // shows the frame
        bool overOrPressed = false;     // darkens the pointer

        static MouseState of (const juce::Slider&);
    };

    static void paint (juce::Graphics&, int x, int y, int width, int height,
                       float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                       juce::Slider&, const Shape&, const juce::String& valueText, MouseState);
};
