// The whole row panel painted as the window shows it, at 1116 x 250 and at twice the pixel
// density, into tests/output/looks/row-panel*.png for a person to look at, with close-ups.

#include <gtest/gtest.h>

#include "LafTestSupport.h"
#include "RowPanelTestSupport.h"

using namespace kvz::rowtest;

namespace
{
    juce::File savePng (const juce::Image& image, const juce::String& name)
    {
        const auto file = kvz::laftest::outputFolder().getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return file;
    }
}

TEST (RowPanelGallery, PaintedAtOneAndTwoTimesTheDensity)
{
    kvz::laftest::DefaultLookScope look;
    RowPanelHarness h;
    auto& panel = *h.panel;
    panel.setSize (1116, 250);

    // A row in use: a playing step, a direction, a set-all target and value, edited steps.
    h.f.setRawSilently ("zentra_row1_seqdir", 4.0f);
    h.f.setRawSilently ("zentra_row1_step3velo", 1.0f);
    h.f.setRawSilently ("zentra_row1_step6tie", 1.0f);
    h.f.setRawSilently ("zentra_row1_step9mute", 1.0f);
    h.f.setRawSilently ("zentra_row1_step12oct", 4.0f);
    for (int k = 1; k <= 16; ++k)
        h.f.setRawSilently ("zentra_row1_step" + juce::String (k) + "note", (float) k / 16.0f);
    click (*findById (panel, "setalltarget"), 60.0f, 10.0f);
    dynamic_cast<juce::Slider*> (findById (panel, "setallknob"))->setValue (0.5, juce::sendNotificationSync);
    h.steps (4);
    h.runTimersFor (300);

    const auto one = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    const auto two = panel.createComponentSnapshot (panel.getLocalBounds(), true, 2.0f);
    EXPECT_EQ (one.getWidth(), 1116);
    EXPECT_EQ (two.getWidth(), 2232);
    EXPECT_EQ (two.getHeight(), 500);
    EXPECT_TRUE (savePng (one, "row-panel").existsAsFile());
    EXPECT_TRUE (savePng (two, "row-panel-2x").existsAsFile());

    // The left column and the first steps close up, where single pixels count.
    EXPECT_TRUE (savePng (panel.createComponentSnapshot ({ 0, 0, 220, 250 }, true, 4.0f), "row-panel-left-4x").existsAsFile());
    EXPECT_TRUE (savePng (panel.createComponentSnapshot ({ 210, 0, 250, 250 }, true, 4.0f), "row-panel-steps-4x").existsAsFile());

    // Every child drew something over the panel's background.
    for (auto* c : panel.getChildren())
    {
        const auto area = c->getBounds().getIntersection (one.getBounds());
        EXPECT_GT (kvz::laftest::countPixelsNot (one, area, 0xffd1d1d1), area.getWidth() * area.getHeight() / 20)
            << c->getName() << " " << area.toString();
    }
}
