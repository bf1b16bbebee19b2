// Undo steps as the user meets them in the window: edits made through its controls and action
// buttons, real gaps with the message loop running (so every timer of the processor, the window
// and the parameter tree fires as in a host), and Undo and Redo through the window's buttons.

#include <gtest/gtest.h>
#include <iostream>
#include <thread>

#include "EditorTestSupport.h"
#include "GuiMouseSupport.h"
#include "gui/ComponentIdVocabulary.h"
#include "gui/KvZENTRA_PanelMenu.h"

using namespace kvz::editortest;
using kvz::guitest::runMessageLoopFor;

namespace
{
    namespace Ids = ComponentIdVocabulary;
    using Editor = KvzentraAudioProcessorEditor;

    double nowMs()   { return juce::Time::getMillisecondCounterHiRes(); }

    /** Long enough for the parameter tree's timer to slow down to its idle pace. */
    constexpr double idleMs = 6500.0;

    template <typename T>
    T* findFirst (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<T*> (child))
                return found;
            if (auto* found = findFirst<T> (*child))
                return found;
        }
        return nullptr;
    }

    juce::ComboBox& speedMenu (EditorFixture& f)
    {
        auto* menu = findFirst<KvZENTRA_PanelMenu> (*f.editor);   // the first is the speed menu
        auto* box = menu != nullptr ? findFirst<juce::ComboBox> (*menu) : nullptr;
        jassert (box != nullptr);
        return *box;
    }

    juce::Slider& stepKnob (EditorFixture& f, int step)
    {
        auto* knob = dynamic_cast<juce::Slider*> (f.findById ("step" + juce::String (step)));
        jassert (knob != nullptr);
        return *knob;
    }

    /** One kind of edit in the window; edit n (0 or 1) changes what `read` shows. */
    struct EditKind
    {
        const char* name;
        std::function<void (EditorFixture&, int n)> edit;
        std::function<float (EditorFixture&)> read;
    };

    const EditKind editKinds[] = {
        { "note knob",
          [] (EditorFixture& f, int n) { stepKnob (f, 5).setValue (n == 0 ? 0.2 : 0.7, juce::sendNotificationSync); },
          [] (EditorFixture& f) { return f.stepValue (5, StepKind::note); } },
        { "speed menu",
          [] (EditorFixture& f, int n) { speedMenu (f).setSelectedId (n == 0 ? 3 : 6, juce::sendNotificationSync); },
          [] (EditorFixture& f) { return f.raw ("zentra_row1_seqspd"); } },
        { "set-all +",
          [] (EditorFixture& f, int) { f.click (Ids::setAllButtonId (Editor::increase)); },
          [] (EditorFixture& f) { return f.stepValue (9, StepKind::note); } },
    };

    struct GapCase
    {
        double gapMs;
        bool oneStep;
    };

    // Changes less than 50 ms apart are one step; further apart, separate steps. (What counts is
    // the gap the edits really had.)
    const GapCase gapCases[] = { { 0.0, true }, { 30.0, true }, { 120.0, false }, { 250.0, false },
                                 { 400.0, false }, { 1000.0, false } };
}

// Each case in a window of its own, all idle long enough first for the parameter tree's timer to
// record values only every half second, as after a pause of the user's.
TEST (UndoSteps, EditsCloserThanTheStepGapAreOneStepAndFurtherApartSeparate)
{
    struct Case
    {
        const EditKind* kind;
        GapCase gap;
        std::unique_ptr<EditorFixture> f;
    };

    std::vector<Case> cases;
    for (const auto& kind : editKinds)
        for (const auto gap : gapCases)
            cases.push_back ({ &kind, gap, std::make_unique<EditorFixture>() });

    for (auto& c : cases)
        c.f->open();

    runMessageLoopFor (idleMs);

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.kind->name) + ", " + juce::String (c.gap.gapMs) + " ms apart");
        auto& f = *c.f;
        const auto before = c.kind->read (f);
        const auto startFirst = nowMs();
        c.kind->edit (f, 0);
        const auto endFirst = nowMs();
        const auto afterFirst = c.kind->read (f);
        if (c.gap.gapMs > 0.0)
            runMessageLoopFor (c.gap.gapMs);
        const auto startSecond = nowMs();
        c.kind->edit (f, 1);
        const auto endSecond = nowMs();
        const auto afterSecond = c.kind->read (f);
        ASSERT_NE (before, afterFirst);
        ASSERT_NE (afterFirst, afterSecond);

        // A machine that stalls may stretch a short gap past the step gap: the rule holds for
        // the gap the edits really had, and a gap that may lie either side is not judged.
        const bool oneStep = endSecond - startFirst < KvUndoSteps::stepGapMs;
        const bool separate = startSecond - endFirst >= KvUndoSteps::stepGapMs;
        if (! oneStep && ! separate)
            continue;
        if (oneStep != c.gap.oneStep)
            std::cout << "a gap of " << c.gap.gapMs << " ms was " << (startSecond - endFirst) << " ms on this machine\n";

        f.click (Ids::undo);
        EXPECT_EQ (c.kind->read (f), oneStep ? before : afterFirst);
        f.click (Ids::undo);
        EXPECT_EQ (c.kind->read (f), before);
        EXPECT_FALSE (f.processor.undoManager->canUndo());

        f.click (Ids::redo);
        f.click (Ids::redo);
        EXPECT_EQ (c.kind->read (f), afterSecond) << "redo brings back both edits";
    }
}

// After a while without edits the parameter tree records values only every half second: an
// Undo right after an action must still take back that action, and only it.
TEST (UndoSteps, UndoSoonAfterAnActionRevertsOnlyThatAction)
{
    const double undoDelaysMs[] = { 0.0, 50.0, 150.0 };
    std::vector<std::unique_ptr<EditorFixture>> fixtures;

    for (size_t i = 0; i < std::size (undoDelaysMs); ++i)
    {
        fixtures.push_back (std::make_unique<EditorFixture>());
        fixtures.back()->open();
        fixtures.back()->click (Ids::setAllButtonId (Editor::setMax));
    }

    runMessageLoopFor (idleMs);

    for (size_t i = 0; i < std::size (undoDelaysMs); ++i)
    {
        SCOPED_TRACE ("Undo " + juce::String (undoDelaysMs[i]) + " ms after the action");
        auto& f = *fixtures[i];
        f.click (Ids::setAllButtonId (Editor::setCenter));
        if (undoDelaysMs[i] > 0.0)
            runMessageLoopFor (undoDelaysMs[i]);

        f.click (Ids::undo);
        EXPECT_EQ (f.stepValue (1, StepKind::note), 1.0f) << "the earlier action stays";
        EXPECT_TRUE (f.processor.undoManager->canUndo());

        f.click (Ids::redo);
        EXPECT_EQ (f.stepValue (1, StepKind::note), 0.5f) << "redo restores the action";
        f.click (Ids::undo);
        f.click (Ids::undo);
        EXPECT_EQ (f.stepValue (1, StepKind::note), 0.0f) << "the default before both actions";
    }
}

// A drag of the set-all value box is one action, however long the user holds it still.
TEST (UndoSteps, ADragOfTheSetAllValueBoxIsOneStepPausesIncluded)
{
    EditorFixture f;
    f.open();
    f.moveSlider (Ids::setAllTargetSlider, 1.0);    // velocity
    auto* knob = dynamic_cast<juce::Slider*> (f.findById (Ids::setAllValueKnob));
    ASSERT_NE (knob, nullptr);
    ASSERT_FALSE (knob->getLocalBounds().isEmpty());
    runMessageLoopFor (100.0);
    const auto before = f.stepValue (4, StepKind::velo);

    {
        kvz::guitest::MouseHand hand (*knob);
        const auto centre = knob->getLocalBounds().getCentre().toFloat();
        hand.press (centre);
        hand.dragTo (centre - juce::Point<float> (0.0f, 30.0f));
        const auto halfWay = f.stepValue (4, StepKind::velo);
        runMessageLoopFor (200.0);
        hand.dragTo (centre - juce::Point<float> (0.0f, 60.0f));
        hand.release();
        ASSERT_NE (halfWay, before);
        ASSERT_NE (f.stepValue (4, StepKind::velo), halfWay);
    }

    f.click (Ids::undo);
    EXPECT_EQ (f.stepValue (4, StepKind::velo), before);
    EXPECT_FALSE (f.processor.undoManager->canUndo());
}

// Changes that come neither from a control nor from an action of the window (the host
// automating on its audio thread) are divided by the processor's timer alone.
TEST (UndoSteps, HostChangesASecondApartAreSeparateSteps)
{
    EditorFixture f;
    f.open();
    auto& velo = f.parameter ("zentra_row1_step3velo");
    auto automate = [&] (float value) { std::thread host ([&] { velo.setValueNotifyingHost (value); }); host.join(); };

    runMessageLoopFor (100.0);
    automate (0.25f);
    runMessageLoopFor (1000.0);
    automate (0.5f);

    f.click (Ids::undo);
    EXPECT_EQ (velo.getValue(), 0.25f);
    f.click (Ids::undo);
    EXPECT_NEAR (velo.getValue(), 0.79f, 1e-6f);
}

//==============================================================================
// Opening a project or a session restores a state: the history starts empty after it, whether
// the window is open or not and whichever thread the host restores on, also once the parameter
// tree's own timer has had its turn.
TEST (UndoSteps, RestoringAHostStateLeavesNothingToUndo)
{
    struct Case
    {
        const char* name;
        bool windowOpen, onHostThread;
    };

    const Case cases[] = { { "window open", true, false }, { "window closed", false, false },
                           { "restored on the host's thread", true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorFixture f;
        f.open();
        f.click (Ids::setAllButtonId (Editor::setMax));
        runMessageLoopFor (150.0);
        juce::MemoryBlock project;
        f.processor.getStateInformation (project);
        f.click (Ids::setAllButtonId (Editor::setMin));
        runMessageLoopFor (150.0);
        ASSERT_TRUE (f.processor.undoManager->canUndo());

        if (! c.windowOpen)
            f.close();

        auto restore = [&] { f.processor.setStateInformation (project.getData(), (int) project.getSize()); };
        if (c.onHostThread)
            std::thread (restore).join();
        else
            restore();

        ASSERT_EQ (f.stepValue (1, StepKind::note), 1.0f);
        const auto restored = f.processor.createStateXml().toString();

        // Longer than the parameter tree takes to copy values into its undo record when idle.
        runMessageLoopFor (700.0);
        EXPECT_FALSE (f.processor.undoManager->canUndo());
        EXPECT_FALSE (f.processor.undoManager->canRedo());

        if (! c.windowOpen)
            f.open();

        runMessageLoopFor (KvzentraAudioProcessorEditor::undoRedoIntervalMs + 200.0);
        EXPECT_FALSE (f.main().undoRedoButtons[KvZENTRA_GuiMain::undoButton]->isEnabled());

        f.click (Ids::undo);
        EXPECT_EQ (f.processor.createStateXml().toString(), restored);

        // The next edit is the first step.
        f.click (Ids::setAllButtonId (Editor::setCenter));
        f.click (Ids::undo);
        EXPECT_EQ (f.processor.createStateXml().toString(), restored);
        EXPECT_FALSE (f.processor.undoManager->canUndo());
    }
}

// Closing the window in the middle of a drag of the set-all value box ends its edit once: another
// edit still open (a gesture on another control) keeps its changes in one step.
TEST (UndoSteps, ClosingTheWindowDuringASetAllDragEndsItsEditOnce)
{
    EditorFixture f;
    f.open();
    f.moveSlider (Ids::setAllTargetSlider, 1.0);    // velocity
    auto* knob = dynamic_cast<juce::Slider*> (f.findById (Ids::setAllValueKnob));
    ASSERT_NE (knob, nullptr);
    runMessageLoopFor (100.0);
    const auto veloBefore = f.stepValue (4, StepKind::velo);
    const auto noteBefore = f.stepValue (2, StepKind::note);

    auto& steps = *f.processor.undoSteps;
    auto other = std::make_unique<KvUndoSteps::ScopedEdit> (&steps);

    kvz::guitest::MouseHand hand (*knob);
    const auto centre = knob->getLocalBounds().getCentre().toFloat();
    hand.press (centre);
    hand.dragTo (centre - juce::Point<float> (0.0f, 40.0f));
    ASSERT_NE (f.stepValue (4, StepKind::velo), veloBefore);
    ASSERT_EQ (steps.getNumOpenEdits(), 2);

    f.close();
    EXPECT_EQ (steps.getNumOpenEdits(), 1) << "the other edit is still open";

    runMessageLoopFor (200.0);
    f.setStepValue (2, StepKind::note, 0.6f);
    runMessageLoopFor (200.0);
    other.reset();
    runMessageLoopFor (200.0);

    steps.undo();
    EXPECT_EQ (f.stepValue (4, StepKind::velo), veloBefore);
    EXPECT_EQ (f.stepValue (2, StepKind::note), noteBefore);
    EXPECT_FALSE (f.processor.undoManager->canUndo()) << "the drag and the change in the other edit are one step";
}
