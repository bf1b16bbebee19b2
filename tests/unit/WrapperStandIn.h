#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <map>

namespace kvz::editortest
{
    /** What a plug-in wrapper hears from the processor and hands on to its host, per parameter
        index: '+' a gesture begins, '=' a value, '-' it ends. What the host set itself, on the
        thread named hostThread, is not handed back to it, as JUCE's wrappers do. */
    struct WrapperStandIn : juce::AudioProcessorListener
    {
        explicit WrapperStandIn (juce::AudioProcessor& p) : processor (p)   { processor.addListener (this); }
        ~WrapperStandIn() override                                          { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (fromHost())
                return;

            events[index] << "=";
            lastValues[index] = value;
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override   { if (! fromHost()) events[index] << "+"; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override     { if (! fromHost()) events[index] << "-"; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void clear()   { events.clear(); lastValues.clear(); }

        bool fromHost() const noexcept   { return juce::Thread::getCurrentThreadId() == hostThread.load(); }

        juce::AudioProcessor& processor;
        std::map<int, juce::String> events;
        std::map<int, float> lastValues;
        std::atomic<juce::Thread::ThreadID> hostThread { nullptr };
    };
}
