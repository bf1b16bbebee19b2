#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Controls set up as the panels of the window set them up, for painting with a look.
*/
namespace kvz::laftest
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // Backgrounds the controls stand on in the window.
    constexpr juce::uint32 panelBackground = 0xffd1d1d1;
    constexpr juce::uint32 titleBarBackground = 0xff5c5c5c;
    constexpr juce::uint32 modePanelBackground = 0xff232323;
    constexpr juce::uint32 elementBackground = 0xff202020;

    /** A rotary knob without text box, as the setting knobs and the step knobs are made. */
    inline std::unique_ptr<juce::Slider> makeKnob (const juce::String& name, double min, double max, double value,
                                                   int w, int h, juce::LookAndFeel& look)
    {
        auto s = std::make_unique<juce::Slider> (name);
        s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s->setRotaryParameters (1.3f * pi, 2.7f * pi, false);
        s->setRange (min, max, 0.0);
        s->setValue (value, juce::dontSendNotification);
        s->setLookAndFeel (&look);
        s->setSize (w, h);
        return s;
    }

    /** Paints a rotary slider through its look with the proportion JUCE would pass. */
    inline void paintKnob (juce::Graphics& g, juce::Slider& s)
    {
        s.paintEntireComponent (g, false);
    }

    inline std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, int w, int h,
                                                         juce::LookAndFeel& look, bool on = false)
    {
        auto b = std::make_unique<juce::TextButton> (text);
        b->setLookAndFeel (&look);
        b->setSize (w, h);
        b->setToggleState (on, juce::dontSendNotification);
        return b;
    }

    /** Draws a text button through its look in a given mouse state. */
    inline void paintButton (juce::Graphics& g, juce::LookAndFeel& look, juce::TextButton& b,
                             bool over = false, bool down = false)
    {
        const auto colour = b.findColour (b.getToggleState() ? juce::TextButton::buttonOnColourId
                                                             : juce::TextButton::buttonColourId);
        look.drawButtonBackground (g, b, colour, over, down);
        look.drawButtonText (g, b, over, down);
    }

    inline std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text, int w, int h,
                                                   juce::LookAndFeel& look)
    {
        auto l = std::make_unique<juce::Label> (name, text);
        l->setLookAndFeel (&look);
        l->setSize (w, h);
        return l;
    }

    inline std::unique_ptr<juce::ComboBox> makeCombo (const juce::String& name, int w, int h, juce::LookAndFeel& look)
    {
        auto c = std::make_unique<juce::ComboBox> (name);
        c->setEditableText (false);
        c->setJustificationType (juce::Justification::centredLeft);
        for (int i = 1; i <= 12; ++i)
            c->addItem ("1/" + juce::String (1 << (i % 6)) + (i > 6 ? "T" : ""), i);
        c->setLookAndFeel (&look);
        c->setSize (w, h);
        c->setSelectedId (2, juce::dontSendNotification);
        return c;
    }

    /** The popup-menu colours every panel gives its combo-box looks, and the editor its menu look. */
    inline void setPopupColours (juce::LookAndFeel& look, juce::uint32 text = 0xff121212)
    {
        look.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xfedddddd));
        look.setColour (juce::PopupMenu::textColourId, juce::Colour (text));
        look.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x77000000));
        look.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffeeeeee));
        look.setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xdd121212));
    }

    struct MenuItem
    {
        juce::String text;
        bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
        const juce::Colour* colour = nullptr;
    };

    /** Lays out and draws a one-column menu as JUCE's popup window does: each item at its
        ideal height, the background under all of them. Returns the item rectangles. */
    inline std::vector<juce::Rectangle<int>> paintMenu (juce::Graphics& g, juce::LookAndFeel& look,
                                                        const std::vector<MenuItem>& items, int width, int standardHeight)
    {
        std::vector<juce::Rectangle<int>> rects;
        int y = 0;
        for (auto& item : items)
        {
            int idealW = 0, idealH = 0;
            look.getIdealPopupMenuItemSize (item.text, item.separator, standardHeight, idealW, idealH);
            rects.emplace_back (0, y, width, idealH);
            y += idealH;
        }

        look.drawPopupMenuBackground (g, width, y);

        for (size_t i = 0; i < items.size(); ++i)
        {
            const auto& item = items[i];
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (rects[i].getPosition());
            g.reduceClipRegion (0, 0, rects[i].getWidth(), rects[i].getHeight());
            look.drawPopupMenuItem (g, { 0, 0, rects[i].getWidth(), rects[i].getHeight() }, item.separator, item.active,
                                    item.highlighted, item.ticked, item.subMenu, item.text, {}, nullptr, item.colour);
        }
        return rects;
    }
}
