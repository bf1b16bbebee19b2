#pragma once

// Shared by the sequencer tests: access to the processor behind the host, note extraction,
// the stream invariant checker and an ideal grid of step times.

#include "PluginHost.h"
#include "KvzentraAudioProcessor.h"
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace seqtest
{
    using kvz::host::PluginHost;
    using kvz::host::TimedMidi;

    inline KvzentraAudioProcessor& kv (PluginHost& host)
    {
        return dynamic_cast<KvzentraAudioProcessor&> (host.getProcessor());
    }

    struct Note
    {
        juce::int64 sample;
        int note, velocity, channel;
    };

    inline std::vector<Note> noteOns (const std::vector<TimedMidi>& events)
    {
        std::vector<Note> result;
        for (auto& e : events)
            if (e.message.isNoteOn())
                result.push_back ({ e.samplePosition, e.message.getNoteNumber(), e.message.getVelocity(), e.message.getChannel() });
        return result;
    }

    inline std::vector<juce::int64> noteOnSamples (const std::vector<TimedMidi>& events)
    {
        std::vector<juce::int64> result;
        for (auto& n : noteOns (events))
            result.push_back (n.sample);
        return result;
    }

    inline int countIf (const std::vector<TimedMidi>& events, std::function<bool (const juce::MidiMessage&)> pred)
    {
        int n = 0;
        for (auto& e : events)
            n += pred (e.message) ? 1 : 0;
        return n;
    }

    /** A stretch of samples in which the transport is stopped: [from, to). */
    struct StoppedSpan
    {
        juce::int64 from, to;
    };

    /** Every Note On gets its Note Off on the same channel and note before that note starts
        again, and nothing sounds while the transport is stopped (the Note Off may come at
        the very sample the stop takes effect). Returns the violations found. */
    inline std::vector<std::string> checkStreamInvariants (const std::vector<TimedMidi>& events,
                                                           const std::vector<StoppedSpan>& stops = {})
    {
        std::vector<std::string> problems;
        std::map<std::pair<int, int>, juce::int64> sounding;   // (channel, note) -> start

        auto describe = [] (juce::int64 at, const juce::String& what) { return (juce::String (at) + ": " + what).toStdString(); };

        juce::int64 lastSample = std::numeric_limits<juce::int64>::min();
        size_t nextStop = 0;

        auto checkStopsUpTo = [&] (juce::int64 position, bool inclusive)
        {
            for (; nextStop < stops.size(); ++nextStop)
            {
                const auto from = stops[nextStop].from;
                if (inclusive ? from > position : from >= position)
                    break;
                // A stop took effect: by now, nothing may sound.
                for (auto& [key, start] : sounding)
                    problems.push_back (describe (from, "note " + juce::String (key.second) + " ch " + juce::String (key.first)
                                                          + " started at " + juce::String (start) + " still sounds at the stop"));
                sounding.clear();
            }
        };

        for (auto& e : events)
        {
            const auto& m = e.message;
            if (e.samplePosition < lastSample)
                problems.push_back (describe (e.samplePosition, "events out of time order"));
            lastSample = e.samplePosition;

            // Offs at the stop's sample still count before it.
            checkStopsUpTo (e.samplePosition, ! m.isNoteOff());

            if (! (m.isNoteOn() || m.isNoteOff()))
                continue;

            const std::pair<int, int> key { m.getChannel(), m.getNoteNumber() };

            if (m.isNoteOn())
            {
                for (auto& s : stops)
                    if (e.samplePosition >= s.from && e.samplePosition < s.to)
                        problems.push_back (describe (e.samplePosition, "Note On while stopped"));

                if (sounding.count (key) != 0)
                    problems.push_back (describe (e.samplePosition, "note " + juce::String (key.second) + " ch " + juce::String (key.first)
                                                                      + " starts again without its Note Off"));
                sounding[key] = e.samplePosition;
            }
            else
            {
                sounding.erase (key);
            }
        }

        checkStopsUpTo (std::numeric_limits<juce::int64>::max(), true);
        return problems;
    }

#define EXPECT_STREAM_SOUND(...) \
    do { const auto problems_ = seqtest::checkStreamInvariants (__VA_ARGS__); \
         EXPECT_TRUE (problems_.empty()) << problems_.size() << " problems, first: " << (problems_.empty() ? "" : problems_.front()); } while (false)

    /** A host whose whole output goes through the invariant checker when it is destroyed,
        with the stops it was given. */
    class CheckedHost : public PluginHost
    {
    public:
        using PluginHost::PluginHost;

        ~CheckedHost()
        {
            std::vector<StoppedSpan> spans;
            for (auto& [at, playing] : transport)
            {
                if (! playing && (spans.empty() || spans.back().to != std::numeric_limits<juce::int64>::max()))
                    spans.push_back ({ at, std::numeric_limits<juce::int64>::max() });
                else if (playing && ! spans.empty() && spans.back().to == std::numeric_limits<juce::int64>::max())
                    spans.back().to = at;
            }

            const auto problems = checkStreamInvariants (getOutput(), spans);
            EXPECT_TRUE (problems.empty()) << problems.size() << " problems in the stream, first: "
                                           << (problems.empty() ? "" : problems.front());
        }

        void scheduleStop (juce::int64 at)     { PluginHost::scheduleStop (at); record (at, false); }
        void scheduleStart (juce::int64 at)    { PluginHost::scheduleStart (at); record (at, true); }

    private:
        void record (juce::int64 at, bool playing)
        {
            transport.push_back ({ at, playing });
            std::stable_sort (transport.begin(), transport.end(), [] (auto& a, auto& b) { return a.first < b.first; });
        }

        std::vector<std::pair<juce::int64, bool>> transport;
    };

    /** The speed menu in musical terms, independent of the clocks' own table: the note value
        (of a whole note) and how it is divided, for speed indices 0..11. */
    enum class Division { straight, triplet, dotted };

    struct MusicalSpeed
    {
        double noteOfWhole;
        Division division;
    };

    inline constexpr MusicalSpeed musicalSpeeds[] = {
        { 1.0 / 32, Division::straight }, { 1.0 / 16, Division::straight }, { 1.0 / 8, Division::straight }, { 1.0 / 4, Division::straight },
        { 1.0 / 32, Division::triplet },  { 1.0 / 16, Division::triplet },  { 1.0 / 8, Division::triplet },  { 1.0 / 4, Division::triplet },
        { 1.0 / 32, Division::dotted },   { 1.0 / 16, Division::dotted },   { 1.0 / 8, Division::dotted },   { 1.0 / 4, Division::dotted },
    };

    /** The sequencer plays dotted steps at 0.67 of the straight rate, so a dotted step lasts
        1/0.67 (about 1.4925) note values rather than the written 1.5; its group still restarts
        every three quarters. */
    constexpr double dottedRate = 0.67;

    /** Step start times of the clocks on a grid that starts at ppq 0: each group of steps begins
        on the master clock's quarters, which end 0.0005 quarter after the host's beat. */
    inline std::vector<double> idealStepTimesInQuarters (int speed, double swingOffset, double quarters)
    {
        const auto& musical = musicalSpeeds[speed];
        const double noteQuarters = musical.noteOfWhole * 4.0;

        // As written: a triplet is 2/3 of its note value, a dotted note 3/2.
        const double writtenStepQ = noteQuarters * (musical.division == Division::triplet ? 2.0 / 3.0
                                                    : (musical.division == Division::dotted ? 1.5 : 1.0));
        const double stepQ = musical.division == Division::dotted ? noteQuarters / dottedRate : writtenStepQ;

        // A group is the fewest whole quarters that hold a whole number of written steps.
        int groupQ = 1;
        while (std::abs (groupQ / writtenStepQ - std::round (groupQ / writtenStepQ)) > 1.0e-9)
            ++groupQ;
        const int groupSteps = (int) std::round (groupQ / writtenStepQ);

        const double lag = 0.0005;

        std::vector<double> times;
        for (int g = 0; g * groupQ < quarters; ++g)
        {
            const double start = g * groupQ + (g > 0 ? lag : 0.0);
            const double nextStart = (g + 1) * groupQ + lag;
            double t = start;
            for (int k = 0; k < groupSteps && t < nextStart - 1.0e-9 && t < quarters; ++k)
            {
                times.push_back (t);
                t += stepQ * ((k % 2) == 0 ? 1.0 + swingOffset : 1.0 - swingOffset);
            }
        }
        return times;
    }

    /** Sets a parameter by ID from a value in its own range; fails the test for an unknown ID. */
    inline void setRaw (PluginHost& host, const juce::String& id, float raw)
    {
        ASSERT_TRUE (host.setParameterRaw (id, raw)) << id;
    }

    inline juce::String stepID (int step1Based, int kind)
    {
        return ParameterTable::stepParameterID (step1Based, kind);
    }

    /** Gives step k (0-based) the velocity k + 1, so the stream tells which step played. */
    inline void markStepsByVelocity (PluginHost& host)
    {
        for (int k = 0; k < 16; ++k)
            host.setParameterRaw (stepID (k + 1, StepKind::velo), (float) (k + 1) / 127.0f);
    }

    inline std::vector<int> stepsPlayed (const std::vector<TimedMidi>& events)
    {
        std::vector<int> steps;
        for (auto& n : noteOns (events))
            steps.push_back (n.velocity - 1);
        return steps;
    }
}
