/*
 * Gives each test a processor with at most one editor window on it. open() replaces any window
 * that is already open, and close() tells the processor before destroying the window, so the
 * processor sees the same order a host would use. The dispatch helpers build an unparented control
 * carrying just a component ID and call the editor's listener method directly, which routes
 * actions by ID without needing the real control in the layout. The step helpers read and write
 * parameters by step and kind through the parameter table and layout.
 */
#pragma once

#include "GuiTestSupport.h"
#include "LafTestSupport.h"
#include "editor/KvzentraAudioProcessorEditor.h"

namespace kvz::editortest
{
    /** A processor with the window opened on it and closed again as a host does. */
    struct EditorFixture : guitest::ProcessorFixture
    {
        std::unique_ptr<KvzentraAudioProcessorEditor> editor;

        /** The default size, whatever an earlier test left in the settings file. */
        EditorFixture()
        {
            processor.windowWidth = processor.defaultWindowWidth;
            processor.windowHeight = processor.defaultWindowHeight;
        }

        ~EditorFixture() { close(); }

        KvzentraAudioProcessorEditor& open()
        {
            /* Closing first keeps at most one window per fixture, and lets the processor see the
               old window go before the new one exists. */
            close();
            editor = std::make_unique<KvzentraAudioProcessorEditor> (processor);
            return *editor;
        }

        /** Opens the window with this size stored in the processor. */
        KvzentraAudioProcessorEditor& openAt (int width, int height)
        {
            processor.windowWidth = width;
            processor.windowHeight = height;
            return open();
        }

        void close()
        {
            if (editor != nullptr)
            {
                processor.editorBeingDeleted (editor.get());
                editor.reset();
            }
        }

        KvZENTRA_GuiMain& main()                        { return *editor->guiMain; }
        KvZENTRA_free_ModePanel& modePanel()            { return *editor->guiMain->modePanel; }

        /** Sends the editor a click of an action control carrying this component ID. */
        void click (const juce::String& componentID)
        {
            /* This button never joins the window. The editor receives only its pointer, so
               dispatch can depend on nothing but the ID. */
            juce::TextButton b;
            b.setComponentID (componentID);
            editor->buttonClicked (&b);
        }

        void moveSlider (const juce::String& componentID, double value)
        {
            juce::Slider s;
            s.setComponentID (componentID);
            /* A range of 0 to 5 with no interval lets values such as 1.01 and 0.37 through
               unsnapped. juce::Slider clamps anything outside the range. */
            s.setRange (0.0, 5.0, 0.0);
            s.setValue (value, juce::dontSendNotification);
            editor->sliderValueChanged (&s);
        }

        void chooseItem (const juce::String& componentID, int itemId)
        {
            juce::ComboBox box;
            box.setComponentID (componentID);
            /* Items 1 to 200 let a test select any item ID up to 200. Selecting 0, or an ID that
               is not listed, leaves no selection. */
            for (int id = 1; id <= 200; ++id)
                box.addItem (juce::String (id), id);
            /* dontSendNotification, so the explicit call below is the editor's only notice of the
               change, and it comes exactly once. */
            box.setSelectedId (itemId, juce::dontSendNotification);
            editor->comboBoxChanged (&box);
        }

        float stepValue (int step1Based, int kind)
        {
            /* Reads the normalised value, from 0 to 1. */
            return parameter (ParameterTable::stepParameterID (step1Based, kind)).getValue();
        }

        void setStepValue (int step1Based, int kind, float normalised)
        {
            KvParamBase::setParameterValue (processor.valueTreeState.get(), processor.parameterIDs.begin(),
                                            ParamLayout::stepIndex (step1Based, kind), normalised);
        }

        /** The first component of the window carrying the ID, or null. */
        juce::Component* findById (const juce::String& componentID)
        {
            return findIn (*editor, componentID);
        }

        static juce::Component* findIn (juce::Component& parent, const juce::String& componentID)
        {
            /* Depth first: a matching child wins over its own descendants, and an earlier
               sibling's whole subtree wins over a later sibling. */
            for (auto* child : parent.getChildren())
            {
                if (child->getComponentID() == componentID)
                    return child;

                if (auto* found = findIn (*child, componentID))
                    return found;
            }
            return nullptr;
        }
    };
}
