#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The tab bar of the window body: flat V2-style trapezoid tabs with a dark drop shadow;
    the open tab takes its tab colour, the others are dark grey; bold tab names. */
class KvZENTRA_CLAF_TabPanel : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_TabPanel() = default;
    ~KvZENTRA_CLAF_TabPanel() override;

    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;
    void createTabButtonShape (juce::TabBarButton&, juce::Path&, bool isMouseOver, bool isMouseDown) override;
    void fillTabButtonShape (juce::TabBarButton&, juce::Graphics&, const juce::Path&,
                             bool isMouseOver, bool isMouseDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_TabPanel)
};
