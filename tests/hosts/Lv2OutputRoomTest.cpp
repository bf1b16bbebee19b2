// The built LV2 plug-in on a lilv host that gives its output port little room, or asks for its
// values every block: the notes keep their block and sample, the values queue behind them and
// all reach the host, the output stays an atom sequence in time order within the room given,
// and a patch:Get is answered for what it asks. Counted in run() cycles, not time.

#include "LilvPluginHost.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace kvz::lv2host;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double bpm = 120.0;
    constexpr int blockSize = 256;
    constexpr int numBlocks = 400;
    constexpr std::int64_t framesPerSixteenth = (std::int64_t) (sampleRate * 60.0 / bpm / 4.0);
    constexpr int hugeOutput = 65536;

    // A patch:Set of a float as an atom event: frame and atom header (16), object ids (8), two
    // properties of key, context, atom header and a 4-byte body padded to 8 (24 each).
    constexpr std::size_t patchSetEventBytes = 16 + 8 + 2 * 24;
    constexpr std::size_t sequenceHeaderBytes = 16;

    std::string parameterUri (const char* id)   { return std::string (KVZ_LV2_URI) + ":" + id; }

    struct Note
    {
        std::int64_t frame;     // from the start of the run
        std::array<std::uint8_t, 3> bytes;
        bool operator== (const Note& o) const   { return frame == o.frame && bytes == o.bytes; }
        bool operator< (const Note& o) const    { return std::tie (frame, bytes) < std::tie (o.frame, o.bytes); }
    };

    std::ostream& operator<< (std::ostream& os, const Note& n)
    {
        return os << "frame " << n.frame << " (block " << n.frame / blockSize << ") "
                  << std::hex << (int) n.bytes[0] << ' ' << (int) n.bytes[1] << ' ' << (int) n.bytes[2] << std::dec;
    }

    bool isNoteOn (const Note& n)   { return (n.bytes[0] & 0xf0) == 0x90 && n.bytes[2] > 0; }

    struct Run
    {
        std::vector<Note> midi;                 // every MIDI event, in the order written
        int noteOnsInFirstBlock = 0, valuesInFirstBlock = 0;
        int blocksUntilEveryValueTold = -1;     // -1: never
        int outOfOrderBlocks = 0, overfullBlocks = 0;
        // Blocks that left a value untold although room for one more patch:Set was left.
        int blocksWithUnusedRoom = 0;
        std::set<std::string> told;
        std::map<std::string, int> timesTold;

        int noteOns() const   { return (int) std::count_if (midi.begin(), midi.end(), isNoteOn); }
    };

    /** 400 blocks of 256 samples, transport rolling at 120 bpm from frame 0. */
    Run play (int outputBytes, bool askEveryBlock)
    {
        LilvPluginHost::Settings settings;
        settings.sampleRate = sampleRate;
        settings.maxBlockSize = 1024;
        settings.outputBytes = outputBytes;
        LilvPluginHost host (KVZ_LV2_DIR, KVZ_LV2_URI, settings);
        EXPECT_TRUE (host.isLoaded()) << host.getError();
        Run run;
        if (! host.isLoaded())
            return run;

        std::set<std::string> described;
        for (const auto& [uri, value] : host.getDescribedParameters())
            described.insert (uri);
        EXPECT_FALSE (described.empty());

        Transport transport;
        transport.sampleRate = sampleRate;
        transport.bpm = bpm;

        for (int block = 0; block < numBlocks; ++block)
        {
            transport.beat = (double) transport.frame * bpm / (60.0 * sampleRate);
            if (askEveryBlock)
                host.requestAllValues();

            const auto& midi = host.runBlock (blockSize, transport);

            if (host.getOutputBytesUsed() > (std::size_t) outputBytes)
                ++run.overfullBlocks;

            const auto& frames = host.getOutputFrames();
            if (! std::is_sorted (frames.begin(), frames.end())
                || std::any_of (frames.begin(), frames.end(), [] (auto f) { return f < 0 || f >= blockSize; }))
                ++run.outOfOrderBlocks;

            for (const auto& m : midi)
                run.midi.push_back ({ transport.frame + m.frame, m.bytes });

            for (const auto& report : host.getParameterReports())
            {
                const auto uri = host.unmap (report.property);
                EXPECT_TRUE (described.count (uri) == 1) << "told a value nobody described: " << uri;
                run.told.insert (uri);
                ++run.timesTold[uri];
            }

            // The plug-in may write into the output atom's body size: the room given less its header.
            const bool allTold = run.told.size() == described.size();
            const auto room = (std::size_t) outputBytes - sizeof (LV2_Atom);
            if (! allTold && host.getOutputBytesUsed() + patchSetEventBytes <= room)
                ++run.blocksWithUnusedRoom;

            if (block == 0)
            {
                run.noteOnsInFirstBlock = (int) std::count_if (midi.begin(), midi.end(),
                                                               [] (const MidiEvent& m) { return isNoteOn ({ 0, m.bytes }); });
                run.valuesInFirstBlock = (int) host.getParameterReports().size();
            }
            if (allTold && run.blocksUntilEveryValueTold < 0)
                run.blocksUntilEveryValueTold = block + 1;

            transport.frame += blockSize;
        }

        return run;
    }

    /** The first 400 blocks, with all the room a host could give and no questions. */
    const Run& reference()
    {
        static const Run run = play (hugeOutput, false);
        return run;
    }

    struct RoomCase
    {
        int outputBytes;
        bool askEveryBlock;
    };

    std::ostream& operator<< (std::ostream& os, const RoomCase& c)
    {
        return os << c.outputBytes << " bytes, " << (c.askEveryBlock ? "" : "no ") << "patch:Get every block";
    }

    class Lv2OutputRoom : public ::testing::TestWithParam<RoomCase> {};
}

// The reference itself against the grid: the default pattern plays one note on every sixteenth
// from frame 0, each in the block of its grid point. (The exact samples are pinned by comparing
// with the reference; from the second beat on this host hears them 12 samples after the grid.)
TEST (Lv2OutputRoomReference, PlaysANoteOnEverySixteenthOfTheGrid)
{
    constexpr std::int64_t nearGrid = 16;
    const auto& run = reference();
    std::vector<std::int64_t> noteOnFrames;
    for (const auto& n : run.midi)
        if (isNoteOn (n))
            noteOnFrames.push_back (n.frame);

    std::vector<std::int64_t> grid;
    for (std::int64_t f = 0; f < (std::int64_t) numBlocks * blockSize; f += framesPerSixteenth)
        grid.push_back (f);

    ASSERT_EQ (noteOnFrames.size(), grid.size());
    for (size_t i = 0; i < grid.size(); ++i)
    {
        EXPECT_LE (std::abs (noteOnFrames[i] - grid[i]), nearGrid) << "sixteenth " << i;
        EXPECT_EQ (noteOnFrames[i] / blockSize, grid[i] / blockSize) << "sixteenth " << i;
    }
    EXPECT_EQ (run.noteOnsInFirstBlock, 1);
}

TEST_P (Lv2OutputRoom, EveryNoteKeepsItsBlockAndSample)
{
    const auto& c = GetParam();
    const auto run = play (c.outputBytes, c.askEveryBlock);
    const auto& expected = reference().midi;

    // Note Offs too: a lost one would hang a note.
    EXPECT_EQ (run.midi.size(), expected.size()) << c;
    for (size_t i = 0; i < std::min (run.midi.size(), expected.size()); ++i)
        if (! (run.midi[i] == expected[i]))
        {
            ADD_FAILURE() << c << ": event " << i << " is " << run.midi[i] << ", expected " << expected[i];
            break;
        }

    EXPECT_EQ (run.noteOnsInFirstBlock, 1) << c;
    EXPECT_EQ (run.outOfOrderBlocks, 0) << c << ": blocks whose events are not in time order within the block";
    EXPECT_EQ (run.overfullBlocks, 0) << c << ": blocks written beyond the room given";

    // For the closing note of the change: the numbers a user of a small host sees.
    std::cout << "[ table ] " << c << ": Note Ons in the first block " << run.noteOnsInFirstBlock
              << ", values told in the first block " << run.valuesInFirstBlock
              << ", Note Ons in " << numBlocks << " blocks " << run.noteOns()
              << ", blocks until every value is told " << run.blocksUntilEveryValueTold << '\n';
}

TEST_P (Lv2OutputRoom, EveryValueReachesTheHostAsSoonAsRoomAllows)
{
    const auto& c = GetParam();
    const auto run = play (c.outputBytes, c.askEveryBlock);
    const auto numValues = (std::size_t) reference().told.size();
    ASSERT_GT (numValues, 0u);

    // Every block carries as many values as its room holds beside the block's MIDI (at most 4
    // events of 24 bytes here), so the whole set needs no more blocks than this.
    const auto room = (std::size_t) c.outputBytes - sizeof (LV2_Atom) - sequenceHeaderBytes - 4 * 24;
    const auto perBlock = room / patchSetEventBytes;
    const auto bound = (int) ((numValues + perBlock - 1) / perBlock);

    EXPECT_EQ (run.told.size(), numValues) << c;
    ASSERT_GT (run.blocksUntilEveryValueTold, 0) << c << ": never told every value";
    EXPECT_LE (run.blocksUntilEveryValueTold, bound) << c;
    EXPECT_EQ (run.blocksWithUnusedRoom, 0) << c << ": blocks left a value waiting beside room for it";

    // Unasked, a value changed by nobody is told once only: what waits is not sent twice.
    if (! c.askEveryBlock)
    {
        for (const auto& [uri, times] : run.timesTold)
            EXPECT_EQ (times, 1) << c << ": " << uri;
    }
}

INSTANTIATE_TEST_SUITE_P (Buffers, Lv2OutputRoom,
                          ::testing::Values (RoomCase { 4096, false }, RoomCase { 4096, true },
                                             RoomCase { 8192, false }, RoomCase { 8192, true },
                                             RoomCase { 17552, false }, RoomCase { 17552, true }),
                          [] (const auto& info)
                          {
                              return std::to_string (info.param.outputBytes) + (info.param.askEveryBlock ? "_AskingEveryBlock" : "_Unasked");
                          });

TEST (Lv2PatchGet, IsAnsweredForWhatItAsks)
{
    const auto tp = parameterUri ("zentra_row1_tp");
    const auto swing = parameterUri ("zentra_swing_amount");
    const std::string plugin = KVZ_LV2_URI;

    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> questions;   // property, subject
        std::set<std::string> answered;                               // empty with all: every value
        bool all;
    };

    const std::vector<Case> cases {
        { "one property", { { tp, "" } }, { tp }, false },
        { "one property of this plug-in", { { swing, plugin } }, { swing }, false },
        { "two properties in one block", { { tp, "" }, { swing, "" } }, { tp, swing }, false },
        { "one property of something else", { { tp, "urn:kvz:test:another-plugin" } }, {}, false },
        { "every value of something else", { { "", "urn:kvz:test:another-plugin" } }, {}, false },
        { "a property that is no parameter", { { plugin + ":no_such_parameter", "" } }, {}, false },
        { "every value of this plug-in", { { "", plugin } }, {}, true },
    };

    for (const auto& c : cases)
    {
        LilvPluginHost::Settings settings;
        settings.sampleRate = sampleRate;
        settings.maxBlockSize = 1024;
        LilvPluginHost host (KVZ_LV2_DIR, KVZ_LV2_URI, settings);
        ASSERT_TRUE (host.isLoaded()) << host.getError();
        const auto numDescribed = host.getDescribedParameters().size();

        Transport transport;
        transport.sampleRate = sampleRate;
        const auto runOneBlock = [&]
        {
            std::map<std::string, float> told;
            host.runBlock (blockSize, transport);
            transport.frame += blockSize;
            for (const auto& report : host.getParameterReports())
                told[host.unmap (report.property)] = report.value;
            return told;
        };

        runOneBlock();   // a fresh instance's every value

        // The host's own values (not told back), so that an answer shows the value as it is now.
        host.setParameter (tp, 5.0f);
        host.setParameter (swing, 0.25f);
        EXPECT_TRUE (runOneBlock().empty()) << c.what;

        for (const auto& [property, subject] : c.questions)
            host.requestValues (property, subject);
        const auto answer = runOneBlock();

        if (c.all)
        {
            EXPECT_EQ (answer.size(), numDescribed) << c.what;
        }
        else
        {
            std::set<std::string> answered;
            for (const auto& [uri, value] : answer)
                answered.insert (uri);
            EXPECT_EQ (answered, c.answered) << c.what;
        }
        if (answer.count (tp) == 1)
        {
            EXPECT_EQ (answer.at (tp), 5.0f) << c.what;
        }
        if (answer.count (swing) == 1)
        {
            EXPECT_NEAR (answer.at (swing), 0.25f, 1.0e-6f) << c.what;
        }

        // Answered once: nothing more follows.
        for (int block = 0; block < 3; ++block)
            EXPECT_TRUE (runOneBlock().empty()) << c.what << ", block " << block << " after the answer";
    }
}

// Oldest first: a value asked for while older ones still wait for room is told after them.
TEST (Lv2PatchGet, WaitsBehindValuesThatWaitedLonger)
{
    LilvPluginHost::Settings settings;
    settings.sampleRate = sampleRate;
    settings.maxBlockSize = 1024;
    settings.outputBytes = 4096;
    LilvPluginHost host (KVZ_LV2_DIR, KVZ_LV2_URI, settings);
    ASSERT_TRUE (host.isLoaded()) << host.getError();
    const auto numDescribed = host.getDescribedParameters().size();

    Transport transport;
    transport.sampleRate = sampleRate;
    std::vector<std::string> told;      // in the order told, over all blocks
    const auto runOneBlock = [&]
    {
        host.runBlock (blockSize, transport);
        transport.frame += blockSize;
        for (const auto& report : host.getParameterReports())
            told.push_back (host.unmap (report.property));
    };

    runOneBlock();
    ASSERT_FALSE (told.empty());
    ASSERT_LT (told.size(), numDescribed) << "the first block held every value: no room test";

    const auto asked = told.front();
    host.requestValues (asked, "");
    for (int block = 0; block < 8; ++block)
        runOneBlock();

    ASSERT_EQ (told.size(), numDescribed + 1);
    EXPECT_EQ (told.back(), asked);
    EXPECT_EQ (std::set<std::string> (told.begin(), told.end() - 1).size(), numDescribed);
}
