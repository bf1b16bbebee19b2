#pragma once

#include "PluginHost.h"
#include "KvzentraAudioProcessor.h"
#include <cstdlib>
#include <cstring>

namespace kvz::test
{
    inline KvzentraAudioProcessor& kv (kvz::host::PluginHost& host)
    {
        return dynamic_cast<KvzentraAudioProcessor&> (host.getProcessor());
    }

    /** A host block around any bytes, as they are: "VC2!", the length, the bytes, a zero byte. */
    inline juce::MemoryBlock makeRawBlock (const std::string& bytes)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) bytes.size());
        out.write (bytes.data(), bytes.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** The same around a text (a juce::String has mended what was no UTF-8). */
    inline juce::MemoryBlock makeBlock (const juce::String& text)
    {
        return makeRawBlock (text.toStdString());
    }

    /** The text a host block carries, taken by its length field. */
    inline juce::String blockText (const juce::MemoryBlock& block)
    {
        if (block.getSize() < 9)
            return {};

        juce::uint32 length = 0;
        std::memcpy (&length, static_cast<const char*> (block.getData()) + 4, 4);
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) length);
    }

    inline void setState (KvzentraAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    inline juce::MemoryBlock getState (KvzentraAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    inline float value (KvzentraAudioProcessor& p, int index)
    {
        return p.getParameters()[index]->getValue();
    }

    inline void setRaw (KvzentraAudioProcessor& p, const juce::String& id, float raw)
    {
        auto* param = p.valueTreeState->getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (raw));
    }

    inline float raw (KvzentraAudioProcessor& p, const juce::String& id)
    {
        auto* param = p.valueTreeState->getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }

    /** Sets (or, with null, unsets) an environment variable for the life of the object. */
    struct ScopedEnv
    {
        ScopedEnv (const char* name, const char* value) : variable (name)
        {
            if (auto* old = getenv (name)) { hadValue = true; previous = old; }
            if (value != nullptr) setenv (name, value, 1); else unsetenv (name);
        }

        ~ScopedEnv()
        {
            if (hadValue) setenv (variable, previous.toRawUTF8(), 1); else unsetenv (variable);
        }

        const char* variable;
        bool hadValue = false;
        juce::String previous;
    };
}
