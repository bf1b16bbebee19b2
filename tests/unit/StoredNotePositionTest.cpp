// Note knob positions as presets and projects store them (seven digits), just under and on
// semitone boundaries: the note the row plays, in the in-process host and in the built command-
// line host, and the note the step's display names for the same position.

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "SeqTestSupport.h"
#include "gui/KvZENTRA_GuiElement_KnobUnit.h"

#include <array>
#include <cstdlib>

using namespace seqtest;

namespace
{
    constexpr std::array<const char*, 12> names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // The scale maps these cases use, written out from the scale menu's definition.
    constexpr std::array<int, 12> chromatic { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    constexpr std::array<int, 12> major     { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 };
    constexpr std::array<int, 12> scale19   { 0, 0, 4, 4, 4, 5, 5, 7, 7, 7, 11, 11 };

    const std::array<int, 12>& scaleMap (int scale)
    {
        return scale == 1 ? major : scale == 19 ? scale19 : chromatic;
    }

    struct Case
    {
        const char* position;   // as a preset stores it
        int knobRange;          // parameter value 0..4: 1 to 5 octaves
        int scale, root;
        int baseNote;
        int octave, globalOctave;   // parameter values 0..4, 2 is none
        int expected;               // worked out by hand, for the reader; the reference must agree
    };

    // The sequencer's pitch, independent of the product's code: position (0..1) times the knob
    // range, plus the base note and the step's octave, summed in single precision and truncated
    // toward zero; then the global octave, the scale by pitch class as if in C, and the root.
    struct Reference
    {
        int rawPitch;       // before the global octave
        int bottomPitch;    // the same with the knob at 0
        int note;
    };

    Reference reference (float position, const Case& c)
    {
        const float pos = position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
        const float range = 12.0f * (float) (c.knobRange + 1);
        const float base = (float) c.baseNote;
        const float octave = (float) c.octave * 12.0f - 24.0f;

        volatile float share = pos * range;     // one rounding per operation, as the row sums
        volatile float withBase = share + base;
        const float sum = withBase + octave;
        volatile float bottomSum = base + octave;

        Reference r;
        r.rawPitch = (int) sum;
        r.bottomPitch = (int) (float) bottomSum;
        const int raw = r.rawPitch + (c.globalOctave - 2) * 12;
        const int pc = ((raw % 12) + 12) % 12;
        r.note = juce::jlimit (0, 127, raw - pc + scaleMap (c.scale)[(size_t) pc] + c.root);
        return r;
    }

    const Case cases[] = {
        // One semitone written with seven digits: C#1 (37), not C1, over base 36.
        { "0.0833333", 0, 0, 0, 36, 2, 2, 37 },
        // The same position over base 0 stays below the semitone: C.
        { "0.0833333", 0, 0, 0, 0, 2, 2, 0 },
        // Over base 0 two octaves down the sum is -23.0000004, held as -23 and lifted by 24.
        { "0.0833333", 0, 0, 0, 0, 0, 4, 1 },
        // Below zero the sum is truncated toward zero: -17.52 plays -17, lifted to G.
        { "0.54", 0, 0, 0, 0, 0, 4, 7 },
        { "0.5833333", 0, 0, 0, 36, 2, 2, 43 },
        { "0.9166666", 0, 0, 0, 36, 2, 2, 47 },
        { "0.25", 0, 0, 0, 36, 2, 2, 39 },
        { "0.5", 0, 0, 0, 36, 2, 2, 42 },
        { "1", 0, 0, 0, 36, 2, 2, 48 },
        // Two octaves: 1/24 is a semitone, 0.0416666 rounds up to it; over base 48 too.
        { "0.0416666", 1, 0, 0, 36, 2, 2, 37 },
        { "0.5416666", 1, 0, 0, 48, 2, 2, 61 },
        // Three octaves: 0.0277777 is 0.9999972 semitones, too far below to round up.
        { "0.0277777", 2, 0, 0, 36, 2, 2, 36 },
        { "0.0277778", 2, 0, 0, 36, 2, 2, 37 },
        // Four and five octaves, with the step an octave up.
        { "0.6458333", 3, 0, 0, 36, 3, 2, 79 },
        { "0.9833333", 4, 0, 0, 36, 2, 2, 95 },
        { "0.0166667", 4, 0, 0, 36, 2, 2, 37 },
        // Scales and roots: pitch class 1 is C in major, lifted to D by the root.
        { "0.0833333", 0, 1, 2, 36, 2, 2, 38 },
        { "0.1666666", 0, 19, 0, 36, 2, 2, 40 },
        { "0.4166666", 0, 19, 5, 36, 2, 2, 46 },
        { "0.9166666", 2, 1, 0, 36, 2, 2, 69 },
    };

    float storedPosition (const Case& c)  { return std::strtof (c.position, nullptr); }

    juce::String noteID (int step, const char* kind) { return "zentra_row1_step" + juce::String (step) + kind; }

    void apply (PluginHost& host, const Case& c, float position)
    {
        kv (host).baseMidiNote = c.baseNote;
        setRaw (host, "zentra_row1_knobrange", (float) c.knobRange);
        setRaw (host, "zentra_row1_scale", (float) c.scale);
        setRaw (host, "zentra_row1_root", (float) c.root);
        setRaw (host, "zentra_row1_goct", (float) c.globalOctave);
        setRaw (host, noteID (1, "oct"), (float) c.octave);
        setRaw (host, noteID (1, "note"), position);
    }

    juce::String describe (const Case& c)
    {
        return juce::String (c.position) + " range " + juce::String (c.knobRange) + " scale " + juce::String (c.scale)
             + " root " + juce::String (c.root) + " base " + juce::String (c.baseNote)
             + " octave " + juce::String (c.octave) + " global " + juce::String (c.globalOctave);
    }
}

TEST (StoredNotePosition, ReferenceAgreesWithTheWorkedOutNotes)
{
    for (auto& c : cases)
        EXPECT_EQ (reference (storedPosition (c), c).note, c.expected) << describe (c);
}

TEST (StoredNotePosition, RowPlaysTheSinglePrecisionSumAndTheDisplayNamesIt)
{
    for (auto& c : cases)
    {
        const float position = storedPosition (c);
        const auto ref = reference (position, c);

        PluginHost host;
        auto& p = kv (host);
        KvZENTRA_GuiElement_KnobUnit unit (1, *p.valueTreeState, &p.knobRangeSetting, &p.baseMidiNote,
                                           p.rootNoteValue, p.scaleValue);
        apply (host, c, position);
        p.timerCallback (KvzentraAudioProcessor::transposeTimer);
        kvz::guitest::pumpMessages();
        unit.timerCallback();

        const auto played = noteOns (host.run (256));
        ASSERT_EQ (played.size(), 1u) << describe (c);
        EXPECT_EQ (played[0].note, ref.note) << describe (c);

        // The display counts octaves from the bottom of the knob; its note name is the played one.
        const auto shown = unit.noteDispLabel2Laf->getNoteText (unit.noteDisplay->getText());
        const juce::String expectedName = juce::String (names[(size_t) (ref.note % 12)])
                                        + juce::String ((ref.rawPitch - ref.bottomPitch) / 12);
        EXPECT_EQ (shown, expectedName) << describe (c) << " plays " << played[0].note;
    }
}

// The built command-line host, as users run it: steps 1 to 16 of one bar at the default speed
// hold the one-octave positions above, over base 36 and with the default octaves.
TEST (StoredNotePosition, BuiltHostPlaysTheSinglePrecisionSum)
{
    std::vector<const Case*> chosen;
    for (auto& c : cases)
        if (c.knobRange == 0 && c.baseNote == 36 && c.octave == 2 && c.globalOctave == 2 && c.scale == 0)
            chosen.push_back (&c);
    ASSERT_GE (chosen.size(), 5u);

    const auto folder = juce::File::createTempFile ("kvz-stored-notes");
    ASSERT_TRUE (folder.createDirectory());
    const auto midi = folder.getChildFile ("notes.mid");

    juce::StringArray args { KVZ_HOST_COMMAND, "--quiet", "--bars", "1", "--out", midi.getFullPathName(),
                             "--events", folder.getChildFile ("notes.txt").getFullPathName() };
    for (size_t k = 0; k < chosen.size(); ++k)
        args.add (noteID ((int) k + 1, "note") + "=" + chosen[k]->position);

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (args, juce::ChildProcess::wantStdErr));
    const bool finished = process.waitForProcessToFinish (120000);
    if (! finished)
        process.kill();
    ASSERT_TRUE (finished) << "the host did not finish";
    ASSERT_EQ (process.getExitCode(), 0u) << process.readAllProcessOutput();

    juce::FileInputStream in (midi);
    juce::MidiFile file;
    ASSERT_TRUE (in.openedOk() && file.readFrom (in));
    std::vector<int> notes;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (auto* e : *file.getTrack (t))
            if (e->message.isNoteOn())
                notes.push_back (e->message.getNoteNumber());
    folder.deleteRecursively();

    ASSERT_GE (notes.size(), chosen.size());
    for (size_t k = 0; k < chosen.size(); ++k)
        EXPECT_EQ (notes[k], reference (storedPosition (*chosen[k]), *chosen[k]).note) << "step " << k + 1 << ": " << describe (*chosen[k]);
}

// The base note and the step's octave decide how a position a hair below a semitone rounds, so
// the display follows them (polled, like the knob range) as well as the knob.
TEST (StoredNotePosition, DisplayFollowsBaseNoteAndStepOctaveOnTheNextTick)
{
    PluginHost host;
    auto& p = kv (host);
    KvZENTRA_GuiElement_KnobUnit unit (1, *p.valueTreeState, &p.knobRangeSetting, &p.baseMidiNote,
                                       p.rootNoteValue, p.scaleValue);
    const auto shown = [&] { return unit.noteDispLabel2Laf->getNoteText (unit.noteDisplay->getText()); };

    p.baseMidiNote = 0;
    setRaw (host, noteID (1, "note"), std::strtof ("0.0833333", nullptr));
    unit.timerCallback();
    ASSERT_EQ (shown(), "C0");

    p.baseMidiNote = 36;
    EXPECT_EQ (shown(), "C0") << "polled, not pushed";
    unit.timerCallback();
    EXPECT_EQ (shown(), "C#0");

    p.baseMidiNote = 0;
    unit.timerCallback();
    ASSERT_EQ (shown(), "C0");
    setRaw (host, noteID (1, "oct"), 0.0f);   // two octaves down: -23.0000004 is held as -23
    unit.timerCallback();
    EXPECT_EQ (shown(), "C#0");
}
