// Renders the step, row-tool, tab, settings, default and spare looks in their states into
// PNG contact sheets beside the other looks' (tests/output/looks/panel-controls-*.png).

#include "LafGallery.h"
#include "LafTestSupport.h"
#include "lookandfeel/KVZENTRA_LookAndFeel_NumbBox.h"
#include "lookandfeel/KvZENTRA_CLAF_OctSlider.h"
#include "lookandfeel/KvZENTRA_CLAF_OutputMinMaxLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_PanelButton.h"
#include "lookandfeel/KvZENTRA_CLAF_PanelRndRstButton.h"
#include "lookandfeel/KvZENTRA_CLAF_PolarityButton.h"
#include "lookandfeel/KvZENTRA_CLAF_PowerButton.h"
#include "lookandfeel/KvZENTRA_CLAF_ReTrigButton.h"
#include "lookandfeel/KvZENTRA_CLAF_RndRstButton.h"
#include "lookandfeel/KvZENTRA_CLAF_SeqDirSlider.h"
#include "lookandfeel/KvZENTRA_CLAF_SetAllKnobButton.h"
#include "lookandfeel/KvZENTRA_CLAF_SimpleNameLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_SlaveButton.h"
#include "lookandfeel/KvZENTRA_CLAF_StepOnOffButton.h"
#include "lookandfeel/KvZENTRA_CLAF_TabButton.h"
#include "lookandfeel/KvZENTRA_CLAF_TabPanel.h"
#include "lookandfeel/KvZENTRA_CLAF_TieMuteButton.h"
#include "lookandfeel/KvZENTRA_MidiTranspLabel.h"
#include "lookandfeel/KvZENTRA_PanelLabel.h"
#include "lookandfeel/KvZENTRA_ParamNameLabel.h"
#include "lookandfeel/KvZENTRA_StepLed.h"
#include <gtest/gtest.h>

using kvz::laftest::GallerySheet;
using kvz::laftest::DefaultLookScope;
using kvz::laftest::WithLook;

namespace
{
    // Background colours shared by all cells: a light panel, a dark element and a dark mode panel.
    const juce::Colour panel (0xffd1d1d1), element (0xff202020), modePanel (0xff232323);

    class LafPanelControlsGallery : public ::testing::Test
    {
    protected:
        // Each cell is the size of the component's local bounds and is drawn by painting the whole
        // component, children included, without the unclipped-image option.
        static void addComponent (GallerySheet& sheet, const juce::String& caption, juce::Colour background,
                                  juce::Component& c)
        {
            sheet.add (caption, background, c.getLocalBounds(), [&c] (juce::Graphics& g) { c.paintEntireComponent (g, false); });
        }

        // Adds six cells: off and on, each in the normal, over and down states, with captions like
        // "Tie off", "Tie off over" and "Tie on down".
        template <typename Control>
        static void addStates (GallerySheet& sheet, const juce::String& caption, juce::Colour background,
                               WithLook<Control>& control)
        {
            for (auto on : { false, true })
            {
                control->setToggleState (on, juce::dontSendNotification);

                for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
                {
                    control->setState (state);
                    // The normal state gets no suffix, so the resting cells are captioned just
                    // "Tie off" and "Tie on".
                    const juce::String stateName = state == juce::Button::buttonNormal ? "" : state == juce::Button::buttonOver ? " over" : " down";
                    addComponent (sheet, caption + (on ? " on" : " off") + stateName, background, *control);
                }
            }

            // Returns the control to normal and off, so any cell added after this starts from the
            // resting state.
            control->setState (juce::Button::buttonNormal);
            control->setToggleState (false, juce::dontSendNotification);
        }

        static void expectDrawn (const GallerySheet& sheet)
        {
            // blankCells lists the captions of cells left empty; joining them gives an empty
            // string only when every cell drew something, and otherwise names the blank ones in
            // the failure message.
            EXPECT_EQ (sheet.blankCells().joinIntoString (", "), "");
            // The sheet must also have been written to a file.
            EXPECT_TRUE (sheet.save (3).existsAsFile());
        }

        // Sets the four TextButton colours on the look itself; a button that sets none of its own
        // falls back to these.
        static void setColours (juce::LookAndFeel& look, juce::uint32 face, juce::uint32 faceOn,
                                juce::uint32 textOff, juce::uint32 textOn)
        {
            look.setColour (juce::TextButton::buttonColourId, juce::Colour (face));
            look.setColour (juce::TextButton::buttonOnColourId, juce::Colour (faceOn));
            look.setColour (juce::TextButton::textColourOffId, juce::Colour (textOff));
            look.setColour (juce::TextButton::textColourOnId, juce::Colour (textOn));
        }

        // Its look member is used directly in DefaultLookAndSpares.
        DefaultLookScope fonts;
    };
}

TEST_F (LafPanelControlsGallery, StepStrip)
{
    GallerySheet sheet ("panel-controls-step", 84, 40, 6);

    KvZENTRA_StepLed ledLook;
    WithLook<juce::TextButton> led (ledLook, 60, 8);
    // These colours are set on the LED button itself, not on ledLook, so they win over anything
    // the look holds.
    led->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff454545));
    led->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffdddddd));
    addComponent (sheet, "LED off", panel, *led);
    led->setToggleState (true, juce::dontSendNotification);
    addComponent (sheet, "LED on", panel, *led);

    KvZENTRA_CLAF_TieMuteButton tieLook;
    // The on face is a partly transparent white, so the element background shows through it in the
    // "on" cells.
    setColours (tieLook, 0xffffffff, 0xddffffff, 0xffcccccc, 0xff121212);
    WithLook<juce::TextButton> tie (tieLook, 60, 20, "Tie");
    addStates (sheet, "Tie", element, tie);
    // Same look at 40 wide instead of 60, captioned "Mute squeezed", to show a caption in less
    // room.
    WithLook<juce::TextButton> mute (tieLook, 40, 20, "Mute");
    addComponent (sheet, "Mute squeezed", element, *mute);

    KvZENTRA_CLAF_RndRstButton rndLook;
    setColours (rndLook, 0xff252525, 0xffd0d0d0, 0xffbbbbbb, 0xff121212);
    WithLook<juce::TextButton> rnd (rndLook, 30, 17, "R");
    // A face colour set on the button overrides the look's 0xff252525 for every state cell of this
    // button.
    rnd->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff303030));
    for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        rnd->setState (state);
        // The caption carries the state's enum value as a number, since this loop builds no state
        // names of its own.
        addComponent (sheet, "R state " + juce::String ((int) state), element, *rnd);
    }

    KVZENTRA_LookAndFeel_NumbBox numbLook;
    // An empty component name and the text "79".
    WithLook<juce::Label> numb (numbLook, 60, 20, juce::String(), "79");
    numb->setJustificationType (juce::Justification::centred);
    numb->setColour (juce::Label::backgroundColourId, juce::Colour (0xff202020));
    numb->setColour (juce::Label::textColourId, juce::Colour (0xffdddddd));
    numb->setColour (juce::Label::outlineColourId, juce::Colour (0xff999999));
    addComponent (sheet, "number box", element, *numb);
    // The disabled cell reuses the same colours, so any change in its drawing comes only from the
    // enabled flag.
    numb->setEnabled (false);
    addComponent (sheet, "number box disabled", element, *numb);

    KvZENTRA_CLAF_OctSlider octLook;
    WithLook<juce::Slider> oct (octLook, 49, 14, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    oct->setRange (0.0, 4.0);
    // Whole values from both ends of the 0–4 range, plus 2.7 to show a value that falls between
    // whole steps.
    for (auto value : { 0.0, 1.0, 2.0, 2.7, 3.0, 4.0 })
    {
        oct->setValue (value, juce::dontSendNotification);
        addComponent (sheet, "octave " + juce::String (value), element, *oct);
    }

    expectDrawn (sheet);
}

TEST_F (LafPanelControlsGallery, RowTools)
{
    GallerySheet sheet ("panel-controls-rowtools", 70, 36, 8);

    KvZENTRA_CLAF_PanelRndRstButton rowLook;
    WithLook<juce::TextButton> r (rowLook, 22, 16, "R");
    for (auto state : { juce::Button::buttonNormal, juce::Button::buttonDown })
    {
        r->setState (state);
        // Only normal and down are drawn for the row R; the row C below is shown at rest.
        addComponent (sheet, state == juce::Button::buttonDown ? "row R down" : "row R", panel, *r);
    }
    WithLook<juce::TextButton> c (rowLook, 22, 16, "C");
    addComponent (sheet, "row C", panel, *c);

    KvZENTRA_CLAF_SetAllKnobButton arrowLook;
    for (auto* name : { "min", "down", "left", "c", "right", "up", "max" })
    {
        // A fresh button each time round the loop, so setting "up" to the over state does not
        // carry into "right" or "max".
        WithLook<juce::TextButton> arrow (arrowLook, 17, 18);
        // The arrows differ only by component name; no button text is set.
        arrow->setName (name);
        addComponent (sheet, name, panel, *arrow);
        if (juce::String (name) == "up")
        {
            arrow->setState (juce::Button::buttonOver);
            addComponent (sheet, "up over", panel, *arrow);
        }
    }

    KvZENTRA_CLAF_ReTrigButton retrigLook;
    setColours (retrigLook, 0xff303030, 0xffd5d5d5, 0xff989898, 0xff121212);
    WithLook<juce::TextButton> retrig (retrigLook, 46, 21, "ReTrig");
    addComponent (sheet, "ReTrig", panel, *retrig);

    expectDrawn (sheet);
}

TEST_F (LafPanelControlsGallery, TabBar)
{
    // One wide cell per row, so each state of the whole tab component sits on its own line.
    GallerySheet sheet ("panel-controls-tabs", 420, 76, 1);

    KvZENTRA_CLAF_TabPanel look;
    look.setColour (juce::TabbedComponent::outlineColourId, panel);
    look.setColour (juce::TabbedButtonBar::frontTextColourId, juce::Colour (0xff252525));
    look.setColour (juce::TabbedButtonBar::tabTextColourId, juce::Colour (0xffc0c0c0));

    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtBottom);
    tabs.setLookAndFeel (&look);
    // The bar is 23 deep at the bottom of a 60-high component; the tabs have no content
    // components.
    tabs.setTabBarDepth (23);
    tabs.addTab ("SEQ Settings", panel, nullptr, false);
    tabs.addTab ("Midi", panel, nullptr, false);
    tabs.setSize (400, 60);

    addComponent (sheet, "SEQ Settings open", modePanel, tabs);
    // Tab 1 is hovered while tab 0 is open, then reset to normal before it is opened, so the "Midi
    // open" cell shows no hover.
    tabs.getTabbedButtonBar().getTabButton (1)->setState (juce::Button::buttonOver);
    addComponent (sheet, "Midi under the mouse", modePanel, tabs);
    tabs.getTabbedButtonBar().getTabButton (1)->setState (juce::Button::buttonNormal);
    tabs.setCurrentTabIndex (1);
    addComponent (sheet, "Midi open", modePanel, tabs);
    tabs.setEnabled (false);
    addComponent (sheet, "disabled", modePanel, tabs);

    expectDrawn (sheet);
    // Takes the look off the tab component before the end of the test, so the component is left
    // holding no pointer to the local look.
    tabs.setLookAndFeel (nullptr);
}

TEST_F (LafPanelControlsGallery, SettingsTabs)
{
    GallerySheet sheet ("panel-controls-settings", 110, 36, 6);

    KvZENTRA_ParamNameLabel paramLook;
    for (auto* text : { "Root / Scale", "Knob Range", "Goct", "TP", "Swing" })
    {
        // Every label shares the name "Param Labels"; only the text changes, from long captions
        // down to two letters.
        WithLook<juce::Label> label (paramLook, 90, 20, "Param Labels", text);
        addComponent (sheet, text, panel, *label);
    }

    KvZENTRA_CLAF_PolarityButton polarityLook;
    WithLook<juce::TextButton> polarity (polarityLook, 60, 20, "Swing Polarity");
    addComponent (sheet, "polarity +", panel, *polarity);
    // The captions follow the toggle: "polarity +" is the off state and "polarity -" the on state.
    polarity->setToggleState (true, juce::dontSendNotification);
    addComponent (sheet, "polarity -", panel, *polarity);

    KvZENTRA_CLAF_SimpleNameLabel simpleLook;
    WithLook<juce::Label> outCh (simpleLook, 50, 18, juce::String(), "Out CH");
    addComponent (sheet, "Out CH", panel, *outCh);

    KvZENTRA_PanelLabel panelLook;
    WithLook<juce::Label> title (panelLook, 90, 22, juce::String(), "Midi");
    addComponent (sheet, "panel title", panel, *title);
    WithLook<juce::Label> row (panelLook, 90, 22, juce::String(), "SEQ1");
    // Same look and size as the panel title; only the justification differs.
    row->setJustificationType (juce::Justification::centred);
    addComponent (sheet, "row title centred", panel, *row);

    KvZENTRA_MidiTranspLabel transpLook;
    WithLook<juce::Label> transposer (transpLook, 100, 20, juce::String(), "Midi Transposer");
    addComponent (sheet, "transposer", panel, *transposer);
    WithLook<juce::Label> centre (transpLook, 100, 20, juce::String(), "Center = MidiKey >");
    addComponent (sheet, "centre key", panel, *centre);

    KvZENTRA_CLAF_StepOnOffButton onOffLook;
    setColours (onOffLook, 0xff252525, 0xffd0d0d0, 0xffbbbbbb, 0xff434343);
    WithLook<juce::TextButton> onOff (onOffLook, 56, 22, "Transpose");
    // The switch shows all six off/on and normal/over/down states, like the tie button.
    addStates (sheet, "switch", panel, onOff);

    expectDrawn (sheet);
}

TEST_F (LafPanelControlsGallery, DefaultLookAndSpares)
{
    GallerySheet sheet ("panel-controls-default-spare", 84, 48, 6);
    // The colours below are set on this shared look rather than on a button, so every component
    // here that sets none of its own picks them up.
    auto& look = fonts.look;
    look.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffcccccc));
    look.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff323232));
    look.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff383838));

    // ok gets no look of its own, so it draws with whatever look is the default at paint time.
    juce::TextButton ok ("OK");
    ok.setSize (60, 28);
    addComponent (sheet, "alert OK", juce::Colour (0xff595959), ok);
    ok.setToggleState (true, juce::dontSendNotification);
    addComponent (sheet, "default on", juce::Colour (0xff595959), ok);
    // The tooltip is drawn by calling drawTooltip directly into an 80x20 cell; no component is
    // involved.
    sheet.add ("tooltip", panel, { 0, 0, 80, 20 }, [&] (juce::Graphics& g) { look.drawTooltip (g, "Gate Ratio", 80, 20); });

    KvZENTRA_CLAF_TabButton tabLook;
    for (auto* text : { ">", "<", ">>" })
    {
        WithLook<juce::TextButton> button (tabLook, 40, 24, text);
        // A fresh button per caption, so the toggle and on colour set below do not carry into the
        // next one.
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff686868));
        addComponent (sheet, juce::String ("tab ") + text, modePanel, *button);
        button->setToggleState (true, juce::dontSendNotification);
        // The on colour is set after the toggle; it is read only when the cell is painted.
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffaaaaaa));
        addComponent (sheet, juce::String ("tab on ") + text, modePanel, *button);
    }

    KvZENTRA_CLAF_SeqDirSlider dirLook;
    WithLook<juce::Slider> dir (dirLook, 80, 16, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // The slider keeps its default range and value; only the look decides what it draws.
    addComponent (sheet, "six cells", panel, *dir);

    KvZENTRA_CLAF_PanelButton panelLook;
    WithLook<juce::TextButton> panelButton (panelLook, 50, 20, "Sync");
    addComponent (sheet, "panel off", panel, *panelButton);
    panelButton->setToggleState (true, juce::dontSendNotification);
    addComponent (sheet, "panel on", panel, *panelButton);

    KvZENTRA_CLAF_PowerButton powerLook;
    // The power look at a small square size and a larger rectangle, each off and on, with a fresh
    // button for every cell.
    for (auto [w, h] : { std::pair { 27, 27 }, std::pair { 60, 40 } })
        for (auto on : { false, true })
        {
            WithLook<juce::TextButton> power (powerLook, w, h, "Power");
            power->setToggleState (on, juce::dontSendNotification);
            // The caption gives the width only, which is enough to tell the two sizes apart.
            addComponent (sheet, juce::String ("power ") + (on ? "on " : "off ") + juce::String (w), juce::Colour (0xff595959), *power);
        }

    KvZENTRA_CLAF_OutputMinMaxLabel outputLook;
    for (auto* text : { "rnd", "out" })
    {
        // Two short texts in the same look and size, so any difference between the cells comes
        // from the text alone.
        WithLook<juce::Label> label (outputLook, 60, 16, juce::String(), text);
        addComponent (sheet, juce::String ("label ") + text, panel, *label);
    }

    KvZENTRA_CLAF_SlaveButton slaveLook;
    // Same colour set as the ReTrig button in RowTools, so the two looks can be compared side by
    // side on the sheets.
    setColours (slaveLook, 0xff303030, 0xffd5d5d5, 0xff989898, 0xff121212);
    WithLook<juce::TextButton> slave (slaveLook, 60, 22, "Slave");
    addComponent (sheet, "slave off", panel, *slave);
    slave->setToggleState (true, juce::dontSendNotification);
    addComponent (sheet, "slave on", panel, *slave);

    expectDrawn (sheet);
}
