#pragma once

#include <juce_core/juce_core.h>

/** A string that one thread may write while another reads it: hosts save the state on threads
    of their own while the window sets the same text. Every access takes a copy under a lock. */
class KvSharedString
{
public:
    KvSharedString() = default;

    KvSharedString& operator= (const juce::String& newValue)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        value = newValue;
        return *this;
    }

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return value;
    }

    operator juce::String() const   { return get(); }

    void clear()                    { *this = juce::String(); }
    bool isEmpty() const            { return get().isEmpty(); }

    friend bool operator== (const KvSharedString& a, const juce::String& b)  { return a.get() == b; }
    friend bool operator!= (const KvSharedString& a, const juce::String& b)  { return a.get() != b; }
    friend std::ostream& operator<< (std::ostream& s, const KvSharedString& a) { return s << a.get(); }

private:
    mutable juce::SpinLock lock;
    juce::String value;

    JUCE_DECLARE_NON_COPYABLE (KvSharedString)
};
