// A value between two whole numbers, as a host's automation or generic slider sets it: the
// window's label or menu, the host's text for the value and what the plug-in plays all name the
// same whole value, on both sides of each parameter's centre.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "PluginHost.h"
#include "core/ScaleTables.h"
#include "gui/KvZENTRA_SeqDirPanel.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatNormalKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_LfoDepthKnob.h"

namespace
{
    // Depth-first search in child order: each child is tested before its own children, and the
    // first match found wins. The result is null when nothing in the tree matches.
    template <typename T>
    T* findIn (juce::Component& parent, const std::function<bool (T&)>& matches)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* c = dynamic_cast<T*> (child); c != nullptr && matches (*c))
                return c;
            if (auto* found = findIn<T> (*child, matches))
                return found;
        }
        return nullptr;
    }

    /** The plug-in in a small host, playing from the first beat, with its window open. */
    struct PlayingWindow
    {
        // The window gets the processor's default size before the editor is built, so every test
        // lays out the same controls in the same way.
        PlayingWindow()
        {
            processor().windowWidth = processor().defaultWindowWidth;
            processor().windowHeight = processor().defaultWindowHeight;
            editor = std::make_unique<KvzentraAudioProcessorEditor> (processor());
        }

        // The processor is told about the deletion while the editor still exists, and only then is
        // the editor destroyed. host is declared before editor, so it outlives the editor in any
        // case.
        ~PlayingWindow()
        {
            processor().editorBeingDeleted (editor.get());
            editor.reset();
        }

        // A reference dynamic_cast throws std::bad_cast instead of yielding null if the host holds
        // another kind of processor.
        KvzentraAudioProcessor& processor()   { return dynamic_cast<KvzentraAudioProcessor&> (host.getProcessor()); }

        /** The first note the row plays, and its channel. */
        std::pair<int, int> firstNote()
        {
            // Runs the host once and returns the first note-on among the events it gives back. The
            // pair (-1, -1) means no note started in that run.
            for (const auto& e : host.run (24000))
                if (e.message.isNoteOn())
                    return { e.message.getNoteNumber(), e.message.getChannel() };
            return { -1, -1 };
        }

        juce::Slider& knob (const juce::String& name)
        {
            // The lookup is kept as a lambda so it can be repeated after switching tabs.
            auto find = [&] { return findIn<juce::Slider> (*editor, [&] (juce::Slider& k) { return k.getName() == name; }); };
            auto* s = find();

            // The "Midi" tab's controls exist while it shows.
            if (s == nullptr)
                if (auto* tabs = findIn<juce::TabbedComponent> (*editor, [] (auto&) { return true; }))
                {
                    // Only the tab at index 1 is tried. A name that is still missing after the
                    // switch throws, which fails the test with the knob's name.
                    tabs->setCurrentTabIndex (1);
                    s = find();
                }

            if (s == nullptr)
                throw std::runtime_error ("no knob " + name.toStdString());
            return *s;
        }

        /** The menu whose first item reads firstItem; its shown text. */
        juce::String menuText (const juce::String& firstItem)
        {
            // The menus are told apart by the text of their first item, not by a component name.
            auto* box = findIn<juce::ComboBox> (*editor, [&] (juce::ComboBox& b) { return b.getItemText (0) == firstItem; });
            jassert (box != nullptr);
            return box->getText();
        }

        kvz::host::PluginHost host;
        std::unique_ptr<KvzentraAudioProcessorEditor> editor;
    };

    // "----" is read as 0, and any other text as a signed integer, so "-3" gives -3.
    int parseSigned (const juce::String& text)   { return text == "----" ? 0 : text.getIntValue(); }

    /** One whole-value parameter: the whole value its window shows, and the one it plays. */
    struct WholeParameter
    {
        const char* id;
        // The top whole value. Every shown and played function returns a value on the scale 0 to
        // highest.
        int highest;
        std::function<int (PlayingWindow&)> shown;
        std::function<int (PlayingWindow&)> played;
    };

    /** Semitones from the note played with the parameter at a whole value of our choosing. */
    std::function<int (PlayingWindow&)> semitonesFrom (const char* id, float referenceRaw)
    {
        // Builds a second, fresh window with the parameter at referenceRaw and subtracts its first
        // note. For the transpose parameter the reference is 12, so a window that plays 3
        // semitones higher gives 12 + 3 = 15.
        return [id, referenceRaw] (PlayingWindow& w)
        {
            const auto note = w.firstNote().first;
            PlayingWindow reference;
            reference.host.setParameterRaw (id, referenceRaw);
            return note - reference.firstNote().first;
        };
    }

    // Returns -1 when the text matches no name. The comparison against the played value then fails
    // instead of crashing.
    int indexOf (const char* const* names, int n, const juce::String& text)
    {
        for (int i = 0; i < n; ++i)
            if (text == names[i])
                return i;
        return -1;
    }

    // Each entry turns what is shown and what is played into the same 0-based scale. goct adds 2
    // and divides semitones by 12, the channel subtracts 1, and the step-size menu subtracts 2, so
    // "2 Step" is 0.
    std::vector<WholeParameter> wholeParameters()
    {
        const auto& pcs = ScaleTables::pitchClassNames;
        const auto& scales = ScaleTables::scaleNames;

        return {
            { "zentra_row1_tp", 24,
              [] (auto& w) { return 12 + parseSigned (KvZENTRA_CLAF_LfoDepthKnob::getValueText ("tp", w.knob ("tp").getValue())); },
              [] (auto& w) { return 12 + semitonesFrom ("zentra_row1_tp", 12.0f) (w); } },
            { "zentra_row1_goct", 4,
              [] (auto& w) { return 2 + parseSigned (KvZENTRA_CLAF_LfoDepthKnob::getValueText ("goct", w.knob ("goct").getValue())); },
              [] (auto& w) { return 2 + semitonesFrom ("zentra_row1_goct", 2.0f) (w) / 12; } },
            { "zentra_row1_knobrange", 4,
              [] (auto& w) { return KvZENTRA_CLAF_FlatNormalKnob::getValueText ("knobRange", w.knob ("knobRange").getValue()).getIntValue() - 1; },
              // The first step's knob at its top plays the whole range above its bottom.
              [] (auto& w) {
                  // Every step's note is set to its top, and the rise over the bottom note is
                  // counted in octaves less one. A rise of 36 semitones gives 36 / 12 - 1 = 2.
                  const auto bottom = w.firstNote().first;
                  for (int step = 1; step <= ParamLayout::numSteps; ++step)
                      w.host.setParameter (ParameterTable::stepParameterID (step, StepKind::note), 1.0f);
                  return (w.firstNote().first - bottom) / 12 - 1; } },
            { "zentra_row1_root", 12,
              [pcs] (auto& w) { return indexOf (pcs.data(), (int) pcs.size(), w.menuText (pcs[0])); },
              [] (auto& w) { return semitonesFrom ("zentra_row1_root", 0.0f) (w); } },
            { "zentra_midi_midich", 15,
              [] (auto& w) { return KvZENTRA_CLAF_FlatNormalKnob::getValueText ("ch", w.knob ("ch").getValue()).getIntValue() - 1; },
              [] (auto& w) { return w.firstNote().second - 1; } },
            { "zentra_row1_scale", 22,
              [scales] (auto& w) { return indexOf (scales.data(), (int) scales.size(), w.menuText (scales[0])); },
              [] (auto& w) { return w.processor().engine->stepData->scaleMap.getScaleIndex(); } },
            { "zentra_row1_seqspd", 11,
              [] (auto& w) { return indexOf (std::array<const char*, 12> { "1/32", "1/16", "1/8", "1/4", "1/32T", "1/16T", "1/8T", "1/4T",
                                                                         "1/32D", "1/16D", "1/8D", "1/4D" }.data(), 12, w.menuText ("1/32")); },
              [] (auto& w) { return w.processor().engine->rowClocks[0]->getRequestedSpeed(); } },
            { "zentra_row1_seqstepsize", 14,
              [] (auto& w) { return w.menuText ("2 Step").getIntValue() - 2; },
              [] (auto& w) { return w.processor().engine->stepOrders[0]->getRequestedLength() - 2; } },
            { "zentra_row1_seqstartstep", 15,
              [] (auto& w) { return w.menuText ("1").getIntValue() - 1; },
              [] (auto& w) { return w.processor().engine->stepOrders[0]->getRequestedStartStep(); } },
            { "zentra_row1_seqdir", 5,
              [] (auto& w) {
                  auto* panel = findIn<KvZENTRA_SeqDirPanel> (*w.editor, [] (auto&) { return true; });
                  // Called directly, so the buttons show the current parameter now rather than
                  // after a pending asynchronous update. Buttons are counted in child order, and
                  // -1 means none is toggled.
                  panel->handleAsyncUpdate();
                  int i = 0;
                  for (auto* child : panel->getChildren())
                      if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getName() == "Seq Dir Buttons")
                      {
                          if (b->getToggleState())
                              return i;
                          ++i;
                      }
                  return -1; },
              [] (auto& w) { return w.processor().engine->stepOrders[0]->getRequestedMode(); } },
        };
    }
}

// Each test value lies strictly between two whole numbers. For highest 15 the centre is 7.5, and
// the values 6.06, 6.94, 8.06, 8.94, 0.7 and 14.7 must play 6, 6, 8, 8, 0 and 14.
TEST (WholeValueAgreement, LabelHostTextAndPlayAgreeBetweenWholeValues)
{
    for (const auto& p : wholeParameters())
    {
        // Between two whole numbers below and above the centre, near each of the two.
        const float centre = (float) p.highest / 2.0f;
        for (float raw : { centre - 1.44f, centre - 0.56f, centre + 0.56f, centre + 1.44f, 0.7f, (float) p.highest - 0.3f })
        {
            // Skips values that fall outside 0 to highest, which can happen only for a very small
            // highest.
            if (raw < 0.0f || raw > (float) p.highest)
                continue;

            SCOPED_TRACE (juce::String (p.id) + " = " + juce::String (raw));
            // A fresh window for each value, so no earlier setting can carry over.
            PlayingWindow w;
            auto* param = w.host.findParameter (p.id);
            ASSERT_NE (param, nullptr);
            const auto range = param->getNormalisableRange();
            // setParameter takes a normalised value, so the whole-number raw value is first mapped
            // into 0 to 1 through the parameter's own range.
            w.host.setParameter (p.id, range.convertTo0to1 (raw));

            // The host's text for the current value, limited to 100 characters and read as a whole
            // number.
            const int hostText = param->getText (param->getValue(), 100).getIntValue();
            const int shown = p.shown (w);
            const int played = p.played (w);

            EXPECT_EQ (shown, played) << "the window shows another value than plays";
            EXPECT_EQ (hostText, played) << "the host's text names another value than plays";
            // A value between two whole numbers plays the lower one, as stored projects always have.
            EXPECT_EQ (played, (int) std::floor (raw));
        }
    }
}

// A switch is on above 0, as stored projects have always played it: the window's button, the
// host's text and the engine agree.
TEST (WholeValueAgreement, SwitchesAreOnAboveZeroInTheWindowTheHostTextAndThePlay)
{
    // The values straddle the two thresholds. At 0 everything is off. At 0.01, 0.3 and 0.49 the
    // switches are on but not muted. At 0.5 and 0.7 both are on.
    for (float raw : { 0.0f, 0.01f, 0.3f, 0.49f, 0.5f, 0.7f })
    {
        SCOPED_TRACE (raw);
        PlayingWindow w;
        auto& p = w.processor();
        const bool on = raw > 0.0f;
        const bool muted = raw >= 0.5f;   // Midi Mute has always muted from 0.5

        for (const char* id : { "zentra_swing_polarity", "zentra_midimute", "zentra_midi_miditransp", "zentra_row1_step1tie", "zentra_row1_step1mute" })
        {
            auto* param = w.host.findParameter (id);
            w.host.setParameter (id, raw);
            // Only Midi Mute uses the 0.5 threshold; every other switch listed uses "above 0".
            const bool expected = juce::String (id) == "zentra_midimute" ? muted : on;
            EXPECT_EQ (param->getText (param->getValue(), 100), expected ? "1" : "0") << id;
        }

        // The engine is read right after the parameters are set, with no host run or message pump
        // in between.
        EXPECT_EQ (p.engine->midiMuted.load(), muted);
        EXPECT_EQ (p.engine->stepData->getStepValue (StepKind::tie, 0) > 0.0f, on);
        EXPECT_EQ (p.engine->stepData->getStepValue (StepKind::mute, 0) > 0.0f, on);

        // The buttons are found by name, so a renamed button makes the pointer null and the
        // assertions below fail.
        auto* polarity = findIn<juce::TextButton> (*w.editor, [] (auto& b) { return b.getName() == "Swing Polarity"; });
        auto* mute = findIn<juce::TextButton> (*w.editor, [] (auto& b) { return b.getName() == "Mute"; });
        // Step 1's switches come first in the step grid.
        auto stepSwitch = [&] (const char* text)
        {
            return findIn<juce::TextButton> (*w.editor, [text] (auto& b) { return b.getName() == "Flat Button" && b.getButtonText() == text; });
        };
        auto* tie = stepSwitch ("Tie");
        auto* stepMute = stepSwitch ("Mute");
        ASSERT_NE (polarity, nullptr);
        ASSERT_NE (mute, nullptr);
        ASSERT_NE (tie, nullptr);
        ASSERT_NE (stepMute, nullptr);
        EXPECT_EQ (polarity->getToggleState(), on);
        EXPECT_EQ (mute->getToggleState(), muted);
        EXPECT_EQ (tie->getToggleState(), on);
        EXPECT_EQ (stepMute->getToggleState(), on);
    }
}
