// What a host hears of the window's actions: every value an action changes reaches it inside a
// change gesture of its own, as from a knob, through the processor's listeners, which is where
// every plug-in wrapper takes it from. A host's state restore and the MIDI transposer tell it
// nothing.

#include <gtest/gtest.h>
#include <map>

#include "EditorTestSupport.h"
#include "GuiMouseSupport.h"
#include "PluginMenuTestSupport.h"
#include "WrapperStandIn.h"
#include "editor/KvPluginMenuTable.h"
#include "gui/ComponentIdVocabulary.h"

using namespace kvz::editortest;
using kvz::guitest::runMessageLoopFor;

namespace
{
    namespace Ids = ComponentIdVocabulary;
    using Editor = KvzentraAudioProcessorEditor;

    std::vector<float> valuesOf (juce::AudioProcessor& p)
    {
        std::vector<float> v;
        for (auto* param : p.getParameters())
            v.push_back (param->getValue());
        return v;
    }

    /** The window on a fake desktop, with a preset folder holding two presets far from the defaults. */
    struct ActionWindow : kvz::guitest::ProcessorFixture
    {
        ActionWindow()
        {
            processor.windowWidth = processor.defaultWindowWidth;
            processor.windowHeight = processor.defaultWindowHeight;
            editor = std::make_unique<Editor> (processor, kvz::menutest::fakeDesktop (log));
            editor->setRandomSeed (7);
            p1 = addPreset ("P1", 0.1f);
            p2 = addPreset ("P2", 0.6f);
            processor.presetFolderValue = temp.folder.getFullPathName();
        }

        ~ActionWindow()
        {
            log->menus.clear();
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        /** A preset whose notes, velocities and transpose all differ from the defaults. */
        juce::File addPreset (const juce::String& name, float x)
        {
            auto element = processor.createStateXml (name, {});
            for (int step = 1; step <= ParamLayout::numSteps; ++step)
            {
                element.setAttribute (ParameterTable::stepParameterID (step, StepKind::note), x + 0.01 * step);
                element.setAttribute (ParameterTable::stepParameterID (step, StepKind::velo), x);
            }
            element.setAttribute ("zentra_row1_tp", x);
            return temp.add (kvz::menutest::preset (name), element.toString());
        }

        void click (const juce::String& id)
        {
            dynamic_cast<juce::Button&> (*EditorFixture::findIn (*editor, id)).triggerClick();
            kvz::guitest::pumpMessages();
        }

        void choose (const juce::String& button, int itemId)
        {
            click (button);
            ASSERT_FALSE (log->menus.empty());
            log->menus.back().onResult (itemId);
        }

        void load (const juce::File& file)
        {
            editor->buildPresetMenu (temp.folder.getFullPathName());
            const auto id = editor->presetFilePaths.indexOf (file.getFullPathName()) + 1;
            ASSERT_GT (id, 0);
            choose (Ids::presetMenu, id);
        }

        /** Does the action and checks that each changed parameter, and no other, reached the
            wrapper as one gesture around one value, the new one. Returns how many changed. */
        int expectOneGesturePerChange (const std::function<void()>& action, const juce::String& what)
        {
            SCOPED_TRACE (what.toStdString());
            const auto before = valuesOf (processor);
            wrapper.clear();
            action();
            const auto after = valuesOf (processor);

            int changed = 0;
            for (size_t i = 0; i < after.size(); ++i)
            {
                const int index = (int) i;
                const auto name = processor.getParameters()[index]->getName (100).toStdString();

                if (after[i] == before[i])
                {
                    EXPECT_EQ (wrapper.events.count (index), 0u) << name << " did not change: " << wrapper.events[index];
                    continue;
                }

                ++changed;
                EXPECT_EQ (wrapper.events[index], "+=-") << name;
                EXPECT_EQ (wrapper.lastValues[index], after[i]) << name;
            }

            return changed;
        }

        std::shared_ptr<kvz::menutest::DesktopLog> log = std::make_shared<kvz::menutest::DesktopLog>();
        kvz::menutest::TempFolder temp;
        std::unique_ptr<Editor> editor;
        juce::File p1, p2;
        WrapperStandIn wrapper { processor };
    };

    /** Undo and Redo as a user presses them: once lit, after a pause as between clicks. */
    void pressWhenLit (ActionWindow& w, const juce::String& id)
    {
        auto& button = *EditorFixture::findIn (*w.editor, id);
        ASSERT_TRUE (kvz::guitest::runMessageLoopUntil ([&] { return button.isEnabled(); })) << id;
        w.click (id);
    }
}

TEST (HostNoticeOfWindowActions, EveryChangedValueReachesTheHostInAGestureOfItsOwn)
{
    ActionWindow w;

    struct Case
    {
        const char* what;
        std::function<void()> action;
        int atLeastChanged;
    };

    const Case cases[] = {
        { "randomise a row",         [&] { w.click (Ids::rowToolId (StepKind::velo, false)); }, 15 },
        { "randomise a step",        [&] { w.click (Ids::stepToolId (3, false)); }, 4 },
        { "randomise the note row",  [&] { w.click (Ids::rowToolId (StepKind::note, false)); }, 15 },
        { "clear a row",             [&] { w.click (Ids::rowToolId (StepKind::velo, true)); }, 15 },
        { "clear a step",            [&] { w.click (Ids::stepToolId (3, true)); }, 2 },
        { "rotate left",             [&] { w.click (Ids::setAllButtonId (Editor::rotateLeft)); }, 15 },
        { "rotate right",            [&] { w.click (Ids::setAllButtonId (Editor::rotateRight)); }, 15 },
        { "set all to the lowest",   [&] { w.click (Ids::setAllButtonId (Editor::setMin)); }, 15 },
        { "one up on every step",    [&] { w.click (Ids::setAllButtonId (Editor::increase)); }, 16 },
        { "set-all value box",       [&] { juce::Slider target; target.setComponentID (Ids::setAllTargetSlider);
                                           target.setRange (0.0, 3.0, 1.0); target.setValue (1.0, juce::dontSendNotification);
                                           w.editor->sliderValueChanged (&target);
                                           juce::Slider box; box.setComponentID (Ids::setAllValueKnob);
                                           box.setRange (0.0, 1.0, 0.01); box.setValue (0.33, juce::dontSendNotification);
                                           w.editor->sliderValueChanged (&box); }, 16 },
        { "load a preset",           [&] { w.load (w.p1); }, 17 },
        { "next preset",             [&] { w.click (Ids::nextPreset); }, 17 },
        { "previous preset",         [&] { w.click (Ids::previousPreset); }, 17 },
        { "initialise",              [&] { w.choose (Ids::pluginMenu, PluginMenuItemId::initializeAllParamValues); }, 17 },
        { "undo the initialise",     [&] { pressWhenLit (w, Ids::undo); }, 17 },
        { "redo it",                 [&] { pressWhenLit (w, Ids::redo); }, 17 },
        { "undo it again",           [&] { pressWhenLit (w, Ids::undo); }, 17 },
        { "undo the preset before",  [&] { pressWhenLit (w, Ids::undo); }, 17 },
    };

    // A pause before each, as between a user's clicks: each action is an undo step of its own.
    for (const auto& c : cases)
    {
        runMessageLoopFor (150.0);
        EXPECT_GE (w.expectOneGesturePerChange (c.action, c.what), c.atLeastChanged) << c.what;
    }

    // An action that changes nothing tells the host nothing.
    runMessageLoopFor (150.0);
    w.click (Ids::rowToolId (StepKind::velo, true));
    runMessageLoopFor (150.0);
    EXPECT_EQ (w.expectOneGesturePerChange ([&] { w.click (Ids::rowToolId (StepKind::velo, true)); }, "clear a cleared row"), 0);
}

// The host restores its own state, and a transposition from incoming MIDI is no edit to record.
TEST (HostNoticeOfWindowActions, StateRestoreAndTheMidiTransposerTellTheHostNothing)
{
    ActionWindow w;
    kvz::guitest::ProcessorFixture other;
    other.setRawSilently ("zentra_row1_tp", 3.0f);
    other.setRawSilently ("zentra_row1_step2velo", 0.25f);
    juce::MemoryBlock state;
    other.processor.getStateInformation (state);

    w.wrapper.clear();
    w.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (w.raw ("zentra_row1_tp"), 3.0f) << "the state was not restored";
    EXPECT_TRUE (w.wrapper.events.empty());

    w.wrapper.clear();
    w.processor.pendingTransposeSemitones = 17;
    w.processor.transposePending = true;
    ASSERT_TRUE (kvz::guitest::runMessageLoopUntil ([&] { return ! w.processor.transposePending.load(); }));
    EXPECT_NE (w.raw ("zentra_row1_tp"), 3.0f) << "the transposer did not move the transpose";
    EXPECT_TRUE (w.wrapper.events.empty());
}

// A drag of the set-all value box reaches the host as a drag of one knob does, on each parameter
// it writes: one gesture from its first value to the release, with every value in between, also
// with a pause in the middle. Other parameters hear nothing, and the drag is one undo step.
TEST (HostNoticeOfWindowActions, ASetAllDragIsOneGesturePerParameterItWrites)
{
    ActionWindow w;
    juce::Slider target;
    target.setComponentID (Ids::setAllTargetSlider);
    target.setRange (0.0, 3.0, 1.0);
    target.setValue (1.0, juce::dontSendNotification);    // velocity
    w.editor->sliderValueChanged (&target);

    auto* knob = dynamic_cast<juce::Slider*> (EditorFixture::findIn (*w.editor, Ids::setAllValueKnob));
    ASSERT_NE (knob, nullptr);
    ASSERT_FALSE (knob->getLocalBounds().isEmpty());
    runMessageLoopFor (150.0);

    const auto before = valuesOf (w.processor);
    const auto veloIndex = [] (int step) { return ParamLayout::stepIndex (step, StepKind::velo); };
    std::vector<float> valuesMet;
    w.wrapper.clear();

    {
        kvz::guitest::MouseHand hand (*knob);
        const auto centre = knob->getLocalBounds().getCentre().toFloat();
        hand.press (centre);
        for (int move = 1; move <= 10; ++move)
        {
            hand.dragTo (centre - juce::Point<float> (0.0f, 6.0f * (float) move));
            valuesMet.push_back (w.processor.getParameters()[veloIndex (7)]->getValue());
            if (move == 5)
                runMessageLoopFor (200.0);
        }
        EXPECT_EQ (w.wrapper.events[veloIndex (1)].getLastCharacter(), '=') << "the gesture ended before the release";
        hand.release();
    }

    const auto after = valuesOf (w.processor);
    std::vector<float> distinct;
    for (auto v : valuesMet)
        if (distinct.empty() || distinct.back() != v)
            distinct.push_back (v);
    ASSERT_GE (distinct.size(), 5u) << "the drag moved the box too little to judge";

    // Every value the drag went through, once each, inside one gesture.
    const auto expected = "+" + juce::String::repeatedString ("=", (int) distinct.size()) + "-";

    for (size_t i = 0; i < after.size(); ++i)
    {
        const int index = (int) i;
        const auto name = w.processor.getParameters()[index]->getName (100).toStdString();
        bool written = false;
        for (int step = 1; step <= ParamLayout::numSteps; ++step)
            written = written || index == veloIndex (step);

        if (! written)
        {
            EXPECT_EQ (w.wrapper.events.count (index), 0u) << name << " heard " << w.wrapper.events[index];
            continue;
        }

        EXPECT_EQ (w.wrapper.events[index], expected) << name;
        EXPECT_EQ (w.wrapper.lastValues[index], after[i]) << name;
    }

    // The drag is one step: one Undo takes all of it back, each value in one gesture.
    runMessageLoopFor (150.0);
    w.wrapper.clear();
    pressWhenLit (w, Ids::undo);
    EXPECT_EQ (valuesOf (w.processor), before);
    for (int step = 1; step <= ParamLayout::numSteps; ++step)
        EXPECT_EQ (w.wrapper.events[veloIndex (step)], "+=-") << "step " << step;
    EXPECT_FALSE (w.processor.undoManager->canUndo());
}
