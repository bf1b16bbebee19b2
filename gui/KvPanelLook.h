#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    One look of a panel's own set, built the first time the panel uses it.

    Every panel owns one object of every look class, yet uses one or two of them; building a
    JUCE look fills a colour table of some 180 entries, and a row panel of about 150 panels
    would build 5,000 of them for nothing. The object stays the panel's own: a colour set on
    it changes only that panel, and it lives until the panel goes.

    Reads like the look object itself: &look gives the look (for setLookAndFeel), and
    setColour, findColour and -> reach it.
*/
template <typename Look>
class KvPanelLook
{
public:
    /** Colours a panel gives this look on top of its class's own, applied when it is built. */
    using Setup = void (*) (Look&);

    KvPanelLook() = default;

    void setSetup (Setup newSetup) noexcept
    {
        jassert (look == nullptr);
        setup = newSetup;
    }

    Look& get() const
    {
        if (look == nullptr)
        {
            look = std::make_unique<Look>();

            if (setup != nullptr)
                setup (*look);
        }

        return *look;
    }

    Look* operator&() const                                     { return &get(); }
    Look* operator->() const                                    { return &get(); }
    operator Look&() const                                      { return get(); }

    void setColour (int colourId, juce::Colour colour) const    { get().setColour (colourId, colour); }
    juce::Colour findColour (int colourId) const                { return get().findColour (colourId); }

    /** Whether the panel has used this look yet. */
    bool isBuilt() const noexcept                               { return look != nullptr; }

private:
    mutable std::unique_ptr<Look> look;
    Setup setup = nullptr;

    JUCE_DECLARE_NON_COPYABLE (KvPanelLook)
};
