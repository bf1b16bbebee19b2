#pragma once

#include "KvPluginStateHandler.h"

/** What tells which preset the values showing belong to: the preset name, the current preset's
    path (where "Save" writes) and the arrows' memory of the preset loaded before
    "Initialize All Param Values". Message thread only. */
struct KvPresetIdentity
{
    juce::String name, path, pathBeforeInit;

    static KvPresetIdentity of (const KvPluginStateHandler& holder);
    void applyTo (KvPluginStateHandler& holder) const;

    bool operator== (const KvPresetIdentity& other) const noexcept;
    bool operator!= (const KvPresetIdentity& other) const noexcept   { return ! operator== (other); }
};

/** The change of preset identity that a preset load, an initialisation or a "Save as..." made,
    as part of its undo step beside the values the user changed, which know nothing of the name
    and the path. Made after the change, so
    performing it only confirms what is already there. */
class KvPresetIdentityChange : public juce::UndoableAction
{
public:
    KvPresetIdentityChange (KvPluginStateHandler& holder, KvPresetIdentity before, KvPresetIdentity after);

    bool perform() override;
    bool undo() override;

private:
    KvPluginStateHandler& holder;
    const KvPresetIdentity before, after;

    JUCE_DECLARE_NON_COPYABLE (KvPresetIdentityChange)
};
