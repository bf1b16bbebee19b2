#pragma once

#include "KvzentraAudioProcessor.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
    // The message loop's own step (juce_events); the plug-in is built without modal loops,
    // so tests drive pending messages and asynchronous updates through it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kvz::guitest
{
    /** Delivers every message already posted (asynchronous updates, callAsync), then returns. */
    inline void pumpMessages (int maxMessages = 10000)
    {
        for (int i = 0; i < maxMessages; ++i)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                return;
    }

    /** Runs the message loop for a stretch of real time: timers fire as they do in a host. */
    inline void runMessageLoopFor (double ms)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
        do
        {
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        while (juce::Time::getMillisecondCounterHiRes() < end);
    }

    /** Runs the message loop until the condition holds; false if it never does within a bound
        that only a stuck program reaches. */
    inline bool runMessageLoopUntil (const std::function<bool()>& condition, double maxMs = 20000.0)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + maxMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        return true;
    }

    /** Delivers posted messages, 5 ms apart, until the condition holds; false if it never does
        within the bound. */
    inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            pumpMessages();
            juce::Thread::sleep (5);
        }
        return true;
    }

    /** A processor of our own, built as a host builds it. */
    struct ProcessorFixture
    {
        KvzentraAudioProcessor processor;

        juce::AudioProcessorValueTreeState& tree() { return *processor.valueTreeState; }

        juce::RangedAudioParameter& parameter (const juce::String& id)
        {
            auto* p = processor.valueTreeState->getParameter (id);
            jassert (p != nullptr);
            return *p;
        }

        float raw (const juce::String& id)
        {
            auto& p = parameter (id);
            return p.convertFrom0to1 (p.getValue());
        }

        /** The program's own setter: no host notification, as actions and presets write. */
        void setRawSilently (const juce::String& id, float rawValue)
        {
            const int index = processor.parameterIDs.indexOf (id);
            jassert (index >= 0);
            KvParamBase::setParameterValue (processor.valueTreeState.get(), processor.parameterIDs.begin(), index,
                                            parameter (id).convertTo0to1 (rawValue));
        }
    };

    /** Records what the host hears of one parameter: gestures and notified values. */
    struct HostNotificationRecorder : juce::AudioProcessorParameter::Listener
    {
        explicit HostNotificationRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~HostNotificationRecorder() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float newValue) override
        {
            values.push_back (newValue);
            valuesInsideGesture += gestureDepth > 0 ? 1 : 0;
        }

        void parameterGestureChanged (int, bool starting) override
        {
            gestureDepth += starting ? 1 : -1;
            gestureStarts += starting ? 1 : 0;
        }

        juce::AudioProcessorParameter& parameter;
        std::vector<float> values;
        int valuesInsideGesture = 0, gestureDepth = 0, gestureStarts = 0;
    };
}
