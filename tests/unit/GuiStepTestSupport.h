#pragma once

// Shared by the tests of the step grid and its parts: finding children, synthetic mouse
// events, a recording button listener and a counter of repaint requests.

#include "GuiTestSupport.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace kvz::steptest
{
    /** The direct children of a component with the given name, in z-order (back first). */
    inline std::vector<juce::Component*> childrenNamed (juce::Component& parent, const juce::String& name)
    {
        std::vector<juce::Component*> found;
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                found.push_back (c);
        return found;
    }

    /** A mouse event on the component at a point of its own, as a left click delivers it. */
    inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> at,
                                         juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                         int clicks = 1)
    {
        const auto time = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, time, at, time, clicks, false);
    }

    /** A press and release at one point. */
    inline void clickAt (juce::Component& c, juce::Point<float> at)
    {
        const auto e = mouseEventAt (c, at);
        c.mouseDown (e);
        c.mouseUp (e);
    }

    /** A press at start, count drag events each a further step away, and a release. */
    inline void dragFrom (juce::Component& c, juce::Point<float> start, juce::Point<float> step, int count,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto down = mouseEventAt (c, start, mods);
        c.mouseDown (down);
        for (int i = 1; i <= count; ++i)
        {
            const auto at = start + step * (float) i;
            const auto time = juce::Time::getCurrentTime();
            c.mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                           juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                           &c, &c, time, start, time, 1, false));
        }
        c.mouseUp (down);
    }

    /** Remembers the component ID of every button that reports a click. */
    struct RecordingButtonListener : juce::Button::Listener
    {
        void buttonClicked (juce::Button* b) override { clickedIDs.add (b->getComponentID()); }
        juce::StringArray clickedIDs;
    };

    /**
        Counts the repaint requests that reach a component from itself or any child, headless.

        A repaint climbs the parent chain to the first component with a cached image, which is
        asked to invalidate the area; this image only counts. While it is installed the
        component paints nothing, so take it off (destroy the counter) before painting into an
        image. The component must be visible, else no request climbs past it.
    */
    class ScopedRepaintCounter
    {
    public:
        explicit ScopedRepaintCounter (juce::Component& c) : component (c)
        {
            auto owned = std::make_unique<CountingImage> (c);
            image = owned.get();
            component.setCachedComponentImage (owned.release());   // the component owns it from here
            reset();
        }

        ~ScopedRepaintCounter()
        {
            if (component.getCachedComponentImage() == image)
                component.setCachedComponentImage (nullptr);
        }

        int count() const noexcept               { return image->requests; }
        juce::Rectangle<int> area() const        { return image->dirty; }
        void reset() noexcept                    { image->requests = 0; image->dirty = {}; }

    private:
        struct CountingImage : juce::CachedComponentImage
        {
            explicit CountingImage (juce::Component& c) : owner (c) {}

            void paint (juce::Graphics&) override {}
            bool invalidateAll() override            { return invalidate (owner.getLocalBounds()); }
            bool invalidate (const juce::Rectangle<int>& a) override
            {
                ++requests;
                dirty = dirty.isEmpty() ? a : dirty.getUnion (a);
                return true;
            }
            void releaseResources() override {}

            juce::Component& owner;
            int requests = 0;
            juce::Rectangle<int> dirty;
        };

        juce::Component& component;
        CountingImage* image = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ScopedRepaintCounter)
    };
}
