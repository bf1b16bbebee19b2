#pragma once

#include "GuiTestSupport.h"
#include "GuiMouseSupport.h"
#include "LafTestSupport.h"
#include "gui/KvZENTRA_ControlSetup.h"
#include "editor/KvSharedDefaultLook.h"
#include <juce_audio_utils/juce_audio_utils.h>

/**
    Helpers for the tests of the window's tab contents: a stand-in for the editor's handling
    of the MIDI-setting menus, the editor's default look, and small probes.
*/
namespace kvz::guitest
{
    /** Does what the editor does with the three MIDI-setting menus: stores the chosen value in
        the processor and rewrites the settings file. Records the component IDs it heard. */
    struct MidiSettingsEditorStandIn : juce::ComboBox::Listener
    {
        explicit MidiSettingsEditorStandIn (KvzentraAudioProcessor& p) : processor (p) {}

        void comboBoxChanged (juce::ComboBox* box) override
        {
            const auto id = box->getComponentID();
            const auto item = box->getSelectedId();
            heard.add (id);

            if (id == "basemidinote")
                store (processor.baseMidiNote, item * 12);
            if (id == "miditransp_assignmenu")
                store (processor.midiTransposeCentreNote, item * 12);
            if (id == "midiReTrigger_assignedNote1")
                store (processor.retriggerNotes[0], item - 2);
        }

        void store (std::atomic<int>& field, int value)
        {
            field = value;
            processor.saveMidiSettings();
        }

        KvzentraAudioProcessor& processor;
        juce::StringArray heard;
    };

    /** The editor's default look, installed as the editor installs it, for the scope's life. */
    using EditorDefaultLook = KvSharedDefaultLook;

    /** One child of a panel as the tests expect it; a null look is not checked. */
    struct ExpectedChild
    {
        juce::Component* control;
        const char* name;
        const char* componentId;
        juce::LookAndFeel* look;
        const char* text;
    };

    /** The panel's children in z-order, each visible, with its name, ID, look and text
        (labels and menus not editable, menus' texts centred left). */
    inline void expectChildren (juce::Component& panel, std::initializer_list<ExpectedChild> children)
    {
        ASSERT_EQ (panel.getNumChildComponents(), (int) children.size());
        int index = 0;

        for (const auto& e : children)
        {
            SCOPED_TRACE (index);
            EXPECT_EQ (panel.getChildComponent (index++), e.control);
            EXPECT_TRUE (e.control->isVisible());
            EXPECT_EQ (e.control->getName(), e.name);
            EXPECT_EQ (e.control->getComponentID(), e.componentId);

            if (e.look != nullptr)
            {
                EXPECT_EQ (&e.control->getLookAndFeel(), e.look);
            }
            if (auto* label = dynamic_cast<juce::Label*> (e.control))
            {
                EXPECT_EQ (label->getText(), e.text);
                EXPECT_FALSE (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick());
            }
            if (auto* box = dynamic_cast<juce::ComboBox*> (e.control))
            {
                EXPECT_EQ (box->getText(), e.text);
                EXPECT_FALSE (box->isTextEditable());
                EXPECT_EQ (box->getJustificationType().getFlags(), juce::Justification::centredLeft);
            }
            if (auto* button = dynamic_cast<juce::TextButton*> (e.control))
            {
                EXPECT_EQ (button->getButtonText(), e.text);
            }
        }
    }

    /** Lays the panel out at each size; no child may get a negative width or height. */
    inline void expectNoNegativeSizes (juce::Component& panel, std::initializer_list<juce::Point<int>> sizes)
    {
        for (auto size : sizes)
        {
            panel.setSize (size.x, size.y);
            for (auto* child : panel.getChildren())
                EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0)
                    << child->getName() << " at " << size.x << " x " << size.y;
        }
    }

    /** The keys lit on channel 1, lowest first. */
    inline std::vector<int> litKeys (const juce::MidiKeyboardState& state)
    {
        std::vector<int> keys;
        for (int note = 0; note < 128; ++note)
            if (state.isNoteOn (1, note))
                keys.push_back (note);
        return keys;
    }

    /** A combo box's own text label, which carries the text colour copied from its look. */
    inline juce::Label* textLabelOf (juce::ComboBox& box)
    {
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    inline juce::String itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
        return texts.joinIntoString (" ");
    }

    /** Puts the shared settings file back as it was (or removes it) when the scope ends, so
        what one test stores does not reach the next. */
    class ScopedSettingsFileRestore
    {
    public:
        ScopedSettingsFileRestore()
            : file (KvPluginStateHandler::getSettingsFile()), existed (file.existsAsFile())
        {
            if (existed)
                file.loadFileAsData (content);
        }

        ~ScopedSettingsFileRestore()
        {
            if (existed)
                file.replaceWithData (content.getData(), content.getSize());
            else
                file.deleteFile();
        }

    private:
        juce::File file;
        bool existed;
        juce::MemoryBlock content;

        JUCE_DECLARE_NON_COPYABLE (ScopedSettingsFileRestore)
    };

    /** A processor of our own with the editor's stand-in; the settings file is put back afterwards. */
    struct MidiSettingsFixture : ::testing::Test
    {
        ScopedSettingsFileRestore settingsFile;
        ProcessorFixture f;
        MidiSettingsEditorStandIn editor { f.processor };
    };

    /** An integer key of the settings file as it stands on disk; fallback when absent. */
    inline int settingsFileValue (const char* key, int fallback = -9999)
    {
        const auto xml = juce::parseXML (KvPluginStateHandler::getSettingsFile());
        return xml != nullptr ? xml->getIntAttribute (key, fallback) : fallback;
    }
}
