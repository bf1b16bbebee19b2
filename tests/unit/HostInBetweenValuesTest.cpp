// Values between whole settings, as randomise, automation ramps, generic sliders and old projects
// leave them, played by the built kvzentra-host. Every expected note and time is worked out here
// from the sequencer's own rules (octave v x 12 - 24 semitones, uncut; a switch on above 0; a step
// plays with the whole part of prob x 100 percent), never taken from the plug-in's code.

#include "HostRunSupport.h"
#include "gui/GuiElement_NumbBox.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>

using namespace kvz::test;

namespace
{
    struct NoteEvent
    {
        juce::int64 sample = 0;
        bool on = false;
        int note = -1;
    };

    /** The note number of a name in the host's event list ("C1" is 36). */
    int noteNumberOf (const juce::String& name)
    {
        static const auto names = []
        {
            std::map<juce::String, int> m;
            for (int n = 0; n < 128; ++n)
                m[juce::MidiMessage::getMidiNoteName (n, true, true, 3)] = n;
            return m;
        }();
        const auto found = names.find (name);
        return found != names.end() ? found->second : -1;
    }

    /** The Note Ons and Note Offs of an event list: "sample <tab> seconds <tab> channel <tab> Note on C1 Velocity 100 Channel 1". */
    std::vector<NoteEvent> notesOf (const juce::String& eventList)
    {
        std::vector<NoteEvent> notes;
        for (const auto& line : juce::StringArray::fromLines (eventList))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});
            if (fields.size() < 4)
                continue;
            const auto words = juce::StringArray::fromTokens (fields[3], " ", {});
            if (words.size() >= 3 && words[0] == "Note" && (words[1] == "on" || words[1] == "off"))
                notes.push_back ({ fields[0].getLargeIntValue(), words[1] == "on", noteNumberOf (words[2]) });
        }
        return notes;
    }

    std::vector<NoteEvent> onsOf (const std::vector<NoteEvent>& notes)
    {
        std::vector<NoteEvent> ons;
        std::copy_if (notes.begin(), notes.end(), std::back_inserter (ons), [] (auto& e) { return e.on; });
        return ons;
    }

    constexpr double rate = 48000.0;
    constexpr double bpm = 120.0;
    /** A 1/16 step at 120 bpm and 48 kHz, the host's defaults. */
    constexpr double sixteenthSamples = rate * 60.0 / bpm / 4.0;
    /** The base MIDI note of a fresh install, the bottom of every note knob. */
    constexpr float baseNote = 36.0f;

    class HostInBetweenValues : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = juce::File::createTempFile ("kvz-in-between");
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override   { folder.deleteRecursively(); }

        /** The host's event list for a run with these arguments (one bar unless they say more). */
        juce::String eventList (const juce::StringArray& arguments)
        {
            auto all = arguments;
            all.addArray ({ "--out", "run.mid", "--events", "run.txt" });
            const auto run = runForErrors (quietHostStart (folder, folder, all));
            EXPECT_EQ (run.exitCode, 0) << run.errors;
            return folder.getChildFile ("run.txt").loadFileAsString();
        }

        std::vector<NoteEvent> run (const juce::StringArray& arguments)   { return notesOf (eventList (arguments)); }

        juce::File folder;
    };
}

TEST_F (HostInBetweenValues, AStepOctaveBetweenWholeOnesMovesItBySemitones)
{
    struct Case { float octave, knob; };
    for (const auto c : { Case { 0.5f, 0.0f }, Case { 2.5f, 0.0f }, Case { 3.9f, 0.0f }, Case { 3.9f, 0.45f }, Case { 0.5f, 0.45f } })
    {
        SCOPED_TRACE ("octave " + juce::String (c.octave) + ", knob " + juce::String (c.knob));

        // Knob range one octave, chromatic, no root, global octave or transposition: the sum in
        // single precision, cut toward zero, is the note.
        const float semitones = c.octave * 12.0f - 24.0f;
        const int expected = (int) (c.knob * 12.0f + baseNote + semitones);

        const auto ons = onsOf (run ({ "zentra_row1_step1oct=" + juce::String (c.octave), "zentra_row1_step1note=" + juce::String (c.knob) }));
        ASSERT_FALSE (ons.empty());
        EXPECT_EQ (ons.front().note, expected);
    }
}

// Each switch at 0.3 against the same run with it at 0: on above 0, whatever a display once
// rounded it to. Every step plays C at 1/16 by default.
TEST_F (HostInBetweenValues, SwitchesAreOnAboveZero)
{
    struct Case
    {
        const char* what;
        juce::StringArray settings;   // the switch is appended at 0.3 or at 0
        const char* switchId;
        std::function<void (const std::vector<NoteEvent>& on, const std::vector<NoteEvent>& off)> check;
    };

    const Case cases[] = {
        { "a tied step's note ends as the next one starts", {}, "zentra_row1_step1tie",
          [] (auto& on, auto& off)
          {
              ASSERT_GE (on.size(), 3u);
              ASSERT_TRUE (on[0].on && ! on[1].on && on[2].on);
              EXPECT_EQ (on[1].sample, on[2].sample) << "tied: the Note Off comes at the next tick";
              // Untied, the gate of 0.5 ends it half a step in.
              ASSERT_GE (off.size(), 3u);
              EXPECT_NEAR ((double) (off[1].sample - off[0].sample), sixteenthSamples * 0.5, 1.0);
          } },
        { "a muted step plays nothing", {}, "zentra_row1_step1mute",
          [] (auto& on, auto& off)
          {
              EXPECT_EQ (onsOf (off).size(), 16u);
              EXPECT_EQ (onsOf (on).size(), 15u);
              ASSERT_FALSE (onsOf (on).empty());
              EXPECT_NEAR ((double) onsOf (on).front().sample, sixteenthSamples, 2.0) << "step 2 plays first";
          } },
        { "the swing's polarity shortens the first step of a pair", { "zentra_swing_amount=0.5" }, "zentra_swing_polarity",
          [] (auto& on, auto& off)
          {
              // Swing offset s = amount x 0.6 x polarity, polarity -1 above 0: the first step of
              // each pair lasts (1 + s) steps.
              const auto onsOn = onsOf (on), onsOff = onsOf (off);
              ASSERT_GE (onsOn.size(), 2u);
              ASSERT_GE (onsOff.size(), 2u);
              EXPECT_NEAR ((double) (onsOn[1].sample - onsOn[0].sample), sixteenthSamples * (1.0 - 0.5 * 0.6), 2.0);
              EXPECT_NEAR ((double) (onsOff[1].sample - onsOff[0].sample), sixteenthSamples * (1.0 + 0.5 * 0.6), 2.0);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto withOn = c.settings, withOff = c.settings;
        withOn.add (juce::String (c.switchId) + "=0.3");
        withOff.add (juce::String (c.switchId) + "=0");
        c.check (run (withOn), run (withOff));
    }

    // Midi Mute is the one switch every build has read from 0.5 up: a project saved with it at
    // 0.3 keeps sounding, and from 0.5 no note starts.
    {
        SCOPED_TRACE ("Midi Mute");
        const auto at0 = run ({ "zentra_midimute=0" });
        EXPECT_EQ (onsOf (at0).size(), 16u);
        const auto at03 = run ({ "zentra_midimute=0.3" });
        ASSERT_EQ (at03.size(), at0.size());
        for (size_t i = 0; i < at0.size(); ++i)
            EXPECT_TRUE (at03[i].sample == at0[i].sample && at03[i].on == at0[i].on && at03[i].note == at0[i].note) << "event " << i;
        const auto at05 = run ({ "zentra_midimute=0.5" });
        EXPECT_TRUE (onsOf (at05).empty());
        EXPECT_FALSE (at05.empty()) << "the Note Offs still come";
    }
}

// The probability box against what plays: steps 1 to 15 at the probability, step 16 always, on
// another note, to count the rounds. 1/32 steps at 999 bpm: 1,024 rounds in 512 bars.
TEST_F (HostInBetweenValues, TheProbabilityBoxShowsThePercentThatPlays)
{
    constexpr int drawnSteps = 15, rounds = 1024;
    constexpr int referenceNote = 48;   // step 16's knob at the top of the one-octave range

    for (const float probability : { 0.999f, 0.006f })
    {
        SCOPED_TRACE (probability);
        const int percent = (int) (std::fmin (probability, 1.0f) * 100.0f);

        const auto shown = GuiElement_NumbBox::textFor (2, probability);
        EXPECT_EQ (shown, "P-" + juce::String (percent).paddedLeft ('0', 3) + "%");

        juce::StringArray arguments { "--tempo", "999", "--bars", juce::String (rounds / 2), "zentra_row1_seqspd=0",
                                      "zentra_row1_step16note=1" };
        for (int step = 1; step <= drawnSteps; ++step)
            arguments.add ("zentra_row1_step" + juce::String (step) + "prob=" + juce::String (probability));

        int drawnPlayed = 0, roundsPlayed = 0;
        for (const auto& e : onsOf (run (arguments)))
            (e.note == referenceNote ? roundsPlayed : drawnPlayed) += 1;

        ASSERT_GE (roundsPlayed, rounds - 1);
        const double draws = (double) roundsPlayed * drawnSteps;
        const double p = percent / 100.0;
        const double mean = draws * p, spread = 6.0 * std::sqrt (draws * p * (1.0 - p)) + drawnSteps;
        EXPECT_NEAR ((double) drawnPlayed, mean, spread) << shown << ": " << drawnPlayed << " of about " << draws;

        if (percent == 0)
            EXPECT_EQ (drawnPlayed, 0) << shown;
        else
            EXPECT_LT (drawnPlayed, (int) draws - drawnSteps) << shown << ": some draws must miss";
    }
}

// A state saved by the build before whole values were read one way (in-between octaves, switches
// at 0.3, indexes between whole numbers, a probability under 1 %): the notes it played then, at
// the same samples, are the notes it plays now.
TEST_F (HostInBetweenValues, AnOldStateWithInBetweenValuesPlaysAsItDidThen)
{
    const auto fixtures = juce::File (KVZ_SOURCE_DIR).getChildFile ("tests/fixtures");
    const auto state = fixtures.getChildFile ("in-between-values.state");
    const auto then = fixtures.getChildFile ("in-between-values-notes.txt");
    ASSERT_TRUE (state.existsAsFile() && then.existsAsFile());

    const auto now = eventList ({ "--bars", "2", "--state", state.getFullPathName() });
    const auto played = notesOf (now);
    EXPECT_GT (onsOf (played).size(), 20u);

    // As text, so that a difference shows line by line.
    auto lines = [] (const juce::String& s) { return juce::StringArray::fromLines (s.trim()).joinIntoString ("\n").toStdString(); };
    EXPECT_EQ (lines (now), lines (then.loadFileAsString()));
}
