#include "KvLostReleaseGuard.h"

namespace
{
    constexpr int pollIntervalMs = 100;
    // A drag whose mouse moves is alive: the display is asked only after this long without an event.
    constexpr juce::uint32 quietMs = 200;
    // The display's word that the button is up must hold this often in a row, so that a release
    // still on its way to the window is not overtaken.
    constexpr int releasedPollsNeeded = 2;
}

KvLostReleaseGuard::KvLostReleaseGuard (juce::Component& w) : window (w)
{
    window.addMouseListener (this, true);
    // A drag cut off under an earlier window may still be open.
    startTimer (pollIntervalMs);
}

KvLostReleaseGuard::~KvLostReleaseGuard()
{
    window.removeMouseListener (this);

    // No release will come for a drag in a window that goes: closed here, the next press in a
    // new window is a press again, not more of this drag.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumDraggingMouseSources(); --i >= 0;)
        if (auto* source = desktop.getDraggingMouseSource (i);
            source != nullptr && source->isMouse() && isWatched (source->getComponentUnderMouse()))
            deliverRelease (*source);
}

void KvLostReleaseGuard::mouseDown (const juce::MouseEvent&)
{
    lastMouseEventMs = juce::Time::getMillisecondCounter();
    releasedPolls = 0;
    startTimer (pollIntervalMs);
}

void KvLostReleaseGuard::mouseDrag (const juce::MouseEvent&)
{
    lastMouseEventMs = juce::Time::getMillisecondCounter();
    releasedPolls = 0;
}

bool KvLostReleaseGuard::isWatched (const juce::Component* dragged) const
{
    // A drag whose control has gone belongs to no window: any guard may end it.
    return dragged == nullptr || dragged == &window || window.isParentOf (dragged);
}

void KvLostReleaseGuard::timerCallback()
{
    auto& desktop = juce::Desktop::getInstance();

    if (desktop.getNumDraggingMouseSources() == 0)
    {
        releasedPolls = 0;
        stopTimer();
        return;
    }

    for (int i = 0; i < desktop.getNumDraggingMouseSources(); ++i)
    {
        auto* source = desktop.getDraggingMouseSource (i);

        if (source == nullptr || ! source->isMouse() || ! isWatched (source->getComponentUnderMouse()))
            continue;

        if (juce::Time::getMillisecondCounter() - lastMouseEventMs < quietMs
            || juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
        {
            releasedPolls = 0;
            return;
        }

        if (++releasedPolls >= releasedPollsNeeded)
            deliverRelease (*source);

        return;
    }
}

void KvLostReleaseGuard::deliverRelease (const juce::MouseInputSource& source)
{
    releasedPolls = 0;

    // A window off the desktop waits until it is back on it.
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return;

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    peer->handleMouseEvent (source.getType(), peer->globalToLocal (juce::MouseInputSource::offscreenMousePos),
                            juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis(),
                            {}, source.getIndex());
}
