#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Ends a drag in a window whose mouse release will never arrive.

    A host may hide the plug-in's window in the middle of a drag (unmap its own window, or take
    the window away from the plug-in's view). The button is then let go where the plug-in has
    no window: JUCE never hears the release and keeps the drag open, so the host's change
    gesture stays open, and JUCE takes the next press in the window for more of the old drag.
    The plug-in hears nothing of its host's window being unmapped, but the display knows the
    button. While a drag is open and its mouse has been quiet for a moment, this asks the
    display whether a button is still held; once none is (seen twice), it hands JUCE the release
    itself, off screen, so the control ends its drag and no button takes it for a click. A
    window that goes (its view taken away) closes the drag open in it at once.
*/
class KvLostReleaseGuard : private juce::MouseListener,
                           private juce::Timer
{
public:
    /** Watches the drags in the window and every component inside it. */
    explicit KvLostReleaseGuard (juce::Component& window);
    ~KvLostReleaseGuard() override;

private:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void timerCallback() override;

    bool isWatched (const juce::Component* dragged) const;
    void deliverRelease (const juce::MouseInputSource&);

    juce::Component& window;
    juce::uint32 lastMouseEventMs = 0;
    int releasedPolls = 0;

    JUCE_DECLARE_NON_COPYABLE (KvLostReleaseGuard)
};
