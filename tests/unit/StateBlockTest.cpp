/*
 * Tests the plug-in's saved state block: the magic "VC2!", a 32-bit length stored low byte first,
 * the XML text of one KVZENTRAFREE element, then a closing zero byte. It checks the exact bytes a
 * new instance writes, the twenty-digit number form, byte-identical round trips and a size bound.
 * It also checks that any damaged or hostile block leaves the state untouched, that values are
 * clamped, and that old versions have their step octaves and sequence speed migrated. The MIDI
 * channel and its lock are taken from the first restored element only, tracked by
 * applyChannelSettingsOnLoad, and later restores and a host's round trip must respect that.
 */
#include "StateTestHelpers.h"
#include "KvStateCodec.h"
#include "HangWatchdog.h"
#include "KvNumberText.h"
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

using namespace kvz::test;

namespace
{
    /** The text a new instance must write, spelled out from the parameter table's defaults. */
    juce::String freshInstanceText()
    {
        // Attribute order is part of the expected bytes: header attributes, then every step's
        // seven kinds, then the row, swing and MIDI settings, so the comparison fails if the
        // writer reorders anything.
        juce::String text ("<KVZENTRAFREE pluginVersion=\"1.5\" presetName=\"Preset\" curPresetPath=\"\""
                           " dummy1=\"1\" mainmode_zentra=\"0\" mainmode_zoltra=\"0\"");

        // Defaults as the writer spells them, at twenty significant digits: velocity's 0.79 is a
        // float, so widened to double it prints as 0.79000002145767211914 rather than 0.79.
        const char* stepDefaults[][2] = { { "note", "0" }, { "oct", "0.5" }, { "velo", "0.79000002145767211914" },
                                          { "gate", "0.5" }, { "prob", "1" }, { "tie", "0" }, { "mute", "0" } };
        // Step-major order (step1note to step1mute, then step2note), giving 16 × 7 = 112 step
        // attributes.
        for (int step = 1; step <= 16; ++step)
            for (auto& kind : stepDefaults)
                text << " zentra_row1_step" << step << kind[0] << "=\"" << kind[1] << "\"";

        // seqspd is 1/11 as a float; OlderVersionsAreMigrated expects 2/11 for speed index 2, so
        // this default is index 1.
        text << " zentra_row1_seqdir=\"0\" zentra_row1_seqspd=\"0.090909093618392944336\""
                " zentra_row1_seqstepsize=\"1\" zentra_row1_seqstartstep=\"0\" zentra_row1_root=\"0\""
                " zentra_row1_scale=\"0\" zentra_row1_knobrange=\"0\" zentra_row1_goct=\"0.5\" zentra_row1_tp=\"0.5\""
                " zentra_swing_polarity=\"0\" zentra_swing_amount=\"0\" zentra_midi_miditransp=\"0\""
                " zentra_midi_midich=\"0\" zentra_midimute=\"0\" zentra_midichlock=\"1\"/>";
        return text;
    }

    /** A state that differs from the defaults everywhere a careless restore would show. */
    void makeDistinctive (KvzentraAudioProcessor& p)
    {
        // Each parameter gets its own value, 0.3 + 0.003·i (index 10 gets 0.33), so a restore that
        // shifted, swapped or reset any one of them shows in the byte comparison; the channel lock
        // is left as it was.
        for (int i = 0; i < ParamLayout::numParameters; ++i)
            if (i != ParamLayout::midiChannelLock)
                p.getParameters()[i]->setValueNotifyingHost (0.3f + 0.003f * (float) i);

        // Name and path differ from the defaults "Preset" and empty, so a rejected block that
        // reset them would be caught.
        p.presetNameValue = "Before";
        p.curPresetPath = "/presets/before.kvpreset";
    }
}

TEST (StateBlock, FreshInstanceWritesExactBytes)
{
    kvz::host::PluginHost host;
    const auto block = getState (kv (host));
    const auto expected = freshInstanceText();
    const auto length = (size_t) expected.getNumBytesAsUTF8();

    // Nine bytes besides the text: four of magic, four of length, one closing zero.
    ASSERT_EQ (block.getSize(), length + 9);
    auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (0, std::memcmp (bytes, "VC2!", 4));
    // The length is stored low byte first; a text of 300 bytes would give 0x2C, then 0x01.
    EXPECT_EQ (bytes[4], (juce::uint8) (length & 0xff));
    EXPECT_EQ (bytes[5], (juce::uint8) ((length >> 8) & 0xff));
    // The upper length bytes are zero because a fresh state is far below 64 KiB.
    EXPECT_EQ (bytes[6], 0);
    EXPECT_EQ (bytes[7], 0);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (blockText (block), expected);
}

TEST (StateBlock, NumbersKeepTwentySignificantDigits)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0" }, { 1.0, "1" }, { 0.5, "0.5" }, { 1.5, "1.5" },
        { (double) 0.79f, "0.79000002145767211914" },
        { (double) (1.0f / 11.0f), "0.090909093618392944336" },
        { (double) 0.6f, "0.60000002384185791016" },
        { 1.0e-7, "9.9999999999999995475e-08" },
    };

    for (auto& [v, text] : cases)
        EXPECT_EQ (KvStateCodec::formatNumber (v), text) << v;
}

TEST (StateBlock, RejectedBlocksChangeNothing)
{
    // Writes a length straight over bytes 4 to 7 of a copy, keeping the magic, the text and the
    // closing zero as they were.
    auto withLength = [] (juce::MemoryBlock block, juce::uint32 length)
    {
        std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
        return block;
    };

    const auto good = makeBlock ("<KVZENTRAFREE presetName=\"After\"/>");
    juce::MemoryBlock otherMagic (good);
    // Byte 3 is the '!' of "VC2!"; changing only it leaves the rest of the block valid.
    static_cast<char*> (otherMagic.getData())[3] = '?';

    // 200,000 unclosed <a> tags: a reader that recursed once per element would need a far deeper
    // stack than a host thread gives.
    const auto deep = juce::String::repeatedString ("<a>", 200000);
    // Builds a block around the bytes exactly as given, with their byte count as the length, so
    // invalid UTF-8 and a leading zero reach the reader unaltered.
    auto rawBlock = [] (const std::string& text)
    {
        juce::MemoryBlock block ("VC2!", 4);
        const auto length = (juce::uint32) text.size();
        block.append (&length, 4);
        block.append (text.data(), text.size());
        block.append ("", 1);
        return block;
    };

    // A whole state with one fault in it: JUCE's parser stops at the first two silently, or
    // goes on past the others with an error noted, and would hand over what it read so far.
    auto damaged = [] (const char* from, const char* to)
    {
        // Each damaged case starts from the full default state, so one fault sits among more than
        // a hundred valid attributes; the jassert catches a from-text that no longer matches the
        // fixture.
        const auto text = freshInstanceText();
        jassert (text.contains (from));
        return makeBlock (text.replaceFirstOccurrenceOf (from, to));
    };

    // The cases cover the header (no bytes, header only, wrong magic, length 0, and 0xfffffffb,
    // which is -5 read as signed), the text (not XML, wrong tag, cut off, a leading zero, bad
    // UTF-8) and hostile input: a self-referencing DTD entity, the nesting bomb, and a name of 2
    // << 20 = 2,097,152 characters.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "a value without quotes (one bit)", damaged ("step2velo=\"", "step2velo= ") },
        { "a value without quotes", damaged ("seqdir=\"0\"", "seqdir=0") },
        { "an unknown entity", damaged ("presetName=\"Preset\"", "presetName=\"Pre&set;\"") },
        { "an illegal character reference", damaged ("presetName=\"Preset\"", "presetName=\"Pre&#xZZ;\"") },
        { "an element after the element", makeBlock (freshInstanceText() + "<KVZENTRAFREE dummy1=\"0\"/>") },
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "other magic", otherMagic },
        { "length 0", withLength (good, 0) },
        { "negative length", withLength (good, 0xfffffffb) },
        { "not XML", makeBlock ("this is not xml") },
        { "empty text", makeBlock ("") },
        { "other tag", makeBlock ("<KVZENTRA presetName=\"After\"/>") },
        { "cut inside the element", makeBlock ("<KVZENTRAFREE presetName=\"After\" dummy1=\"0\"") },
        { "cut inside a value", makeBlock ("<KVZENTRAFREE presetName=\"After\" dummy1=\"0.") },
        { "cut after the opening tag", makeBlock ("<KVZENTRAFREE presetName=\"After\">") },
        { "zero first", rawBlock (std::string ("\0<KVZENTRAFREE presetName=\"After\"/>", 35)) },
        { "invalid UTF-8", rawBlock ("<KVZENTRAFREE presetName=\"\xff\xfe\"/>") },
        { "UTF-8 cut at the end", rawBlock ("<KVZENTRAFREE presetName=\"After\"/>\xf0") },
        { "DTD entities", makeBlock ("<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]><KVZENTRAFREE presetName=\"&a;\"/>") },
        { "nesting bomb", makeBlock (deep) },
        { "far too long", makeBlock ("<KVZENTRAFREE presetName=\"" + juce::String::repeatedString ("x", 2 << 20) + "\"/>") },
    };

    kvz::test::HangWatchdog watchdog;
    for (auto& [name, block] : cases)
    {
        // A fresh host for each case, so a case that does change state cannot hide the result of a
        // later one.
        kvz::host::PluginHost host;
        auto& p = kv (host);
        makeDistinctive (p);
        // The distinctive state, as bytes, compared whole after the restore.
        const auto before = getState (p);

        const std::string bytes (static_cast<const char*> (block.getData()), block.getSize());
        watchdog.begin (bytes, name);
        setState (p, block);
        watchdog.end();
        // Rejection means no change at all, and the first-element flag stays set, so the next good
        // block still applies channel and lock.
        EXPECT_EQ (getState (p), before) << name;
        EXPECT_TRUE (p.applyChannelSettingsOnLoad) << name;

        // A null pointer with a non-zero size is rejected in the same way.
        p.setStateInformation (nullptr, 100);
        EXPECT_EQ (getState (p), before);
    }
}

TEST (StateBlock, ReaderAcceptsLowerCaseTagAndCutLength)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);

    // The tag is matched without regard to case.
    setState (p, makeBlock ("<kvzentrafree presetName=\"lower\"/>"));
    EXPECT_EQ (p.presetNameValue.toString(), "lower");

    // A length past the end is cut to the data.
    auto block = makeBlock ("<KVZENTRAFREE presetName=\"cut\" pluginVersion=\"1.5\"/>");
    // 0x7fffffff claims far more than the block holds; the reader uses only the bytes that are
    // present.
    const juce::uint32 huge = 0x7fffffff;
    std::memcpy (static_cast<char*> (block.getData()) + 4, &huge, 4);
    setState (p, block);
    EXPECT_EQ (p.presetNameValue.toString(), "cut");

    // Without the zero byte at the end, too.
    block.setSize (block.getSize() - 1);
    // The name is reset so the next check proves the block without its closing zero was read, not
    // left over from before.
    p.presetNameValue = "x";
    setState (p, block);
    EXPECT_EQ (p.presetNameValue.toString(), "cut");
}

TEST (StateBlock, MissingAttributesReadAsZeroAndDefaults)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);
    makeDistinctive (p);

    // A null element changes nothing.
    p.loadStateFromXml (nullptr);
    EXPECT_EQ (p.presetNameValue.toString(), "Before");

    juce::XmlElement bare ("KVZENTRAFREE");
    // An element with no attributes resets everything: missing values read as 0, the name becomes
    // "Preset" and the path empty.
    p.loadStateFromXml (&bare);

    EXPECT_EQ (p.presetNameValue.toString(), "Preset");
    EXPECT_TRUE (p.curPresetPath.isEmpty());

    // Velocity and the channel lock included; without a version the step octaves count as an old
    // state's lowest choice, one octave down.
    for (int i = 0; i < ParamLayout::numParameters; ++i)
    {
        // Picks out the octave entries: offset StepKind::oct within each group of numStepKinds
        // step parameters, before seqDir.
        const bool octave = i >= ParamLayout::firstStepIndex && i < ParamLayout::seqDir
                            && (i - ParamLayout::firstStepIndex) % numStepKinds == StepKind::oct;
        EXPECT_EQ (value (p, i), octave ? 0.25f : 0.0f) << i;
    }
}

TEST (StateBlock, ValuesAreBroughtIntoRange)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);

    // Unparsable text and NaN give 0; values above 1 and +inf give 1; negatives give 0. Leading
    // spaces are skipped and trailing junk ignored ("  0.25xyz" gives 0.25), and the underflowing
    // 1e-400 gives 0.
    const std::pair<const char*, float> cases[] = {
        { "nan", 0.0f }, { "NaN", 0.0f }, { "inf", 1.0f }, { "-inf", 0.0f }, { "1e999", 1.0f }, { "-1e999", 0.0f },
        { "-3", 0.0f }, { "7", 1.0f }, { "abc", 0.0f }, { "", 0.0f }, { "  0.25xyz", 0.25f }, { "1e-400", 0.0f },
    };

    const auto velo = ParamLayout::stepIndex (1, StepKind::velo);
    for (auto& [text, expected] : cases)
    {
        // Set to 0.6 before each case, so a result of 0 or 1 comes from the text and not from the
        // previous case.
        p.getParameters()[velo]->setValueNotifyingHost (0.6f);
        juce::XmlElement e ("KVZENTRAFREE");
        // Version 1.5 keeps the octave and speed migrations out of the way.
        e.setAttribute ("pluginVersion", "1.5");
        e.setAttribute ("zentra_row1_step1velo", text);
        p.loadStateFromXml (&e);
        EXPECT_EQ (value (p, velo), expected) << text;
    }

    // Names are matched exactly; attributes that name no parameter are ignored, also in an
    // element crowded with unknown attributes.
    for (int junk : { 0, 4000 })
    {
        juce::String text ("<KVZENTRAFREE pluginVersion=\"1.5\"");
        for (int i = 0; i < junk; ++i)
            text << " junk" << i << "=\"1\"";
        // The upper-case gate name does not match, so gate reads as missing: 0, not 0.9.
        text << " zentra_row1_step1velo=\"0.125\" ZENTRA_ROW1_STEP1GATE=\"0.9\""
                " zentra_row1_step2velo=\"nan\" zentra_row1_step3velo=\"3\" unknown=\"1\"/>";

        // Step 2's velocity is first set to 0.5, so its expected 0 shows the "nan" attribute took
        // effect.
        p.getParameters()[ParamLayout::stepIndex (2, StepKind::velo)]->setValueNotifyingHost (0.5f);
        setState (p, makeBlock (text));
        EXPECT_EQ (value (p, velo), 0.125f) << junk;
        EXPECT_EQ (value (p, ParamLayout::stepIndex (1, StepKind::gate)), 0.0f) << junk;
        EXPECT_EQ (value (p, ParamLayout::stepIndex (2, StepKind::velo)), 0.0f) << junk;
        EXPECT_EQ (value (p, ParamLayout::stepIndex (3, StepKind::velo)), 1.0f) << junk;
        // prob is absent here and reads 0, although a fresh instance writes 1.
        EXPECT_EQ (value (p, ParamLayout::stepIndex (1, StepKind::prob)), 0.0f) << junk;
    }
}

TEST (StateBlock, OlderVersionsAreMigrated)
{
    struct Case { const char* version; bool octaves, speed; };
    // Migration by pluginVersion: octaves only for a missing, 1.0 or unreadable version; speed for
    // those and also for 1.10 and 1.18, but not from 1.19 on. 1.2 counts as newer than 1.19, as a
    // decimal reading would give.
    const Case cases[] = {
        { nullptr, true, true }, { "1.0", true, true }, { "1.10", false, true }, { "1.18", false, true },
        { "1.19", false, false }, { "1.2", false, false }, { "1.5", false, false }, { "garbage", true, true },
    };

    const auto oct = [] (int step) { return ParamLayout::stepIndex (step, StepKind::oct); };

    for (auto& c : cases)
    {
        kvz::host::PluginHost host;
        auto& p = kv (host);

        juce::XmlElement e ("KVZENTRAFREE");
        if (c.version != nullptr)
            e.setAttribute ("pluginVersion", c.version);
        // Stored octaves and what migration makes of them: 0.33 gives 0.25, 0.5 stays 0.5, 0.6
        // gives 0.5, the float 0.6 written in full gives 0.75, and 0.9 gives 0.75.
        e.setAttribute ("zentra_row1_step1oct", "0.33");
        e.setAttribute ("zentra_row1_step2oct", "0.5");
        e.setAttribute ("zentra_row1_step3oct", "0.6");
        e.setAttribute ("zentra_row1_step4oct", "0.60000002384185791016");
        e.setAttribute ("zentra_row1_step16oct", "0.9");
        // A stored speed of 0.5 migrates to 2/11, speed index 2, as the next test confirms.
        e.setAttribute ("zentra_row1_seqspd", "0.5");
        e.setAttribute ("zentra_row1_step1velo", "0.33");   // never migrated
        p.loadStateFromXml (&e);

        const auto label = c.version != nullptr ? c.version : "missing";
        EXPECT_EQ (value (p, oct (1)), c.octaves ? 0.25f : 0.33f) << label;
        EXPECT_EQ (value (p, oct (2)), 0.5f) << label;
        EXPECT_EQ (value (p, oct (3)), c.octaves ? 0.5f : 0.6f) << label;
        EXPECT_EQ (value (p, oct (4)), c.octaves ? 0.75f : 0.6f) << label;
        EXPECT_EQ (value (p, oct (16)), c.octaves ? 0.75f : 0.9f) << label;
        EXPECT_EQ (value (p, ParamLayout::seqSpeed), c.speed ? 2.0f / 11.0f : 0.5f) << label;
        EXPECT_EQ (value (p, ParamLayout::stepIndex (1, StepKind::velo)), 0.33f) << label;
    }
}

TEST (StateBlock, OldSpeedChoicesMapToSpeedIndices)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);

    // Old speeds map to indices: 0.1 gives 0, 0.2 and 0.3 give 1, 0.5 gives 2, 0.7 and 1 give 3.
    const std::pair<const char*, int> cases[] = { { "0.1", 0 }, { "0.3", 1 }, { "0.5", 2 }, { "0.7", 3 }, { "1", 3 }, { "0.2", 1 } };
    for (auto& [stored, index] : cases)
    {
        setState (p, makeBlock (juce::String ("<KVZENTRAFREE pluginVersion=\"1.18\" zentra_row1_seqspd=\"") + stored + "\"/>"));
        EXPECT_EQ (raw (p, "zentra_row1_seqspd"), (float) index) << stored;
        // The engine's first row clock receives the same index, not only the parameter.
        EXPECT_EQ (p.engine->rowClocks.getUnchecked (0)->getRequestedSpeed(), index) << stored;

        // Saved again, the state is current and keeps that speed.
        const auto saved = getState (p);
        // A second host reading the resaved block must not migrate it again: the speed and every
        // byte stay the same.
        kvz::host::PluginHost other;
        setState (kv (other), saved);
        EXPECT_EQ (raw (kv (other), "zentra_row1_seqspd"), (float) index) << stored;
        EXPECT_EQ (getState (kv (other)), saved);
    }
}

TEST (StateBlock, ChannelAndLockFollowTheFirstElementOnly)
{
    // Saved with the lock on and channel 5.
    juce::MemoryBlock saved;
    {
        kvz::host::PluginHost host;
        // Raw channel 4 is MIDI channel 5, as the engine reports in the project test below.
        setRaw (kv (host), "zentra_midi_midich", 4.0f);
        setRaw (kv (host), "zentra_midichlock", 1.0f);
        saved = getState (kv (host));
    }

    kvz::host::PluginHost host;
    auto& p = kv (host);
    setRaw (p, "zentra_midichlock", 0.0f);    // whatever the lock was before the first restore
    setRaw (p, "zentra_midi_midich", 11.0f);

    // The first restore applies channel and lock and clears applyChannelSettingsOnLoad.
    setState (p, saved);
    EXPECT_EQ (raw (p, "zentra_midi_midich"), 4.0f);
    EXPECT_EQ (raw (p, "zentra_midichlock"), 1.0f);
    EXPECT_FALSE (p.applyChannelSettingsOnLoad);

    // A preset with channel 9 and the lock off: the locked channel stays, and so does the lock.
    juce::XmlElement preset ("KVZENTRAFREE");
    preset.setAttribute ("pluginVersion", "1.5");
    // 8/15 is raw channel 8 among the channel parameter's sixteen values.
    preset.setAttribute ("zentra_midi_midich", KvStateCodec::formatNumber (8.0 / 15.0));
    preset.setAttribute ("zentra_midichlock", "0");
    preset.setAttribute ("zentra_row1_step1velo", "0.25");
    p.loadStateFromXml (&preset);
    // With the lock on, the later element's channel and lock are ignored, yet its step values
    // still load.
    EXPECT_EQ (raw (p, "zentra_midi_midich"), 4.0f);
    EXPECT_EQ (raw (p, "zentra_midichlock"), 1.0f);
    EXPECT_EQ (value (p, ParamLayout::stepIndex (1, StepKind::velo)), 0.25f);

    // With the lock switched off by the user, later elements set the channel but never the lock.
    setRaw (p, "zentra_midichlock", 0.0f);
    preset.setAttribute ("zentra_midichlock", "1");
    // With the lock off, the element's channel 8 applies, but its lock value 1 does not.
    p.loadStateFromXml (&preset);
    EXPECT_EQ (raw (p, "zentra_midi_midich"), 8.0f);
    EXPECT_EQ (raw (p, "zentra_midichlock"), 0.0f);
}

TEST (StateBlock, FirstElementWithLockOffSetsTheChannel)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);
    // A new instance starts with the lock on.
    ASSERT_EQ (raw (p, "zentra_midichlock"), 1.0f);

    juce::XmlElement e ("KVZENTRAFREE");
    e.setAttribute ("zentra_midi_midich", KvStateCodec::formatNumber (9.0 / 15.0));
    e.setAttribute ("zentra_midichlock", "0");
    // The first element's lock value applies even when it turns the lock off.
    p.loadStateFromXml (&e);

    EXPECT_EQ (raw (p, "zentra_midi_midich"), 9.0f);
    EXPECT_EQ (raw (p, "zentra_midichlock"), 0.0f);

    // An element of another tag is not applied and leaves the flag alone; a matching one clears it.
    kvz::host::PluginHost second;
    juce::XmlElement other ("SOMETHING");
    // An element of another tag is not applied.
    kv (second).loadStateFromXml (&other);
    EXPECT_TRUE (kv (second).applyChannelSettingsOnLoad);
}

TEST (StateBlock, SaveRestoreSaveIsByteIdentical)
{
    // A fixed seed keeps the random parameter values the same on every run.
    juce::Random random (20261214);
    juce::MemoryBlock saved;
    {
        kvz::host::PluginHost host;
        auto& p = kv (host);
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (random.nextFloat());

        // The name holds every character XML must escape, both quotes, a tab, a line feed and
        // non-ASCII letters, exercising the writer's escaping and the reader's undoing of it.
        p.presetNameValue = juce::String (juce::CharPointer_UTF8 ("B\xc3\xa4sse <&> \"q\" 'x'\ttab\nline \xe2\x99\xab"));
        p.curPresetPath = juce::String (juce::CharPointer_UTF8 ("/home/u/Pr\xc3\xa9sets/a&b <c>.kvpreset"));
        saved = getState (p);

        // Restoring into the same instance changes nothing either.
        setState (p, saved);
        // Restoring into the instance that wrote the state gives the same bytes back.
        EXPECT_EQ (getState (p), saved);
    }

    kvz::host::PluginHost host;
    auto& p = kv (host);
    setState (p, saved);
    EXPECT_EQ (getState (p), saved);
    EXPECT_EQ (p.presetNameValue.toString(), juce::String (juce::CharPointer_UTF8 ("B\xc3\xa4sse <&> \"q\" 'x'\ttab\nline \xe2\x99\xab")));
    // The tab, the line feed and all non-ASCII characters are written as references, so the text
    // is printable ASCII on one line.
    EXPECT_TRUE (blockText (saved).containsOnly (" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"))
        << "one line of plain text";

    // A preset element written by createStateXml reads back the same way.
    auto element = p.createStateXml();
    kvz::host::PluginHost third;
    // createStateXml's element, loaded directly, yields the same bytes as the block.
    kv (third).loadStateFromXml (&element);
    EXPECT_EQ (getState (kv (third)), saved);
}

TEST (StateBlock, PresetNameRestoredOnAHostThreadReachesTheWindowOnTheMessageThread)
{
    kvz::host::PluginHost donorHost;
    auto& donor = dynamic_cast<KvzentraAudioProcessor&> (donorHost.getProcessor());
    donor.presetNameValue = "From a worker";
    // The donor's block carries a name that differs from a fresh instance's "Preset".
    const auto block = donorHost.saveState();

    kvz::host::PluginHost host;
    auto& p = dynamic_cast<KvzentraAudioProcessor&> (host.getProcessor());

    // The restore runs on a thread other than the message thread.
    std::thread worker ([&] { host.restoreState (block); });
    worker.join();

    // Hosts ask for the name on their own threads at once; the shared value follows on the
    // message thread, with the transpose timer's next tick.
    EXPECT_EQ (p.getProgramName (0), "From a worker");
    // The shared name value is not touched from the worker thread.
    EXPECT_EQ (p.presetNameValue.toString(), "Preset");
    // Calling the timer callback by hand does what the message thread's next tick would do.
    p.timerCallback (KvzentraAudioProcessor::transposeTimer);
    EXPECT_EQ (p.presetNameValue.toString(), "From a worker");
}

TEST (StateBlock, AHostHandingANewInstanceItsOwnStateLeavesTheLockedChannelToTheProject)
{
    // The project: channel 5, lock on.
    kvz::host::PluginHost projectHost;
    // Raw 4 is channel 5; the lock stays on, as in a new instance.
    projectHost.setParameterRaw ("zentra_midi_midich", 4.0f);
    const auto project = projectHost.saveState();

    kvz::host::PluginHost host;
    auto& p = dynamic_cast<KvzentraAudioProcessor&> (host.getProcessor());

    // The host first gives the new instance its own state back, then restores the project.
    host.restoreState (host.saveState());
    // A round trip of the instance's own state leaves the flag set, so the project that follows
    // still sets the channel.
    EXPECT_TRUE (p.applyChannelSettingsOnLoad.load());

    host.restoreState (project);
    // The engine holds the one-based channel: 5 for raw 4.
    EXPECT_EQ (p.engine->midiChannel.load(), 5);
    EXPECT_FALSE (p.applyChannelSettingsOnLoad.load());
}

TEST (StateBlock, TheLargestStateStaysUnderItsStatedBound)
{
    // The bound the README states for the largest state the plug-in writes, header included.
    constexpr size_t statedBoundBytes = 41 * 1024;

    // Made of what is written longest: a name of 1,024 characters beyond the basic plane (ten
    // bytes each as "&#1114111;"), a path of as many quotes as a state keeps (six each as
    // "&quot;"), and each parameter at the value of its own that takes the most digits.
    kvz::host::PluginHost host;
    auto& p = kv (host);
    juce::String longName;
    // U+10FFFF, written as &#1114111;, takes ten bytes each, so 10,240 bytes for the name.
    for (int i = 0; i < 1024; ++i)
        longName << juce::String::charToString ((juce::juce_wchar) 0x10ffff);
    // A slash and 4,095 quotes, six bytes each as &quot;: 24,571 bytes in all.
    const auto longPath = "/" + juce::String::repeatedString ("\"", 4095);

    const auto element = p.createStateXml (longName, longPath);
    // The state is read back through a block, to check that the long name and path survive whole.
    setState (p, makeBlock (element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())));
    ASSERT_EQ (p.getPresetName(), longName);
    ASSERT_EQ (p.curPresetPath.get(), longPath);

    // Candidates whose float values take many digits, the subnormal 1e-45 among them.
    const float candidates[] = { 0.000123456789f, 0.000987654321f, 1.17549435e-38f, 1.0e-45f, 9.8765432e-5f, 0.123456789f };
    size_t longestValues = 0;
    for (auto* parameter : p.getParameters())
    {
        std::vector<float> values (std::begin (candidates), std::end (candidates));
        const int steps = parameter->getNumSteps();
        // Parameters with between 2 and 999 steps also try each step's value k/(steps − 1), since
        // a step value may print longer than any candidate.
        if (steps > 1 && steps < 1000)
            for (int k = 0; k < steps; ++k)
                values.push_back ((float) k / (float) (steps - 1));

        juce::String longest;
        for (const auto v : values)
        {
            parameter->setValueNotifyingHost (v);
            const auto written = KvStateCodec::formatNumber ((double) parameter->getValue());
            if (written.length() > longest.length())
                longest = written;
        }

        // Sets the longest text's value and checks that it writes the same text again, so the
        // total counts what the state really holds.
        parameter->setValueNotifyingHost ((float) KvNumberText::readDouble (longest));
        ASSERT_EQ (KvStateCodec::formatNumber ((double) parameter->getValue()), longest);
        longestValues += (size_t) longest.length();
    }

    const auto block = getState (p);
    // Recorded as a test property so the size appears in the test report.
    RecordProperty ("largestStateBytes", (int) block.getSize());
    std::cout << "[ size     ] the largest state: " << block.getSize() << " bytes (" << longestValues
              << " of them parameter values)" << std::endl;
    // Lower bound: 10,240 bytes of name plus 24,570 of quotes plus the values; a smaller block
    // means the worst case was not built.
    EXPECT_GT (block.getSize(), (size_t) (10 * 1024 + 6 * 4095) + longestValues) << "the worst case was not built";
    // 41 × 1024 = 41,984 bytes.
    EXPECT_LE (block.getSize(), statedBoundBytes);
}
