#pragma once

#include "GuiStepTestSupport.h"
#include "LafTestSupport.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

/**
    Helpers for the row panel's tests, on top of the step grid's: drags, double-clicks and
    wheel moves, finding children anywhere in a tree, painting a component without its
    children, and a slider listener that stands in for the editor's set-all handling.
*/
namespace kvz::rowtest
{
    using kvz::steptest::mouseEventAt;
    using kvz::steptest::RecordingButtonListener;
    using kvz::steptest::ScopedRepaintCounter;

    /** Presses at start, moves through the points and releases at the last, as the mouse would. */
    inline void pressAndDrag (juce::Component& c, juce::Point<float> start, std::initializer_list<juce::Point<float>> moves = {})
    {
        c.mouseDown (mouseEventAt (c, start));
        auto last = start;
        for (auto p : moves)
            c.mouseDrag (mouseEventAt (c, last = p));
        c.mouseUp (mouseEventAt (c, last, {}));
    }

    inline void click (juce::Component& c, float x, float y)   { pressAndDrag (c, { x, y }); }

    inline void doubleClick (juce::Component& c, juce::Point<float> p)
    {
        const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        c.mouseDown (mouseEventAt (c, p, down, 2));
        c.mouseDoubleClick (mouseEventAt (c, p, down, 2));
        c.mouseUp (mouseEventAt (c, p, {}, 2));
    }

    /** What JUCE's X11 peer reports for one notch of a mouse wheel (a Button4 or Button5
        press): deltaY of +-50/256, not smooth. */
    constexpr float wheelNotch = 50.0f / 256.0f;

    /** One wheel event at the component's centre; a smooth one as a touchpad sends it. */
    inline void wheel (juce::Component& c, float deltaY, bool smooth = false)
    {
        static int tick = 0;
        const auto p = c.getLocalBounds().getCentre().toFloat();
        // A wheel event at a time of its own: the slider ignores repeats of one event.
        const auto when = juce::Time (juce::Time::currentTimeMillis() + ++tick);
        juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, when, p, when, 0, false);
        juce::MouseWheelDetails details { 0.0f, deltaY, false, smooth, false };
        c.mouseWheelMove (e, details);
    }

    /** Every component of type T below root (depth first, in child order) that passes the test. */
    template <typename T>
    std::vector<T*> findAll (juce::Component& root, std::function<bool (T&)> test = nullptr)
    {
        std::vector<T*> found;
        for (auto* child : root.getChildren())
        {
            if (auto* t = dynamic_cast<T*> (child); t != nullptr && (test == nullptr || test (*t)))
                found.push_back (t);

            auto below = findAll<T> (*child, test);
            found.insert (found.end(), below.begin(), below.end());
        }
        return found;
    }

    template <typename T>
    std::vector<T*> findNamed (juce::Component& root, const juce::String& name)
    {
        return findAll<T> (root, [&] (T& t) { return t.getName() == name; });
    }

    template <typename T>
    T* findOne (juce::Component& root)
    {
        auto all = findAll<T> (root);
        return all.empty() ? nullptr : all.front();
    }

    inline juce::Component* findById (juce::Component& root, const juce::String& id)
    {
        auto all = findAll<juce::Component> (root, [&] (juce::Component& c) { return c.getComponentID() == id; });
        return all.empty() ? nullptr : all.front();
    }

    /** What a component paints itself, its children left out, with every glyph recorded. */
    inline kvz::laftest::Painting paintOwnOnly (juce::Component& c)
    {
        kvz::laftest::Painting p { juce::Image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true), {} };
        kvz::laftest::RecordingRenderer renderer (p.image);
        {
            juce::Graphics g (renderer);
            c.paint (g);
        }
        p.glyphs = renderer.glyphs;
        return p;
    }

    /** Bounds of a component in the coordinates of one of its ancestors. */
    inline juce::Rectangle<int> boundsIn (const juce::Component& ancestor, const juce::Component& c)
    {
        return ancestor.getLocalArea (&c, c.getLocalBounds());
    }

    /**
        Does with the set-all sliders what the editor's slider handler does: "setalltarget"
        sets the processor's set-all target to the value cut to a whole number; "setallknob"
        writes the value into the 16 step parameters of the target, through the program's setter.
    */
    struct SetAllEditorStandIn : juce::Slider::Listener
    {
        explicit SetAllEditorStandIn (kvz::guitest::ProcessorFixture& f) : fixture (f) {}

        void sliderValueChanged (juce::Slider* s) override
        {
            ++calls;

            if (s->getComponentID() == "setalltarget")
                fixture.processor.setAllTarget = (int) s->getValue();

            if (s->getComponentID() == "setallknob")
            {
                static const char* const kinds[] = { nullptr, "velo", "gate", "prob" };
                const auto target = fixture.processor.setAllTarget;

                if (target >= 1 && target <= 3)
                    for (int k = 1; k <= 16; ++k)
                        fixture.setRawSilently ("zentra_row1_step" + juce::String (k) + kinds[target], (float) s->getValue());
            }
        }

        kvz::guitest::ProcessorFixture& fixture;
        int calls = 0;
    };

}
