// Every slider of the window, handled as the window hands it mouse events: a drag past either
// end stays at that end, and one wheel notch moves a whole-number control by exactly one value
// (a continuous one by a small share of its range), up or down, stopping at the ends.

#include "EditorTestSupport.h"
#include "GuiMouseSupport.h"
#include "GuiRowTestSupport.h"
#include <gtest/gtest.h>
#include <optional>
#include <set>

using namespace kvz::guitest;
using kvz::editortest::EditorFixture;
using kvz::rowtest::findAll;

namespace
{
    constexpr float notch = kvz::rowtest::wheelNotch;

    void turnWheel (juce::Component& c, float deltaY, bool smooth = false)
    {
        kvz::rowtest::wheel (c, deltaY, smooth);
    }

    /** Presses at the slider's centre and drags sideways in 50-pixel moves to dx, noting every
        value on the way; true when the value only moved towards the drag. */
    bool dragSideways (juce::Slider& s, float dx, std::vector<double>& seen)
    {
        const auto start = s.getLocalBounds().getCentre().toFloat();
        MouseHand hand (s);
        hand.press (start);
        seen = { s.getValue() };
        const float sign = dx > 0.0f ? 1.0f : -1.0f;
        for (float moved = 50.0f; moved <= std::abs (dx); moved += 50.0f)
        {
            hand.dragTo (start + juce::Point<float> (sign * moved, 0.0f));
            seen.push_back (s.getValue());
        }
        hand.release();

        for (size_t i = 1; i < seen.size(); ++i)
            if ((seen[i] - seen[i - 1]) * sign < 0.0)
                return false;
        return true;
    }

    juce::String describe (const std::vector<double>& values)
    {
        juce::StringArray texts;
        for (auto v : values)
            texts.add (juce::String (v, 3));
        return texts.joinIntoString (" ");
    }

    /** A control of the window that holds whole values lowest..highest. */
    struct WholeControl
    {
        juce::String what;
        juce::Slider* slider;
        int lowest, highest;
        std::function<void (int)> set;      // as a preset, the host or an earlier gesture leaves it
        std::function<double()> used;       // the value the program goes on with
        juce::RangedAudioParameter* parameter;
    };

    class WindowSliders : public ::testing::Test, public EditorFixture
    {
    public:
        WindowSliders() { open(); }

        WholeControl boundTo (const juce::String& what, juce::Slider* s, const juce::String& id, int highest)
        {
            return { what, s, 0, highest,
                     [this, id] (int v) { setRawSilently (id, (float) v); },
                     [this, id] { return (double) raw (id); },
                     &parameter (id) };
        }

        std::vector<WholeControl> wholeControls()
        {
            auto& settings = *modePanel().seqSettingsPanel->settingUnits[0];
            std::vector<WholeControl> list {
                boundTo ("output channel", modePanel().midiSettingPanel->midiChannelKnob.get(), "zentra_midi_midich", 15),
                boundTo ("knob range", settings.knobRangeKnob.get(), "zentra_row1_knobrange", 4),
                boundTo ("global octave", settings.globalOctaveKnob.get(), "zentra_row1_goct", 4),
                boundTo ("transpose", settings.transposeKnob.get(), "zentra_row1_tp", 24),
                boundTo ("direction", findAll<KvZENTRA_SeqDirPanel::SnapSlider> (*editor).at (0),
                         "zentra_row1_seqdir", 5),
            };

            using Target = KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton::SnapSlider;
            auto* target = findAll<Target> (*editor).at (0);
            list.push_back ({ "set-all target", target, 0, 3,
                              [target] (int v) { target->setValue (Target::snapTarget (v), juce::sendNotificationSync); },
                              [this] { return (double) processor.setAllTarget; }, nullptr });

            // The step columns in step order; place() checks that each follows its own step.
            const auto octaves = findAll<KvZENTRA_GuiElement_MultiButton::SnapSlider> (*editor);
            for (int k = 1; k <= (int) octaves.size(); ++k)
                list.push_back (boundTo ("step " + juce::String (k) + " octave", octaves[(size_t) k - 1],
                                         "zentra_row1_step" + juce::String (k) + "oct", 4));
            return list;
        }

        /** Every other slider the window shows: continuous values. */
        std::vector<juce::Slider*> continuousSliders()
        {
            std::set<juce::Slider*> whole;
            for (auto& c : wholeControls())
                whole.insert (c.slider);

            std::vector<juce::Slider*> found;
            for (auto* s : allSliders())
                if (whole.count (s) == 0)
                    found.push_back (s);
            return found;
        }

        /** The sliders the window shows on either tab. */
        std::vector<juce::Slider*> allSliders()
        {
            std::vector<juce::Slider*> all;
            auto& tabs = *modePanel().tabs;
            for (int tab = 0; tab < tabs.getNumTabs(); ++tab)
            {
                tabs.setCurrentTabIndex (tab);
                for (auto* s : findAll<juce::Slider> (*editor))
                    if (std::find (all.begin(), all.end(), s) == all.end())
                        all.push_back (s);
            }
            return all;
        }

        /** Puts the control at v and checks that its slider shows v. */
        static bool place (const WholeControl& c, int v)
        {
            c.set (v);
            return (int) c.slider->getValue() == v && c.used() == (double) v;
        }
    };
}

TEST_F (WindowSliders, FindsEverySliderOfTheWindow)
{
    const auto all = allSliders();
    const auto whole = wholeControls();
    EXPECT_EQ (whole.size(), 22u);
    for (auto& c : whole)
        EXPECT_NE (std::find (all.begin(), all.end(), c.slider), all.end()) << c.what << " lies in the window";

    EXPECT_EQ (continuousSliders().size(), 16u + 48u + 1u + 1u) << "step notes, value boxes, swing, set-all value";
}

TEST_F (WindowSliders, WholeNumberControlsStopAtBothEndsWhenDraggedPast)
{
    for (auto& c : wholeControls())
    {
        for (int from : { c.lowest, (c.lowest + c.highest) / 2, c.highest - 1, c.highest })
        {
            SCOPED_TRACE (c.what + " from " + juce::String (from));
            std::vector<double> seen;

            ASSERT_TRUE (place (c, from));
            EXPECT_TRUE (dragSideways (*c.slider, 1500.0f, seen)) << "went back on the way up: " << describe (seen);
            EXPECT_EQ (c.used(), (double) c.highest) << describe (seen);

            ASSERT_TRUE (place (c, from));
            EXPECT_TRUE (dragSideways (*c.slider, -1500.0f, seen)) << "went back on the way down: " << describe (seen);
            EXPECT_EQ (c.used(), (double) c.lowest) << describe (seen);
        }
    }
}

TEST_F (WindowSliders, OneWheelNotchIsOneWholeValueUpOrDownFromEveryPosition)
{
    for (auto& c : wholeControls())
    {
        for (int from = c.lowest; from <= c.highest; ++from)
        {
            SCOPED_TRACE (c.what + " from " + juce::String (from));
            for (auto direction : { 1, -1 })
            {
                ASSERT_TRUE (place (c, from));
                std::optional<HostNotificationRecorder> host;
                if (c.parameter != nullptr)
                    host.emplace (*c.parameter);

                turnWheel (*c.slider, (float) direction * notch);

                const auto expected = juce::jlimit (c.lowest, c.highest, from + direction);
                EXPECT_EQ (c.used(), (double) expected) << (direction > 0 ? "notch up" : "notch down");
                if (host.has_value())
                {
                    EXPECT_EQ (host->values.size(), expected == from ? 0u : 1u);
                    EXPECT_EQ (host->valuesInsideGesture, (int) host->values.size()) << "the host hears it as a gesture";
                    EXPECT_EQ (host->gestureDepth, 0);
                }
            }
        }
    }
}

// Automation may leave a control between whole values or, for the direction, at 6 (the engine's
// "step 1 only"), shown as the last button: the wheel counts from the whole value it shows.
TEST_F (WindowSliders, WheelCountsFromTheWholeValueAHostValueShows)
{
    auto dir = wholeControls()[4];
    ASSERT_EQ (dir.what, "direction");
    setRawSilently ("zentra_row1_seqdir", 6.0f);
    turnWheel (*dir.slider, notch);
    EXPECT_EQ (raw ("zentra_row1_seqdir"), 6.0f) << "already at the last button";
    turnWheel (*dir.slider, -notch);
    EXPECT_EQ (raw ("zentra_row1_seqdir"), 4.0f);

    auto tp = wholeControls()[3];
    ASSERT_EQ (tp.what, "transpose");
    for (auto direction : { 1, -1 })
    {
        setRawSilently ("zentra_row1_tp", 7.5f);   // plays as 7
        turnWheel (*tp.slider, (float) direction * notch);
        EXPECT_EQ (raw ("zentra_row1_tp"), 7.0f + (float) direction);
    }
}

// A touchpad that scrolls smoothly sends many small deltas: they add up, one value per notch's
// worth, and turning back drops the part of a notch gathered the other way.
TEST_F (WindowSliders, SmoothScrollingMovesOneValuePerNotchGathered)
{
    struct Case { const char* what; std::vector<float> deltas; int expected; };
    const float quarter = notch / 4.0f, seventh = notch / 7.0f;
    const std::vector<Case> cases {
        { "three quarters of a notch", { quarter, quarter, quarter }, 10 },
        { "one notch in quarters", { quarter, quarter, quarter, quarter }, 11 },
        { "one notch in sevenths", std::vector<float> (7, seventh), 11 },
        { "two notches in sevenths, down", std::vector<float> (14, -seventh), 8 },
        { "a half up, then one down", { quarter, quarter, -quarter, -quarter, -quarter, -quarter }, 9 },
        { "three notches in one event", { 3.0f * notch }, 13 },
    };

    auto tp = wholeControls()[3];
    ASSERT_EQ (tp.what, "transpose");
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        ASSERT_TRUE (place (tp, 10));
        for (auto d : k.deltas)
            turnWheel (*tp.slider, d, true);
        EXPECT_EQ (tp.used(), (double) k.expected);
    }

    // A step's octave selector, a linear strip, gathers the same way.
    auto octave = wholeControls().back();
    ASSERT_TRUE (place (octave, 2));
    for (int i = 0; i < 3; ++i)
        turnWheel (*octave.slider, quarter, true);
    EXPECT_EQ (octave.used(), 2.0);
    turnWheel (*octave.slider, quarter, true);
    EXPECT_EQ (octave.used(), 3.0);
}

TEST_F (WindowSliders, ContinuousSlidersTakeASmallWheelStepAndStopAtTheirEnds)
{
    for (auto* s : continuousSliders())
    {
        SCOPED_TRACE (s->getName() + " " + s->getComponentID() + " " + s->getTooltip());
        const auto lo = s->getMinimum(), hi = s->getMaximum(), span = hi - lo;

        for (auto direction : { 1.0, -1.0 })
        {
            s->setValue (lo + 0.5 * span, juce::sendNotificationSync);
            turnWheel (*s, (float) direction * notch);
            const auto moved = (s->getValue() - (lo + 0.5 * span)) * direction / span;
            EXPECT_GT (moved, 0.005) << "a notch moves it";
            EXPECT_LT (moved, 0.06) << "by a small share of its range";
        }

        s->setValue (hi - 0.01 * span, juce::sendNotificationSync);
        turnWheel (*s, notch);
        EXPECT_NEAR (s->getValue(), hi, 1e-6 * span) << "a notch up near the top stops there";
        s->setValue (lo + 0.01 * span, juce::sendNotificationSync);
        turnWheel (*s, -notch);
        EXPECT_NEAR (s->getValue(), lo, 1e-6 * span) << "a notch down near the bottom stops there";

        std::vector<double> seen;
        s->setValue (lo + 0.5 * span, juce::sendNotificationSync);
        EXPECT_TRUE (dragSideways (*s, 2500.0f, seen)) << "went back on the way up: " << describe (seen);
        EXPECT_NEAR (s->getValue(), hi, 1e-6 * span);
        EXPECT_TRUE (dragSideways (*s, -2500.0f, seen)) << "went back on the way down: " << describe (seen);
        EXPECT_NEAR (s->getValue(), lo, 1e-6 * span);
    }
}
