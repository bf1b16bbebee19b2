// Renders every look of the window in its states into PNG contact sheets under the
// build folder (tests/output/looks/*.png), for a person to look at.

#include "LafGallery.h"
#include "LafFixtures.h"
#include "lookandfeel/KvZENTRA_CLAF_Common.h"
#include "lookandfeel/KvEmbeddedTypefaces.h"
#include "lookandfeel/KvZENTRA_CLAF_Knob4.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatNormalKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_LfoDepthKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_CtrlSlider.h"
#include "lookandfeel/KvCLAF_MidiLockButton.h"
#include "lookandfeel/KvCLAF_MidiMuteButton.h"
#include "lookandfeel/KvCLAF_MidiPanicButton.h"
#include "lookandfeel/KvCLAF_UndoRedoButton.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatButton2.h"
#include "lookandfeel/KvZENTRA_CLAF_MenuButton.h"
#include "lookandfeel/KvCLAF_FlatOutlinedButton.h"
#include "lookandfeel/kvCLAF_OnOffSwitch.h"
#include "lookandfeel/KvZENTRA_CLAF_ClickButton.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatButton.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatTabButton.h"
#include "lookandfeel/KvZENTRA_CLAF_LfoRateSyncButton.h"
#include "lookandfeel/KvCLAF_CompanyLabel.h"
#include "lookandfeel/KvCLAF_PresetNameLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_DispLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_NoteDispLabel2.h"
#include "lookandfeel/KvZENTRA_CLAF_NumbBox2.h"
#include "lookandfeel/KvZENTRA_CLAF_BaseMidiNoteLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatDispLabel.h"
#include "lookandfeel/KvCLAF_OutlinedComboBox.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatComboBox.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatComboBox2.h"
#include "lookandfeel/CustomLookAndFeel_KvComboBox.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

namespace
{
    // Fixture shared by the gallery tests. Each test fills one or more sheets through
    // GallerySheet::add and ends each sheet with expectDrawn.
    class LafGallery : public ::testing::Test
    {
    protected:
        // Fails a sheet twice over: once if any cell stayed blank, and once if its PNG could not
        // be written.
        void expectDrawn (const GallerySheet& sheet)
        {
            // blankCells lists the captions of cells whose image equals their background
            // everywhere, and joining them gives an empty string only when there are none, so a
            // failure prints exactly which cells drew nothing.
            EXPECT_EQ (sheet.blankCells().joinIntoString (", "), "");
            // save uses its default magnification of 2, deletes any earlier file of the same name
            // before writing, and returns the file so its existence can be checked.
            EXPECT_TRUE (sheet.save().existsAsFile());
        }

        // Members are constructed in declaration order and destroyed in reverse, so this look
        // exists before scoped is built from it and outlives scoped during teardown; swapping the
        // two lines would hand scoped an unconstructed object.
        KvZENTRA_CLAF_Common defaultLook;
        ScopedDefaultLook scoped { defaultLook };
    };

    // Cell backgrounds shared by every test. blankCells compares each cell against the colour it
    // was added with, so a control painted entirely in that same colour would also be reported
    // blank.
    const juce::Colour panel (panelBackground), titleBar (titleBarBackground), modePanel (modePanelBackground);
}

TEST_F (LafGallery, Knobs)
{
    // Cells of 90 by 80 in eight columns; save rounds the row count up, so 9 cells take 2 rows.
    GallerySheet sheet ("knobs", 90, 80, 8);
    GallerySheet large ("knob-large", 250, 270, 2);

    // Each pass builds its own look and knob. The painter captures the knob by reference, which is
    // enough only because add runs the painter before it returns, so nothing outlives the loop
    // body.
    for (auto value : { 0.0, 0.5, 1.0 })
    {
        KvZENTRA_CLAF_Knob4 look;
        auto knob = makeKnob ("7", 0.0, 1.0, value, 56, 64, look);
        sheet.add ("step 7 @" + juce::String (value), panel, knob->getLocalBounds(), [&] (auto& g) { paintKnob (g, *knob); });
    }
    {
        KvZENTRA_CLAF_Knob4 look;
        auto knob = makeKnob ("16", 0.0, 1.0, 0.3, 56, 64, look);
        // Disabled after creation; the cell records how the look paints a disabled knob at value
        // 0.3.
        knob->setEnabled (false);
        sheet.add ("step 16 disabled", panel, knob->getLocalBounds(), [&] (auto& g) { paintKnob (g, *knob); });
    }

    {
        KvZENTRA_CLAF_Knob4 look;
        // At 224 by 256 the knob fits the 250 by 270 cell of the large sheet, and save centres it
        // horizontally at an offset of (250 - 224) / 2 = 13 pixels.
        auto knob = makeKnob ("12", 0.0, 1.0, 0.7, 224, 256, look);
        large.add ("step 12 @0.7", panel, knob->getLocalBounds(), [&] (auto& g) { paintKnob (g, *knob); });
        KvZENTRA_CLAF_FlatNormalKnob flat;
        auto swing = makeKnob ("swing", 0.0, 1.0, 0.35, 176, 176, flat);
        large.add ("swing @0.35", panel, swing->getLocalBounds(), [&] (auto& g) { paintKnob (g, *swing); });
    }
    expectDrawn (large);

    // One row per flat knob case: its name, the top of its range and its value. The bottom of the
    // range is always 0.
    struct Flat { const char* name; double max, value; };
    KvZENTRA_CLAF_FlatNormalKnob flatLook;
    // Most names appear twice, once at each end of their range, so both extremes of the travel are
    // drawn.
    for (auto f : { Flat { "knobRange", 4, 0 }, Flat { "knobRange", 4, 4 }, Flat { "swing", 1, 0.05 },
                    Flat { "swing", 1, 1 }, Flat { "ch", 15, 0 }, Flat { "ch", 15, 15 } })
    {
        auto knob = makeKnob (f.name, 0.0, f.max, f.value, 44, 44, flatLook);
        sheet.add (juce::String (f.name) + " " + juce::String (f.value), panel, knob->getLocalBounds(),
                   [&] (auto& g) { paintKnob (g, *knob); });
    }
    {
        auto knob = makeKnob ("swing", 0.0, 1.0, 0.5, 44, 44, flatLook);
        // paintKnob passes no mouse state, so the hover cell calls drawKnob directly. Proportion
        // 0.5 matches value 0.5 on 0..1, and the angles repeat makeKnob's rotary parameters.
        sheet.add ("swing hover", panel, knob->getLocalBounds(), [&] (auto& g)
        {
            flatLook.drawKnob (g, 0, 0, 44, 44, 0.5f, 1.3f * pi, 2.7f * pi, *knob, { true, true });
        });
        // The hover cell was already painted by the add above, so disabling the same knob now
        // changes only the next cell.
        knob->setEnabled (false);
        sheet.add ("swing disabled", panel, knob->getLocalBounds(), [&] (auto& g) { paintKnob (g, *knob); });
    }

    KvZENTRA_CLAF_LfoDepthKnob depthLook;
    // The tp rows take the bottom, the middle (12 of 24), one step above the middle, and the top
    // of the range.
    for (auto f : { Flat { "goct", 4, 0 }, Flat { "goct", 4, 2 }, Flat { "goct", 4, 4 },
                    Flat { "tp", 24, 0 }, Flat { "tp", 24, 12 }, Flat { "tp", 24, 13 }, Flat { "tp", 24, 24 } })
    {
        auto knob = makeKnob (f.name, 0.0, f.max, f.value, 44, 44, depthLook);
        sheet.add (juce::String (f.name) + " " + juce::String (f.value), panel, knob->getLocalBounds(),
                   [&] (auto& g) { paintKnob (g, *knob); });
    }
    {
        auto knob = makeKnob ("tp", 0.0, 24.0, 20, 44, 44, depthLook);
        sheet.add ("tp hover", panel, knob->getLocalBounds(), [&] (auto& g)
        {
            // Proportion 20 / 24, about 0.83, matches the knob's value 20 on 0..24; the mouse
            // state here is { true, false } rather than the { true, true } used for the flat hover
            // cell.
            depthLook.drawKnob (g, 0, 0, 44, 44, 20.0f / 24.0f, 1.3f * pi, 2.7f * pi, *knob, { true, false });
        });
    }

    expectDrawn (sheet);
}

TEST_F (LafGallery, Buttons)
{
    GallerySheet sheet ("buttons", 90, 44, 8);

    // Wraps sheet.add for text buttons. The inner lambda copies the mouse flags and refers to the
    // look and the button, which works because add paints at once.
    auto addButton = [&] (const juce::String& caption, juce::Colour bg, juce::LookAndFeel& look, juce::TextButton& b,
                          bool over, bool down)
    {
        sheet.add (caption, bg, b.getLocalBounds(), [&look, &b, over, down] (auto& g) { paintButton (g, look, b, over, down); });
    };

    KvCLAF_MidiLockButton lockLook;
    // The four combinations of toggle state and hover, taken as structured bindings over pairs.
    for (auto [on, over] : { std::pair { false, false }, { false, true }, { true, false }, { true, true } })
    {
        auto b = makeButton ("Lock", 50, 22, lockLook, on);
        // Colours are set on the button itself; paintButton reads buttonOnColourId when the button
        // is toggled on and buttonColourId when it is off.
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff454545));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffcccccc));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffcccccc));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff454545));
        addButton (juce::String ("lock ") + (on ? "on" : "off") + (over ? " hover" : ""), panel, lockLook, *b, over, false);
    }

    KvCLAF_MidiMuteButton muteLook;
    for (auto [on, over] : { std::pair { false, false }, { false, true }, { true, false }, { true, true } })
    {
        auto b = makeButton ("Mute", 60, 24, muteLook, on);
        addButton (juce::String ("mute ") + (on ? "on" : "off") + (over ? " hover" : ""), titleBar, muteLook, *b, over, false);
    }

    KvCLAF_MidiPanicButton panicLook;
    // Here the colours go on the look instead. The button sets none of its own, so its colour
    // lookups fall through to the look it was given.
    panicLook.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffcccccc));
    panicLook.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff454545));
    panicLook.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff484848));
    panicLook.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffcccccc));
    for (auto down : { false, true })
    {
        auto b = makeButton ("Panic", 60, 24, panicLook);
        addButton (down ? "panic down" : "panic", titleBar, panicLook, *b, false, down);
    }

    KvCLAF_UndoRedoButton undoLook;
    // For each of the two ids there are three cases: light text, dark text and pressed.
    for (auto id : { "undo", "redo" })
        for (auto [colour, down] : { std::pair { 0xffccccccu, false }, { 0xff282828u, false }, { 0xffccccccu, true } })
        {
            auto b = makeButton (juce::String (id) == "undo" ? "Undo" : "Redo", 36, 36, undoLook);
            b->setComponentID (id);
            b->setColour (juce::TextButton::textColourOffId, juce::Colour (colour));
            // The caption gets " down" for the pressed case, " greyed" for the 0xff282828 text
            // colour, and nothing otherwise.
            addButton (juce::String (id) + (down ? " down" : colour == 0xff282828u ? " greyed" : ""), titleBar, undoLook, *b, false, down);
        }

    KvZENTRA_CLAF_FlatButton2 flat2Look;
    flat2Look.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff121212));
    flat2Look.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd5d5d5));
    flat2Look.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff656565));
    flat2Look.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff121212));
    for (auto [text, on] : { std::pair { ">", false }, { "><1", true }, { "R2", false }, { "V", true }, { "-", false } })
    {
        auto b = makeButton (text, 40, 20, flat2Look, on);
        addButton (juce::String ("dir/target ") + text + (on ? " on" : ""), panel, flat2Look, *b, false, false);
    }

    KvZENTRA_CLAF_MenuButton menuLook;
    for (auto [text, over] : { std::pair { "Menu", false }, { "Menu", true }, { "R", false }, { "Q", false }, { "Q", true },
                               { "", false }, { "Qx", false } })
    {
        // One-character texts get a square 22-pixel button and every other text gets 60 pixels,
        // including the empty text, whose length is 0.
        auto b = makeButton (text, juce::String (text).length() == 1 ? 22 : 60, 22, menuLook);
        addButton (juce::String ("menu '") + text + "'" + (over ? " hover" : ""), titleBar, menuLook, *b, over, false);
    }

    // Looks every panel owns but no control carries.
    KvCLAF_FlatOutlinedButton outlinedLook;
    kvCLAF_OnOffSwitch switchLook;
    KvZENTRA_CLAF_ClickButton clickLook;
    KvZENTRA_CLAF_FlatButton flatLook;
    KvZENTRA_CLAF_FlatTabButton tabLook;
    KvZENTRA_CLAF_LfoRateSyncButton syncLook;
    // One row per look owned but not otherwise exercised: caption, look, button text, toggle state
    // and hover.
    struct Idle { const char* caption; juce::LookAndFeel* look; const char* text; bool on, over; };
    for (auto idle : { Idle { "outlined", &outlinedLook, ">", false, false }, Idle { "on/off off", &switchLook, "", false, false },
                       Idle { "on/off on", &switchLook, "", true, false }, Idle { "click hover", &clickLook, "Go", false, true },
                       Idle { "flat on", &flatLook, "On", true, false }, Idle { "flat tab on", &tabLook, "Tab", true, false },
                       Idle { "rate sync", &syncLook, "Free Sync", true, false } })
    {
        // All of these buttons share one size and are drawn on the mode-panel background.
        auto b = makeButton (idle.text, 60, 22, *idle.look, idle.on);
        addButton (juce::String ("idle ") + idle.caption, modePanel, *idle.look, *b, idle.over, false);
    }

    expectDrawn (sheet);
}

TEST_F (LafGallery, Labels)
{
    // Cells of 110 by 40 in six columns.
    GallerySheet sheet ("labels", 110, 40, 6);

    // Paints the whole label component through its look, so background, outline and text all come
    // from the label's colours and look.
    auto addLabel = [&] (const juce::String& caption, juce::Colour bg, juce::Label& l)
    {
        sheet.add (caption, bg, l.getLocalBounds(), [&l] (auto& g) { l.paintEntireComponent (g, false); });
    };

    KvCLAF_CompanyLabel companyLook;
    auto company = makeLabel ("company", "ignored", 100, 20, companyLook);
    addLabel ("company", titleBar, *company);

    KvCLAF_PresetNameLabel presetLook;
    presetLook.setColour (juce::Label::textColourId, juce::Colour (0xffdddddd));
    auto preset = makeLabel ("preset", "Init Preset 01", 100, 20, presetLook);
    addLabel ("preset name", juce::Colour (0xff383838), *preset);

    KvZENTRA_CLAF_DispLabel dispLook;
    auto title = makeLabel ("title", "SEQ1", 60, 22, dispLook);
    addLabel ("row title", panel, *title);

    KvZENTRA_CLAF_NoteDispLabel2 noteLook;
    noteLook.setColour (juce::Label::textColourId, juce::Colour (0xeeffffff));
    noteLook.setColour (juce::Label::backgroundColourId, juce::Colour (0xff303030));
    // The empty text is included on purpose: that cell still has to mark its background, or
    // blankCells reports it.
    for (auto text : { "60", "61", "0", "127", "" })
    {
        auto note = makeLabel ("noteDisp", text, 44, 18, noteLook);
        addLabel (juce::String ("note '") + text + "'", panel, *note);
    }

    KvZENTRA_CLAF_NumbBox2 numbLook;
    // State 0 is normal, 1 is hovered and 2 is disabled. Only state 2 disables the box, and hover
    // reaches drawValueBox as state == 1.
    for (int state = 0; state < 3; ++state)
    {
        auto box = makeLabel ("numb", "SetAll-050", 80, 20, numbLook);
        box->setJustificationType (juce::Justification::centred);
        box->setColour (juce::Label::textColourId, juce::Colour (0xffdddddd));
        box->setColour (juce::Label::backgroundColourId, juce::Colour (elementBackground));
        box->setColour (juce::Label::outlineColourId, juce::Colour (0xff656565));
        box->setEnabled (state != 2);
        // The state is captured by copy alongside the by-reference captures, so each cell paints
        // the state it was added with.
        sheet.add (state == 0 ? "set-all box" : state == 1 ? "set-all hover" : "set-all disabled", panel, box->getLocalBounds(),
                   [&, state] (auto& g) { numbLook.drawValueBox (g, *box, state == 1); });
    }

    KvZENTRA_CLAF_BaseMidiNoteLabel baseLook;
    auto base = makeLabel ("base", "Base Midi Note", 100, 18, baseLook);
    addLabel ("base-note caption", panel, *base);

    KvZENTRA_CLAF_FlatDispLabel flatDispLook;
    auto flatDisp = makeLabel ("flat", "Display", 80, 20, flatDispLook);
    addLabel ("idle flat display", modePanel, *flatDisp);

    expectDrawn (sheet);
}

TEST_F (LafGallery, ComboBoxesAndMenus)
{
    GallerySheet boxes ("comboboxes", 130, 34, 5);

    KvCLAF_OutlinedComboBox outlinedLook;
    // Uses the default menu text colour; the plug-in menu look further down passes its own.
    setPopupColours (outlinedLook);
    outlinedLook.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff606060));
    outlinedLook.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff202020));
    outlinedLook.setColour (juce::ComboBox::textColourId, juce::Colour (0xffcfcfcf));

    KvZENTRA_CLAF_FlatComboBox flatLook;
    setPopupColours (flatLook);
    flatLook.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff323232));
    flatLook.setColour (juce::ComboBox::textColourId, juce::Colour (0xffcfcfcf));
    flatLook.setColour (juce::ComboBox::buttonColourId, juce::Colour (0xffcccccc));
    flatLook.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff454545));

    KvZENTRA_CLAF_FlatComboBox2 flat2Look;
    setPopupColours (flat2Look);
    flat2Look.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff121212));
    flat2Look.setColour (juce::ComboBox::textColourId, juce::Colour (0xffdddddd));
    flat2Look.setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff303030));
    flat2Look.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff454545));

    // This look gets only combo-box colours and no popup colours.
    CustomLookAndFeel_KvComboBox idleLook;
    idleLook.setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff4a4a4a));
    idleLook.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffdddddd));
    idleLook.setColour (juce::ComboBox::textColourId, juce::Colour (0xffdddddd));

    struct Box { const char* caption; juce::LookAndFeel* look; bool enabled; juce::Colour bg; };
    for (auto box : { Box { "retrigger (outlined)", &outlinedLook, true, modePanel },
                      Box { "outlined disabled", &outlinedLook, false, modePanel },
                      Box { "root/scale (flat)", &flatLook, true, modePanel },
                      Box { "flat disabled", &flatLook, false, modePanel },
                      Box { "speed (flat 2)", &flat2Look, true, panel },
                      Box { "flat 2 disabled", &flat2Look, false, panel },
                      Box { "idle shaded", &idleLook, true, modePanel } })
    {
        // makeCombo fills items 1 to 12 as "1/" plus 1 << (i % 6), with "T" added above 6. For
        // example, item 2 reads "1/4", item 6 reads "1/1" and item 8 reads "1/4T". Item 2 starts
        // out selected.
        auto combo = makeCombo ("menu", 110, 22, *box.look);
        combo->setEnabled (box.enabled);
        // The lambda refers to the unique_ptr itself; it is only dereferenced inside add, while
        // the combo still exists.
        boxes.add (box.caption, box.bg, combo->getLocalBounds(), [&combo] (auto& g) { combo->paintEntireComponent (g, false); });
    }
    expectDrawn (boxes);

    GallerySheet menus ("menus", 200, 250, 3);
    const juce::Colour ownColour (0xffaa2222);
    // Aggregate initialisation fills the MenuItem fields in order: text, separator, active,
    // highlighted, ticked, subMenu, colour. So { "1/8", false, true, true } is active and
    // highlighted, and { "", true } is a separator.
    const std::vector<MenuItem> items {
        { "1/16" }, { "1/8", false, true, true }, { "1/4 (ticked)", false, true, false, true },
        { "", true }, { "inactive", false, false }, { "inactive ticked", false, false, false, true },
        { "own colour", false, true, false, false, false, &ownColour },
        { "own colour highlighted", false, true, true, false, false, &ownColour },
        { "Sub folder", false, true, false, false, true },
        { "A preset name far too long for the width of this popup menu" },
    };

    KvZENTRA_CLAF_FlatComboBox popupLook;
    setPopupColours (popupLook, 0xff393939);
    // The look pointers are cast to the common base because every element of a braced list must
    // deduce to the same tuple type.
    for (auto [caption, look, standard] : { std::tuple { "combo list (18 px)", (juce::LookAndFeel*) &flat2Look, 18 },
                                            std::tuple { "plug-in menu (30 px)", (juce::LookAndFeel*) &popupLook, 30 },
                                            std::tuple { "no standard height", (juce::LookAndFeel*) &outlinedLook, 0 } })
    {
        // The lambda copies the structured bindings through init-captures, because C++17 lambdas
        // cannot capture them directly. paintMenu stacks the items from y 0 at their ideal
        // heights, and anything taller than the 240-pixel image is cut off.
        menus.add (caption, juce::Colours::white, { 0, 0, 180, 240 }, [&, look = look, standard = standard] (auto& g)
        {
            paintMenu (g, *look, items, 180, standard);
        });
    }
    // Draws two 20-pixel arrows, one at the top and one after the origin moves down 40. The origin
    // shift is not undone, but nothing is drawn after it.
    menus.add ("scroll arrows", juce::Colours::white, { 0, 0, 180, 60 }, [&] (auto& g)
    {
        popupLook.drawPopupMenuBackground (g, 180, 60);
        popupLook.drawPopupMenuUpDownArrow (g, 180, 20, true);
        g.setOrigin (0, 40);
        popupLook.drawPopupMenuUpDownArrow (g, 180, 20, false);
    });
    menus.add ("section header", juce::Colours::white, { 0, 0, 180, 30 }, [&] (auto& g)
    {
        popupLook.drawPopupMenuBackground (g, 180, 30);
        // The header fills the whole 180 by 30 cell over the popup background drawn just before
        // it.
        popupLook.drawPopupMenuSectionHeader (g, { 0, 0, 180, 30 }, "Factory");
    });
    expectDrawn (menus);
}

TEST_F (LafGallery, Typefaces)
{
    GallerySheet sheet ("typefaces", 300, 44, 3);

    // One cell per embedded typeface. The sample text is chosen by the name's prefix, with a
    // general text for names matching neither prefix.
    for (auto& name : KvEmbeddedTypefaces::getTypefaceNames())
    {
        const auto sample = name.startsWith ("Arrows") ? juce::String ("Q R J H s") : name.startsWith ("DSEG") ? juce::String ("12:34 5.6")
                                                                                   : juce::String ("KV-ZENTRA C#5 16 Ag");
        // The lambda refers to name and sample, which are still alive because add paints before
        // the loop moves on.
        sheet.add (name, juce::Colours::white, { 0, 0, 290, 30 }, [&] (auto& g)
        {
            g.setColour (juce::Colours::black);
            g.setFont (juce::Font (name, 24.0f, juce::Font::bold));
            g.drawText (sample, 4, 0, 282, 30, juce::Justification::centredLeft, false);
        });
    }
    // A face name that is not among the embedded names. The cell fails only if drawing with it
    // leaves the background untouched.
    sheet.add ("unknown name", juce::Colours::white, { 0, 0, 290, 30 }, [&] (auto& g)
    {
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font ("No Such Face", 24.0f, juce::Font::bold));
        g.drawText ("KV-ZENTRA C#5 16 Ag", 4, 0, 282, 30, juce::Justification::centredLeft, false);
    });

    expectDrawn (sheet);
}
