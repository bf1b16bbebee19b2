/*
 * Copies a preset's name, path and pre-initialisation path out of and back into the state handler,
 * and wraps a before/after pair as an undoable action.
 */
#include "KvPresetIdentity.h"

KvPresetIdentity KvPresetIdentity::of (const KvPluginStateHandler& holder)
{
    return { holder.getPresetName(), holder.curPresetPath.get(), holder.presetPathBeforeInit };
}

void KvPresetIdentity::applyTo (KvPluginStateHandler& holder) const
{
    // Through setPresetName, so the thread-safe name copy changes too, not only presetNameValue.
    holder.setPresetName (name);
    holder.curPresetPath = path;
    holder.presetPathBeforeInit = pathBeforeInit;
}

bool KvPresetIdentity::operator== (const KvPresetIdentity& other) const noexcept
{
    return name == other.name && path == other.path && pathBeforeInit == other.pathBeforeInit;
}

//==============================================================================
KvPresetIdentityChange::KvPresetIdentityChange (KvPluginStateHandler& h, KvPresetIdentity b, KvPresetIdentity a)
    : holder (h), before (std::move (b)), after (std::move (a))
{
}

bool KvPresetIdentityChange::perform()
{
    // On the first perform this writes what is already there; after an undo it is the redo.
    after.applyTo (holder);
    return true;
}

bool KvPresetIdentityChange::undo()
{
    before.applyTo (holder);
    return true;
}
