#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Mouse gestures delivered straight to a component, headless, as the user makes them.
*/
namespace kvz::guitest
{
    class MouseHand
    {
    public:
        explicit MouseHand (juce::Component& target) : component (target) {}

        void press (juce::Point<float> at)
        {
            start = last = at;
            component.mouseDown (event (at, leftButton()));
        }

        void dragTo (juce::Point<float> to)
        {
            last = to;
            component.mouseDrag (event (to, leftButton()));
        }

        /** Lets go where the mouse last was. */
        void release()
        {
            component.mouseUp (event (last, {}));
        }

    private:
        static juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }

        juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods) const
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, &component, &component, now, start, now, 1, false);
        }

        juce::Component& component;
        const juce::Time now = juce::Time::getCurrentTime();
        juce::Point<float> start, last;
    };

    /** Presses the mouse at start, moves it through the points and releases it at the last. */
    inline void mouseDrag (juce::Component& c, juce::Point<float> start, std::initializer_list<juce::Point<float>> moves)
    {
        MouseHand hand (c);
        hand.press (start);
        for (auto p : moves)
            hand.dragTo (p);
        hand.release();
    }
}
