/*
 * Checks that the window's controls carry component IDs from a shared vocabulary, and that driving
 * a control found by its ID reaches the processor. WindowFixture opens the editor, moves every
 * step value off its default, and then gathers every component with a non-empty ID into byId,
 * including the panel of whichever settings tab is not in the tree. The tests look controls up in
 * byId and click or set them. Where a change may land later, they pump messages or call an editor
 * timer callback by hand. They then read the processor, its saved state or the settings file.
 */
#include "EditorTestSupport.h"
#include "gui/ComponentIdVocabulary.h"
#include <gtest/gtest.h>

using kvz::editortest::EditorFixture;
namespace Ids = ComponentIdVocabulary;

namespace
{
    void collect (juce::Component& parent, std::map<juce::String, std::vector<juce::Component*>>& byId)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getComponentID().isNotEmpty())
                byId[child->getComponentID()].push_back (child);
            collect (*child, byId);
        }
    }

    // Each of these IDs must name exactly one button: the fixed top-bar ones, two row tools per
    // step kind, two tools per step, and one per set-all operation.
    juce::StringArray actionButtonIds()
    {
        juce::StringArray ids { Ids::undo, Ids::redo, Ids::midiPanic, Ids::pluginMenu, Ids::presetMenu,
                                Ids::previousPreset, Ids::nextPreset, Ids::retriggerRow1 };
        for (int kind = 0; kind < numStepKinds; ++kind)
            ids.addArray ({ Ids::rowToolId (kind, false), Ids::rowToolId (kind, true) });
        for (int step = 1; step <= ParamLayout::numSteps; ++step)
            ids.addArray ({ Ids::stepToolId (step, false), Ids::stepToolId (step, true) });
        for (int op = 0; op < Ids::numSetAllButtons; ++op)
            ids.add (Ids::setAllButtonId (op));
        return ids;
    }

    /** The window built on its processor, with every step away from its defaults. */
    struct WindowFixture : EditorFixture
    {
        WindowFixture()
        {
            open();
            // A fixed seed makes the editor's random behaviour repeat from run to run.
            editor->setRandomSeed (7);
            for (int step = 1; step <= ParamLayout::numSteps; ++step)
                for (int kind = 0; kind < numStepKinds; ++kind)
                    setStepValue (step, kind, kind >= StepKind::tie ? 1.0f : 0.01f * (float) (step + 3 * kind));
            // collect runs after the steps are set, so byId reflects the window as it stands then.
            collect (*editor, byId);

            // The tab that is not open is not in the tree; its panel is still the window's.
            for (juce::Component* tab : { (juce::Component*) modePanel().seqSettingsPanel.get(),
                                          (juce::Component*) modePanel().midiSettingPanel.get() })
                if (tab->getParentComponent() == nullptr)
                    collect (*tab, byId);
        }

        // The processor's whole state as XML text. Two snapshots that differ show that a click
        // changed something.
        juce::String state()   { return processor.createStateXml().toString(); }

        std::map<juce::String, std::vector<juce::Component*>> byId;
    };
}

TEST (WindowComponentIds, EveryActionIdIsCarriedByOneControlOfTheWindow)
{
    WindowFixture f;

    for (const auto& id : actionButtonIds())
    {
        SCOPED_TRACE (id);
        // operator[] inserts an empty list for an ID nobody carries, so a missing control fails
        // this size check instead of throwing.
        ASSERT_EQ (f.byId[id].size(), 1u);
        EXPECT_NE (dynamic_cast<juce::Button*> (f.byId[id].front()), nullptr);
        // Controls on the tab that is not open are visible but not showing, so either state is
        // accepted.
        EXPECT_TRUE (f.byId[id].front()->isShowing() || f.byId[id].front()->isVisible());
    }

    for (const auto* id : { Ids::setAllValueKnob, Ids::setAllTargetSlider })
    {
        ASSERT_EQ (f.byId[id].size(), 1u) << id;
        EXPECT_NE (dynamic_cast<juce::Slider*> (f.byId[id].front()), nullptr) << id;
    }

    for (const auto* id : { Ids::baseMidiNoteMenu, Ids::transposeCentreMenu, Ids::retriggerNoteMenu })
    {
        ASSERT_EQ (f.byId[id].size(), 1u) << id;
        EXPECT_NE (dynamic_cast<juce::ComboBox*> (f.byId[id].front()), nullptr) << id;
    }
}

TEST (WindowComponentIds, NoControlCarriesAnIdTheVocabularyDoesNotKnow)
{
    WindowFixture f;
    auto known = actionButtonIds();
    known.addArray ({ Ids::setAllValueKnob, Ids::setAllTargetSlider, Ids::baseMidiNoteMenu, Ids::transposeCentreMenu,
                      Ids::retriggerNoteMenu, "midiReTrigger_assignedNote2", "midiReTrigger_assignedNote3",
                      Ids::panelControlKnob });
    for (int step = 1; step <= ParamLayout::numSteps; ++step)
        known.add ("step" + juce::String (step));   // the note knobs: bound to parameters, no action

    for (const auto& [id, components] : f.byId)
        EXPECT_TRUE (known.contains (id)) << id << " (" << components.front()->getName() << ")";
}

TEST (WindowComponentIds, ClickingEachRowAndStepToolChangesTheValuesThroughTheEditor)
{
    WindowFixture f;
    juce::StringArray tools;
    for (int kind = 0; kind < numStepKinds; ++kind)
        tools.addArray ({ Ids::rowToolId (kind, false), Ids::rowToolId (kind, true) });
    for (int step = 1; step <= ParamLayout::numSteps; ++step)
        tools.addArray ({ Ids::stepToolId (step, false), Ids::stepToolId (step, true) });
    for (int op = 0; op < Ids::numSetAllButtons; ++op)
        tools.add (Ids::setAllButtonId (op));

    for (const auto& id : tools)
    {
        // Each tool acts on values that differ from what it writes.
        for (int step = 1; step <= ParamLayout::numSteps; ++step)
            for (int kind = 0; kind < numStepKinds; ++kind)
                f.setStepValue (step, kind, kind >= StepKind::tie ? 1.0f : 0.3f + 0.01f * (float) step);

        // The snapshot is taken after the reset above, so each tool starts from the same values.
        const auto before = f.state();
        dynamic_cast<juce::Button*> (f.byId[id].front())->triggerClick();
        // Pumping messages lets asynchronous changes land before the second snapshot.
        kvz::guitest::pumpMessages();
        EXPECT_NE (f.state(), before) << id;
    }
}

TEST (WindowComponentIds, TopBarAndRowButtonsReachTheEditor)
{
    WindowFixture f;
    auto click = [&] (const char* id)
    {
        dynamic_cast<juce::Button*> (f.byId[id].front())->triggerClick();
        kvz::guitest::pumpMessages();
    };

    click (Ids::midiPanic);
    EXPECT_TRUE (f.processor.engine->panicRequested.load());
    click (Ids::retriggerRow1);
    EXPECT_TRUE (f.processor.engine->retriggerRequested.load());

    juce::ValueTree scratch ("scratch");
    f.processor.undoManager->beginNewTransaction();
    scratch.setProperty ("x", 1, f.processor.undoManager.get());
    // The undo/redo timer callback is run by hand before each click, so the editor handles that
    // tick before the button is pressed.
    f.editor->timerCallback (KvzentraAudioProcessorEditor::undoRedoTimer);
    click (Ids::undo);
    EXPECT_FALSE (scratch.hasProperty ("x"));
    f.editor->timerCallback (KvzentraAudioProcessorEditor::undoRedoTimer);
    click (Ids::redo);
    EXPECT_TRUE (scratch.hasProperty ("x"));
}

TEST (WindowComponentIds, SetAllToolAndMidiMenusReachTheEditor)
{
    WindowFixture f;
    auto& target = *dynamic_cast<juce::Slider*> (f.byId[Ids::setAllTargetSlider].front());
    auto& value = *dynamic_cast<juce::Slider*> (f.byId[Ids::setAllValueKnob].front());

    // 2.01 lies between two whole numbers and sets the target to 2. With that target, the value
    // knob writes 0.42 to every step's gate.
    target.setValue (2.01, juce::sendNotificationSync);
    EXPECT_EQ (f.processor.setAllTarget, 2);
    value.setValue (0.42, juce::sendNotificationSync);
    for (int step = 1; step <= ParamLayout::numSteps; ++step)
        EXPECT_FLOAT_EQ (f.stepValue (step, StepKind::gate), 0.42f);

    auto choose = [&] (const char* id, int item)
    {
        dynamic_cast<juce::ComboBox*> (f.byId[id].front())->setSelectedId (item, juce::sendNotificationSync);
    };
    // Each menu choice must show up both in the processor and, already by this point, in the
    // settings file.
    choose (Ids::baseMidiNoteMenu, 5);
    choose (Ids::transposeCentreMenu, 3);
    choose (Ids::retriggerNoteMenu, 50);
    EXPECT_EQ (f.processor.baseMidiNote.load(), 60);
    EXPECT_EQ (f.processor.midiTransposeCentreNote.load(), 36);
    EXPECT_EQ (f.processor.retriggerNotes[0].load(), 48);

    auto settings = juce::parseXML (KvPluginStateHandler::getSettingsFile());
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getIntAttribute ("basemidinote"), 60);
    EXPECT_EQ (settings->getIntAttribute ("midisettings_transpassignednote"), 36);
    EXPECT_EQ (settings->getIntAttribute ("midisettings_retriggernote1"), 48);
}

TEST (WindowComponentIds, OpeningTheWindowWritesNoSettingTheUserDidNotChange)
{
    EditorFixture f;
    // The file must really be gone, so that its absence at the end shows that opening the window
    // wrote nothing.
    ASSERT_TRUE (KvPluginStateHandler::getSettingsFile().deleteFile());
    f.open();
    kvz::guitest::pumpMessages();   // the "Midi" tab's menus report their first selections
    // Runs the window-size timer once by hand, since it might otherwise write the settings file.
    f.editor->timerCallback (KvzentraAudioProcessorEditor::windowSizeTimer);
    EXPECT_FALSE (KvPluginStateHandler::getSettingsFile().exists());
}
