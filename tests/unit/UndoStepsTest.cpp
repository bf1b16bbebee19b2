// Undo steps as the user meets them in the window: edits made through its controls and action
// buttons, real gaps with the message loop running (so every timer of the processor, the window
// and the parameter tree fires as in a host), and Undo and Redo through the window's buttons.

#include <gtest/gtest.h>
#include <iostream>
#include <thread>

#include "EditorTestSupport.h"
#include "GuiMouseSupport.h"
#include "PluginMenuTestSupport.h"
#include "WrapperStandIn.h"
#include "formats/PlayingPlayHead.h"
#include "editor/KvPresetFile.h"
#include "gui/ComponentIdVocabulary.h"
#include "gui/KvZENTRA_PanelMenu.h"

using namespace kvz::editortest;
using kvz::guitest::runMessageLoopFor;
using kvz::guitest::runMessageLoopUntil;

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

    /** The set-all value box, set to act on the velocities, the window settled. */
    juce::Slider* setAllVelocityKnob (EditorFixture& f)
    {
        f.moveSlider (Ids::setAllTargetSlider, 1.0);    // velocity
        auto* knob = dynamic_cast<juce::Slider*> (f.findById (Ids::setAllValueKnob));
        runMessageLoopFor (100.0);
        return knob;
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
    auto* knob = setAllVelocityKnob (f);
    ASSERT_NE (knob, nullptr);
    ASSERT_FALSE (knob->getLocalBounds().isEmpty());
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

// The buttons follow the history at once after Undo or Redo, not only on the window's next
// tick: a Redo pressed right after an Undo is taken.
TEST (UndoSteps, RedoIsReadyRightAfterUndo)
{
    EditorFixture f;
    f.open();
    f.click (Ids::setAllButtonId (Editor::setMax));

    auto& undoButton = dynamic_cast<juce::Button&> (*f.findById (Ids::undo));
    auto& redoButton = dynamic_cast<juce::Button&> (*f.findById (Ids::redo));
    // As a user's click: a button that is not lit takes none.
    auto press = [] (juce::Button& b) { b.triggerClick(); kvz::guitest::pumpMessages(); };
    const auto giveUp = nowMs() + 20.0 * Editor::undoRedoIntervalMs;
    // Both buttons start lit; the window's first tick shows the history.
    while ((! undoButton.isEnabled() || redoButton.isEnabled()) && nowMs() < giveUp)
        runMessageLoopFor (10.0);
    ASSERT_TRUE (undoButton.isEnabled());
    ASSERT_FALSE (redoButton.isEnabled());

    // Right after the window's tick, so that the next one is as far off as it can be.
    runMessageLoopFor (50.0);
    press (undoButton);
    EXPECT_EQ (f.stepValue (1, StepKind::note), 0.0f);
    EXPECT_FALSE (undoButton.isEnabled()) << "nothing is left to undo";
    EXPECT_TRUE (redoButton.isEnabled()) << "Redo is not lit right after Undo";

    press (redoButton);
    EXPECT_EQ (f.stepValue (1, StepKind::note), 1.0f) << "the Redo pressed right after Undo was not taken";
    EXPECT_TRUE (undoButton.isEnabled());
    EXPECT_FALSE (redoButton.isEnabled());
}

//==============================================================================
namespace
{
    /** A host playing the processor on a thread of its own, at about the pace of real time and
        with its transport rolling; before each block the host's own part (automation, notes)
        has its turn. Waits are counted in the blocks it has played. */
    class PlayingHost
    {
    public:
        using Part = std::function<void (juce::int64 block, juce::MidiBuffer&)>;

        PlayingHost (KvzentraAudioProcessor& p, WrapperStandIn& wrapper, Part part)
            : processor (p), beforeBlock (std::move (part))
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (sampleRate, blockSize);
            thread = std::thread ([this, &wrapper]
            {
                wrapper.hostThread = juce::Thread::getCurrentThreadId();
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;

                for (juce::int64 block = 0; ! stopping; ++block)
                {
                    buffer.clear();
                    midi.clear();
                    beforeBlock (block, midi);
                    processor.processBlock (buffer, midi);
                    playHead.time += blockSize;
                    blocksPlayed = block + 1;
                    std::this_thread::sleep_for (std::chrono::microseconds (blockMicros));
                }
            });
        }

        ~PlayingHost()
        {
            stopping = true;
            thread.join();
            processor.setPlayHead (nullptr);
            processor.releaseResources();
        }

        /** Runs the message loop until the host has played n more blocks. */
        bool playsOn (juce::int64 n)
        {
            const auto target = blocksPlayed.load() + n;
            return runMessageLoopUntil ([&] { return blocksPlayed.load() >= target; });
        }

        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;
        static constexpr int blockMicros = (int) (1.0e6 * blockSize / sampleRate);

    private:
        KvzentraAudioProcessor& processor;
        kvz::formattest::PlayingPlayHead playHead { sampleRate };
        const Part beforeBlock;
        std::atomic<bool> stopping { false };
        std::atomic<juce::int64> blocksPlayed { 0 };
        std::thread thread;
    };

    /** Counts the changes of one parameter, from whatever thread they come. */
    struct ChangeCounter : juce::AudioProcessorValueTreeState::Listener
    {
        ChangeCounter (juce::AudioProcessorValueTreeState& t, const juce::String& i) : tree (t), id (i)   { tree.addParameterListener (id, this); }
        ~ChangeCounter() override                                                                        { tree.removeParameterListener (id, this); }
        void parameterChanged (const juce::String&, float) override                                      { ++count; }

        juce::AudioProcessorValueTreeState& tree;
        const juce::String id;
        std::atomic<int> count { 0 };
    };
}

// The host plays and changes Transpose meanwhile (its automation, or notes reaching the MIDI
// transposer) while the user edits in the window. The history holds the user's edits alone: an
// Undo right after an edit takes back that edit, the one before stays a step of its own, and an
// Undo or Redo tells the host of the values the user changed and of no other.
TEST (UndoSteps, UndoTakesBackTheUsersEditsWhileTheHostChangesTranspose)
{
    struct Case
    {
        const char* name;
        int period;           // blocks between two of the host's changes
        bool byNotes;         // notes for the MIDI transposer rather than automation
    };

    const Case cases[] = { { "automation in every block", 1, false },
                           { "automation, a step every 16 blocks", 16, false },
                           { "notes for the MIDI transposer", 16, true } };

    const auto noteIndex = ParamLayout::stepIndex (5, StepKind::note);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorFixture f;
        f.open();
        WrapperStandIn wrapper (f.processor);
        ChangeCounter transposeChanges (f.tree(), "zentra_row1_tp");
        auto& transpose = f.parameter ("zentra_row1_tp");

        if (c.byNotes)
            f.setRawSilently ("zentra_midi_miditransp", 1.0f);

        // Transpose 14, 16, 18 in turn: 2, 4 and 6 above the centre note for the transposer.
        auto part = [&] (juce::int64 block, juce::MidiBuffer& midi)
        {
            if (block % c.period != 0)
                return;

            const int above = 2 + 2 * (int) ((block / c.period) % 3);
            if (c.byNotes)
            {
                const int note = f.processor.midiTransposeCentreNote.load() + above;
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 10);
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 200);
            }
            else
            {
                transpose.setValueNotifyingHost (transpose.convertTo0to1 (12.0f + (float) above));
            }
        };

        PlayingHost host (f.processor, wrapper, part);
        // The host's changes go on between and after the user's edits, with a real gap between.
        auto hostChangesTranspose = [&]
        {
            const auto target = transposeChanges.count.load() + 2;
            const auto start = nowMs();
            return runMessageLoopUntil ([&] { return transposeChanges.count.load() >= target && nowMs() - start >= 200.0; })
                   && host.playsOn (4);
        };

        ASSERT_TRUE (hostChangesTranspose()) << "Transpose did not move: " << transposeChanges.count.load();
        const auto noteBefore = f.stepValue (5, StepKind::note);
        const auto speedBefore = f.raw ("zentra_row1_seqspd");

        stepKnob (f, 5).setValue (0.2, juce::sendNotificationSync);
        const auto noteEdited = f.stepValue (5, StepKind::note);
        ASSERT_NE (noteEdited, noteBefore);
        ASSERT_TRUE (hostChangesTranspose()) << "Transpose stopped moving: " << transposeChanges.count.load();

        speedMenu (f).setSelectedId (6, juce::sendNotificationSync);
        const auto speedEdited = f.raw ("zentra_row1_seqspd");
        ASSERT_NE (speedEdited, speedBefore);

        // Right after the edit, the host still changing Transpose.
        wrapper.clear();
        f.click (Ids::undo);
        EXPECT_EQ (f.raw ("zentra_row1_seqspd"), speedBefore) << "the Undo did not take back the last edit";
        EXPECT_EQ (f.stepValue (5, StepKind::note), noteEdited) << "the edit before went with it";
        EXPECT_EQ (wrapper.events.size(), 1u);
        EXPECT_EQ (wrapper.events[ParamLayout::seqSpeed], "+=-");

        ASSERT_TRUE (hostChangesTranspose());
        wrapper.clear();
        f.click (Ids::undo);
        EXPECT_EQ (f.stepValue (5, StepKind::note), noteBefore);
        EXPECT_EQ (wrapper.events.size(), 1u);
        EXPECT_EQ (wrapper.events[noteIndex], "+=-");
        EXPECT_FALSE (f.processor.undoManager->canUndo()) << "the host's changes are in the history";

        wrapper.clear();
        f.click (Ids::redo);
        f.click (Ids::redo);
        EXPECT_EQ (f.stepValue (5, StepKind::note), noteEdited);
        EXPECT_EQ (f.raw ("zentra_row1_seqspd"), speedEdited);
        EXPECT_EQ (wrapper.events.count (ParamLayout::transpose), 0u) << wrapper.events[ParamLayout::transpose];
        EXPECT_EQ (wrapper.events.size(), 2u);
        EXPECT_GE (transposeChanges.count.load(), 6);
    }
}

// The user's edit goes back to what it changed, even where the host has moved the same
// parameter since; what the host set elsewhere meanwhile stays.
TEST (UndoSteps, HostChangesAreNeverUndoneAndNeverJoinAStep)
{
    EditorFixture f;
    f.open();
    auto& velo = f.parameter ("zentra_row1_step3velo");
    auto& note = f.parameter (ParameterTable::stepParameterID (5, StepKind::note));
    auto automate = [&] (juce::RangedAudioParameter& p, float value) { std::thread host ([&] { p.setValueNotifyingHost (value); }); host.join(); };

    runMessageLoopFor (100.0);
    automate (velo, 0.25f);
    runMessageLoopFor (1000.0);
    EXPECT_FALSE (f.processor.undoManager->canUndo()) << "automation alone made a step";

    const auto noteBefore = note.getValue();
    stepKnob (f, 5).setValue (0.2, juce::sendNotificationSync);
    automate (velo, 0.5f);      // within the step gap of the edit
    automate (note, 0.9f);
    runMessageLoopFor (200.0);

    f.click (Ids::undo);
    EXPECT_EQ (velo.getValue(), 0.5f);
    EXPECT_EQ (note.getValue(), noteBefore);
    EXPECT_FALSE (f.processor.undoManager->canUndo());

    f.click (Ids::redo);
    EXPECT_EQ (velo.getValue(), 0.5f);
    EXPECT_NEAR (f.raw (ParameterTable::stepParameterID (5, StepKind::note)), 0.2f, 1e-6f);
}

//==============================================================================
namespace
{
    /** The real window on a fake desktop, with a preset folder holding P1 and P2. */
    struct PresetWindow : kvz::guitest::ProcessorFixture
    {
        PresetWindow()
        {
            processor.windowWidth = processor.defaultWindowWidth;
            processor.windowHeight = processor.defaultWindowHeight;
            editor = std::make_unique<Editor> (processor, kvz::menutest::fakeDesktop (log));
            p1 = addPreset ("P1", 0.1f);
            p2 = addPreset ("P2", 0.2f);
            processor.presetFolderValue = temp.folder.getFullPathName();
        }

        ~PresetWindow()
        {
            // Menus close with the window; the log's copies draw with the window's look.
            log->menus.clear();
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        /** A preset that differs from the defaults in the velocity of step 1. */
        juce::File addPreset (const juce::String& name, float velocity)
        {
            auto element = processor.createStateXml (name, {});
            element.setAttribute ("zentra_row1_step1velo", velocity);
            return temp.add (kvz::menutest::preset (name), element.toString());
        }

        void click (const juce::String& id)
        {
            dynamic_cast<juce::Button&> (*EditorFixture::findIn (*editor, id)).triggerClick();
            kvz::guitest::pumpMessages();
        }

        /** A choice from a menu of the window, then a pause as between a user's clicks. */
        void choose (const juce::String& button, int itemId)
        {
            const auto shown = log->menus.size();
            click (button);
            ASSERT_EQ (log->menus.size(), shown + 1);
            log->menus.back().onResult (itemId);
            runMessageLoopFor (pauseMs);
        }

        void load (const juce::File& file)
        {
            editor->buildPresetMenu (temp.folder.getFullPathName());
            const auto id = editor->presetFilePaths.indexOf (file.getFullPathName()) + 1;
            ASSERT_GT (id, 0);
            choose (Ids::presetMenu, id);
        }

        void command (int itemId)           { choose (Ids::pluginMenu, itemId); }
        void undo()                         { clickWhenLit (Ids::undo); }
        void redo()                         { clickWhenLit (Ids::redo); }

        /** Undo and Redo as a user presses them: once the window has lit the button. */
        void clickWhenLit (const juce::String& id)
        {
            auto& button = *EditorFixture::findIn (*editor, id);
            const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 10.0 * Editor::undoRedoIntervalMs;
            while (! button.isEnabled() && juce::Time::getMillisecondCounterHiRes() < giveUp)
                runMessageLoopFor (10.0);

            ASSERT_TRUE (button.isEnabled()) << id;
            click (id);
            runMessageLoopFor (pauseMs);
        }

        float velocity()                    { return parameter ("zentra_row1_step1velo").getValue(); }
        float stepValue (int step)          { return parameter (ParameterTable::stepParameterID (step, StepKind::note)).getValue(); }
        juce::String path() const           { return processor.curPresetPath; }
        juce::String name() const           { return processor.getPresetName(); }

        static juce::MemoryBlock bytes (const juce::File& f)
        {
            juce::MemoryBlock b;
            f.loadFileAsData (b);
            return b;
        }

        /** The velocity a preset file holds; -1 when it holds no preset. */
        static float storedVelocity (const juce::File& f)
        {
            auto element = KvPresetFile::read (f);
            return element != nullptr ? (float) element->getDoubleAttribute ("zentra_row1_step1velo", -1.0) : -1.0f;
        }

        static constexpr double pauseMs = 150.0;

        std::shared_ptr<kvz::menutest::DesktopLog> log = std::make_shared<kvz::menutest::DesktopLog>();
        kvz::menutest::TempFolder temp;
        std::unique_ptr<Editor> editor;
        juce::File p1, p2;
    };

    constexpr float defaultVelocity = 0.79f;
}

// Undo of a preset load takes back the name and the path with the values: "Save" then writes to
// the preset whose values are showing, or asks for a name; Redo brings them back.
TEST (UndoSteps, UndoOfAPresetLoadTakesBackItsNameAndPathAndSaveWritesNoOtherPreset)
{
    PresetWindow w;
    w.load (w.p2);
    w.load (w.p1);
    ASSERT_FLOAT_EQ (w.velocity(), 0.1f);
    const auto p1Bytes = w.bytes (w.p1);

    w.undo();
    EXPECT_FLOAT_EQ (w.velocity(), 0.2f);
    EXPECT_EQ (w.name(), "P2");
    EXPECT_EQ (w.path(), w.p2.getFullPathName());

    w.command (PluginMenuItemId::save);
    EXPECT_EQ (w.bytes (w.p1), p1Bytes) << "P1 keeps its own values";
    EXPECT_FLOAT_EQ (w.storedVelocity (w.p2), 0.2f);
    EXPECT_TRUE (w.log->choosers.empty());

    w.redo();
    EXPECT_FLOAT_EQ (w.velocity(), 0.1f);
    EXPECT_EQ (w.name(), "P1");
    EXPECT_EQ (w.path(), w.p1.getFullPathName());

    // Back before the first load: no preset, so "Save" asks for a name and writes nothing.
    w.undo();
    w.undo();
    EXPECT_NEAR (w.velocity(), defaultVelocity, 1e-6f);
    EXPECT_EQ (w.name(), "Preset");
    EXPECT_EQ (w.path(), "");
    const auto p2Bytes = w.bytes (w.p2);
    w.command (PluginMenuItemId::save);
    EXPECT_EQ (w.log->choosers.size(), 1u);
    EXPECT_EQ (w.bytes (w.p1), p1Bytes);
    EXPECT_EQ (w.bytes (w.p2), p2Bytes);
}

// The same for "Initialize All Param Values", whose step also holds the arrows' memory of the
// preset loaded before it.
TEST (UndoSteps, UndoOfInitialiseBringsBackThePresetAndRedoForgetsItAgain)
{
    PresetWindow w;
    w.load (w.p1);
    w.command (PluginMenuItemId::initializeAllParamValues);
    w.load (w.p2);    // the arrows now go on from P2

    w.undo();
    EXPECT_NEAR (w.velocity(), defaultVelocity, 1e-6f);
    EXPECT_EQ (w.name(), "init*");
    EXPECT_EQ (w.path(), "");
    w.click (Ids::nextPreset);
    EXPECT_EQ (w.path(), w.p2.getFullPathName()) << "the arrow steps from P1, the preset before the initialisation";
    runMessageLoopFor (PresetWindow::pauseMs);
    w.undo();

    w.undo();
    EXPECT_FLOAT_EQ (w.velocity(), 0.1f);
    EXPECT_EQ (w.name(), "P1");
    EXPECT_EQ (w.path(), w.p1.getFullPathName());
    w.command (PluginMenuItemId::save);
    EXPECT_TRUE (w.log->choosers.empty()) << "Save writes to P1, whose values are showing";
    EXPECT_FLOAT_EQ (w.storedVelocity (w.p1), 0.1f);

    w.redo();
    EXPECT_NEAR (w.velocity(), defaultVelocity, 1e-6f);
    EXPECT_EQ (w.name(), "init*");
    EXPECT_EQ (w.path(), "");
    const auto p1Bytes = w.bytes (w.p1);
    w.command (PluginMenuItemId::save);
    EXPECT_EQ (w.log->choosers.size(), 1u) << "Save asks for a name";
    EXPECT_EQ (w.bytes (w.p1), p1Bytes);
}

// "Save as..." is a step of its own: Undo takes back the name and the path it gave, not the
// edit made before it.
TEST (UndoSteps, UndoOfSaveAsKeepsTheValuesAndTakesBackOnlyTheNewName)
{
    PresetWindow w;
    w.load (w.p1);
    w.click (Ids::setAllButtonId (Editor::setMax));
    runMessageLoopFor (PresetWindow::pauseMs);
    const auto p3 = w.temp.folder.getChildFile ("P3.kvpreset");

    w.command (PluginMenuItemId::saveAs);
    w.log->choose (p3);
    runMessageLoopFor (PresetWindow::pauseMs);
    ASSERT_EQ (w.path(), p3.getFullPathName());
    const auto p3Bytes = w.bytes (p3);

    w.undo();
    EXPECT_EQ (w.stepValue (1), 1.0f) << "the edit stays";
    EXPECT_EQ (w.name(), "P1");
    EXPECT_EQ (w.path(), w.p1.getFullPathName());

    w.command (PluginMenuItemId::save);
    EXPECT_EQ (w.bytes (p3), p3Bytes);
    auto savedP1 = KvPresetFile::read (w.p1);
    ASSERT_NE (savedP1, nullptr);
    EXPECT_EQ (savedP1->getDoubleAttribute ("zentra_row1_step1note"), 1.0) << "P1 now holds the values showing";

    w.redo();
    EXPECT_EQ (w.name(), "P3");
    EXPECT_EQ (w.path(), p3.getFullPathName());
    EXPECT_EQ (w.stepValue (1), 1.0f);

    w.undo();
    w.undo();
    EXPECT_EQ (w.stepValue (1), 0.0f) << "then the edit";
    EXPECT_EQ (w.path(), w.p1.getFullPathName());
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

        // The window looks at the history on its own timer.
        auto& undoButton = *f.main().undoRedoButtons[KvZENTRA_GuiMain::undoButton];
        const auto giveUp = nowMs() + 10.0 * KvzentraAudioProcessorEditor::undoRedoIntervalMs;
        while (undoButton.isEnabled() && nowMs() < giveUp)
            runMessageLoopFor (10.0);
        EXPECT_FALSE (undoButton.isEnabled());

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
    auto* knob = setAllVelocityKnob (f);
    ASSERT_NE (knob, nullptr);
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
    KvParamBase::setParameterValueNotifyingHost (f.processor.valueTreeState.get(), f.processor.parameterIDs.begin(),
                                                 ParamLayout::stepIndex (2, StepKind::note), 0.6f);
    runMessageLoopFor (200.0);
    other.reset();
    runMessageLoopFor (200.0);

    steps.undo();
    EXPECT_EQ (f.stepValue (4, StepKind::velo), veloBefore);
    EXPECT_EQ (f.stepValue (2, StepKind::note), noteBefore);
    EXPECT_FALSE (f.processor.undoManager->canUndo()) << "the drag and the change in the other edit are one step";
}

// The timer that closes steps may fire late on a busy message thread: two gestures further apart
// than the step gap stay two steps even when no timer ran between them.
TEST (UndoSteps, GesturesApartAreSeparateStepsWhenTheTimerIsLate)
{
    kvz::guitest::ProcessorFixture f;
    const juce::String id = "zentra_row1_step3velo";
    auto& p = f.parameter (id);
    const auto write = [&p] (float v)
    {
        p.beginChangeGesture();
        p.setValueNotifyingHost (v);
        p.endChangeGesture();
    };

    runMessageLoopFor (100.0);
    const auto before = p.getValue();
    write (0.2f);
    // The message thread busy: no timer of the processor can run in this gap.
    std::this_thread::sleep_for (std::chrono::milliseconds (3 * (int) KvUndoSteps::stepGapMs));
    write (0.6f);
    runMessageLoopFor (100.0);

    f.processor.undoSteps->undo();
    EXPECT_FLOAT_EQ (p.getValue(), 0.2f) << "only the second gesture is undone";
    f.processor.undoSteps->undo();
    EXPECT_FLOAT_EQ (p.getValue(), before);
}
