// Paints the two tab contents of the window body, in a tab component laid out as the window
// lays it out, into PNGs under the build folder (tests/output/tabs/*.png) for a person to
// look at, at the default window size and at twice that size.

#include <gtest/gtest.h>

#include "GuiTabTestSupport.h"
#include "LafTestSupport.h"
#include "gui/KvZENTRA_MidiSettingPanel.h"
#include "gui/KvZENTRA_SeqRowSettingsPanel.h"

using namespace kvz::guitest;

namespace
{
    juce::File pictureFile (const juce::String& name)
    {
        auto dir = juce::File (KVZ_TEST_OUTPUT_DIR).getChildFile ("tabs");
        dir.createDirectory();
        return dir.getChildFile (name + ".png");
    }

    void save (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    class TabPictures : public ::testing::TestWithParam<int>
    {
    protected:
        void SetUp() override
        {
            auto& p = f.processor;
            settings = std::make_unique<KvZENTRA_SeqRowSettingsPanel> (f.tree());
            midi = std::make_unique<KvZENTRA_MidiSettingPanel> (f.tree(), &editor, p.midiTransposeCentreNote.load(),
                                                                p.retriggerNotes.data(), p.baseMidiNote.load());

            // As the window body holds them: tabs at the bottom, neither content owned by the tabs.
            tabs.setLookAndFeel (&modePanelLooks.tabPanelLaf);
            tabs.addTab ("SEQ Settings", modePanelLooks.panelBackgroundColour, settings.get(), false);
            tabs.addTab ("Midi", modePanelLooks.panelBackgroundColour, midi.get(), false);
        }

        void TearDown() override
        {
            tabs.clearTabs();
            tabs.setLookAndFeel (nullptr);
        }

        /** Tab size and depth of the window body at the default window size times the scale. */
        void layOut (int scale)
        {
            if (scale == 1)
                tabs.setBounds (0, 0, 1116, 127), tabs.setTabBarDepth (23);
            else
                tabs.setBounds (0, 0, 2234, 263), tabs.setTabBarDepth (45);
        }

        juce::Image show (int tabIndex)
        {
            tabs.getTabbedButtonBar().setCurrentTabIndex (tabIndex, true);
            settings->settingUnits[0]->timerCallback();
            pumpMessages();
            return kvz::laftest::paintComponent (tabs, juce::Colour (0xff232323));
        }

        EditorDefaultLook look;
        ScopedSettingsFileRestore settingsFile;
        ProcessorFixture f;
        MidiSettingsEditorStandIn editor { f.processor };
        KvZENTRA_GuiCommon modePanelLooks;
        std::unique_ptr<KvZENTRA_SeqRowSettingsPanel> settings;
        std::unique_ptr<KvZENTRA_MidiSettingPanel> midi;
        juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtBottom };
    };
}

TEST_P (TabPictures, BothTabsArePaintedWithTheirControls)
{
    const int scale = GetParam();
    layOut (scale);

    const auto seq = show (0);
    save (seq, pictureFile ("seq-settings-x" + juce::String (scale)));
    const auto midiTab = show (1);
    save (midiTab, pictureFile ("midi-x" + juce::String (scale)));

    // The settings tab: its keyboard lights the twelve keys of C chromatic.
    const auto keyboard = settings->settingUnits[0]->scaleKeyboard.getBoundsInParent()
                              .translated (settings->getX() + 1, settings->getY() + 1);
    EXPECT_GT (kvz::laftest::countPixels (seq, keyboard, 0xffcc6699), keyboard.getWidth() * keyboard.getHeight() / 2);

    // The MIDI tab: the transpose keyboard lights one key, the menus show their texts.
    const auto transp = midi->midiTranspPanel->keyboard.getBounds() + midi->midiTranspPanel->getPosition() + midi->getPosition();
    const auto lit = kvz::laftest::boundsOfPixelsNot (midiTab, transp, 0xffd1d1d1).isEmpty()
                         ? 0 : kvz::laftest::countPixels (midiTab, transp, 0xffcc6699);
    EXPECT_GT (lit, 0);
    EXPECT_LT (lit, transp.getWidth() * transp.getHeight() / 10);
    EXPECT_EQ (midi->midiTranspPanel->centreNoteMenu->getText(), "C4");
    EXPECT_EQ (midi->midiReTriggerPanel->retriggerNoteMenu->getText(), "---");
    EXPECT_EQ (midi->baseMidiNoteMenu->getText(), "36");
    EXPECT_EQ (textLabelOf (*midi->midiReTriggerPanel->retriggerNoteMenu)->findColour (juce::Label::textColourId).getARGB(),
               0xffcfcfcfu);
}

TEST_P (TabPictures, EditedValuesShowInBothTabs)
{
    const int scale = GetParam();
    layOut (scale);

    const std::pair<const char*, float> values[] = {
        { "zentra_row1_root", 2.0f }, { "zentra_row1_scale", 1.0f }, { "zentra_row1_knobrange", 2.0f },
        { "zentra_row1_goct", 3.0f }, { "zentra_row1_tp", 19.0f }, { "zentra_swing_amount", 0.55f },
        { "zentra_swing_polarity", 1.0f }, { "zentra_midi_midich", 9.0f }, { "zentra_midichlock", 0.0f },
        { "zentra_midi_miditransp", 1.0f },
    };
    for (const auto& [id, raw] : values)
        f.setRawSilently (id, raw);

    const auto seq = show (0);
    save (seq, pictureFile ("seq-settings-edited-x" + juce::String (scale)));
    const auto midiTab = show (1);
    save (midiTab, pictureFile ("midi-edited-x" + juce::String (scale)));

    // D major: seven lit keys of twelve.
    EXPECT_EQ (litKeys (settings->settingUnits[0]->keyboardState), (std::vector<int> { 1, 2, 4, 6, 7, 9, 11 }));
    EXPECT_EQ (litKeys (midi->midiTranspPanel->keyboardState), std::vector<int> { 19 });
}

INSTANTIATE_TEST_SUITE_P (WindowScales, TabPictures, ::testing::Values (1, 2));
