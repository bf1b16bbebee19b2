// The plug-in's window in a host: the built VST3 loaded through JUCE's hosting classes, its
// editor shown on an X display (tests/hosts/with-xvfb.sh, which also makes the atoms a window
// manager would), resized with the mouse by its corner, its knobs dragged and wheeled, hidden in
// the middle of a drag, and opened and closed many times with two instances.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include "../hosts/XWakeEvent.h"
#include "PlayingPlayHead.h"
#include <atomic>
#include <map>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int defaultWidth = 1126, defaultHeight = 432;
    constexpr int minWidth = 500, minHeight = 192;
    constexpr double designRatio = 1252.0 / 480.0;
    constexpr int windowX = 40, windowY = 30;
    // Generous: only a machine that never gets there waits this long.
    constexpr int patienceMs = 30000;
    // JUCE's menus take no release within 250 ms of opening, as against a press that opened them.
    constexpr int menuDeafMs = 300;

    /** JUCE 7 reads its X connection only when the connection has data: events that Xlib took
        in while the plug-in's timers waited for a reply (where the pointer is) wait in Xlib's
        queue until the next event comes, on a busy machine a wheel notch or the last moves of a
        drag for good. While the host waits for what its input did, every window is sent an event
        no program uses now and then, as a desktop's own traffic would do. */
    void wakeEveryWindow()
    {
        struct Connection
        {
            Connection() : display (XOpenDisplay (nullptr)) {}
            ~Connection() { if (display != nullptr) XCloseDisplay (display); }
            Display* display;
        };
        static Connection connection;
        auto* d = connection.display;
        if (d == nullptr)
            return;

        const Atom wake = XInternAtom (d, "KVZ_HOST_WAKE", False);
        std::function<void (::Window)> visit = [&] (::Window w)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (XQueryTree (d, w, &root, &parent, &children, &n) == 0)
                return;
            const std::vector<::Window> kids (children, children + n);
            if (children != nullptr)
                XFree (children);

            for (auto k : kids)
            {
                kvz::test::sendWakeEvent (d, k, wake);
                visit (k);
            }
        };
        visit (DefaultRootWindow (d));
        XFlush (d);
    }

    /** Runs the host's message loop for a while. */
    void pumpFor (int ms)
    {
        for (int done = 0; done < ms; done += 100)
        {
            wakeEveryWindow();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmin (100, ms - done));
        }
    }

    /** Runs the host's message loop until the condition holds or patience runs out. */
    bool pumpUntil (const std::function<bool()>& condition, int maxMs = patienceMs)
    {
        for (int waited = 0; waited < maxMs; waited += 10)
        {
            if (condition())
                return true;
            if (waited % 100 == 0)
                wakeEveryWindow();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return condition();
    }

    struct XDisplay
    {
        XDisplay() : display (XOpenDisplay (nullptr)) {}
        ~XDisplay() { if (display != nullptr) XCloseDisplay (display); }

        void moveTo (juce::Point<int> p)
        {
            XTestFakeMotionEvent (display, DefaultScreen (display), p.x, p.y, CurrentTime);
            XFlush (display);
            pumpFor (20);
        }

        void button (bool down, unsigned int which = 1)
        {
            XTestFakeButtonEvent (display, which, down ? True : False, CurrentTime);
            XFlush (display);
            pumpFor (40);
        }

        /** One notch of the mouse wheel, as X reports it: a press and release of button 4 (up)
            or 5 (down). */
        void wheelNotch (bool up)
        {
            button (true, up ? 4 : 5);
            button (false, up ? 4 : 5);
        }

        /** Presses at from, moves to to in steps and releases once the window shows what the
            moves did (done): a user's drag. JUCE reads the pointer's real button state along
            with some moves, so on a busy machine a release the server already has ends the
            drag at whatever move JUCE has come to. False when done never came. */
        bool drag (juce::Point<int> from, juce::Point<int> to, const std::function<bool()>& done)
        {
            moveTo (from);
            button (true);
            constexpr int steps = 12;
            for (int i = 1; i <= steps; ++i)
                moveTo (from + (to - from) * i / steps);
            const bool reached = pumpUntil (done);
            button (false);
            return reached;
        }

        juce::Image grab (juce::Point<int> topLeft, int width, int height)   { return grab ({ topLeft.x, topLeft.y, width, height }); }

        /** The number of pixels that differ between two pictures of one area. */
        static int numDifferentPixels (const juce::Image& a, const juce::Image& b)
        {
            int n = 0;
            for (int py = 0; py < juce::jmin (a.getHeight(), b.getHeight()); ++py)
                for (int px = 0; px < juce::jmin (a.getWidth(), b.getWidth()); ++px)
                    n += a.getPixelAt (px, py) != b.getPixelAt (px, py) ? 1 : 0;
            return n;
        }

        /** The screen's pixels in an area, as an image. */
        juce::Image grab (juce::Rectangle<int> area)
        {
            juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
            XImage* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                   (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
            if (x == nullptr)
                return {};

            for (int y = 0; y < area.getHeight(); ++y)
                for (int px = 0; px < area.getWidth(); ++px)
                    image.setPixelAt (px, y, juce::Colour ((juce::uint32) (0xff000000u | ((unsigned) XGetPixel (x, px, y) & 0xffffffu))));

            XDestroyImage (x);
            return image;
        }

        Display* display;
    };

    juce::File outputFolder()
    {
        auto dir = juce::File (KVZ_TEST_OUTPUT_DIR);
        dir.createDirectory();
        return dir;
    }

    void savePng (const juce::Image& image, const juce::String& name)
    {
        auto file = outputFolder().getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    juce::File settingsFile()
    {
        const auto config = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        return juce::File (config).getChildFile ("KV-Plugins").getChildFile ("KV-ZENTRA_free.settings");
    }

    /** Everything the plug-in writes to stderr meanwhile; assertions show up there when the
        plug-in is built to log them. */
    class StderrCapture
    {
    public:
        StderrCapture() : file (juce::File::createTempFile ("stderr"))
        {
            std::fflush (stderr);
            saved = dup (2);
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2 (fd, 2);
            ::close (fd);
        }

        juce::String finish()
        {
            std::fflush (stderr);
            dup2 (saved, 2);
            ::close (saved);
            const auto text = file.loadFileAsString();
            file.deleteFile();
            std::fputs (text.toRawUTF8(), stderr);
            return text;
        }

    private:
        juce::File file;
        int saved = -1;
    };

    class Vst3Window : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE (x.display, nullptr) << "no X display: run under Xvfb";
            manager.addDefaultFormats();
            for (auto* f : manager.getFormats())
                if (f->getName() == "VST3")
                    format = f;
            ASSERT_NE (format, nullptr);

            juce::OwnedArray<juce::PluginDescription> types;
            format->findAllTypesForFile (types, KVZ_VST3_PATH);
            ASSERT_EQ (types.size(), 1);
            description = *types[0];
        }

        std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            juce::String error;
            auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        /** The instance's window, shown on the desktop as a host shows it. */
        std::unique_ptr<juce::AudioProcessorEditor> showEditor (juce::AudioPluginInstance& instance, juce::Point<int> at)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
            EXPECT_NE (editor, nullptr);
            if (editor != nullptr)
            {
                editor->setTopLeftPosition (at);
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
            return editor;
        }

        static void closeEditor (juce::AudioPluginInstance& instance, std::unique_ptr<juce::AudioProcessorEditor>& editor)
        {
            if (editor != nullptr)
                instance.editorBeingDeleted (editor.get());
            editor.reset();
        }

        /** True once the plug-in has drawn its window: its title bar colour where it belongs. */
        bool showsTitleBar (juce::AudioProcessorEditor& editor)
        {
            const auto shot = x.grab (editor.getScreenBounds());
            return shot.isValid() && shot.getPixelAt (5, 20).getARGB() == 0xff5c5c5cu;
        }

        /** True once the default-size window shows its "Midi" tab: the base note box, dark,
            where the other tab has its light panel. */
        bool showsMidiTab (juce::AudioProcessorEditor& editor)
        {
            const auto shot = x.grab (editor.getScreenBounds());
            return shot.isValid() && shot.getPixelAt (200, 357).getARGB() == 0xff303030u;
        }

        /** True while the default-size window draws its Undo button lit: the button takes clicks
            only then (the window lights it on a timer of its own). Its text is light when lit,
            near the background when not. */
        bool showsUndoLit (juce::AudioProcessorEditor& editor)
        {
            const auto shot = x.grab (editor.getScreenBounds().getTopLeft() + juce::Point<int> (742, 14), 20, 12);
            for (int py = 0; py < shot.getHeight(); ++py)
                for (int px = 0; px < shot.getWidth(); ++px)
                    if (shot.getPixelAt (px, py).getBrightness() > 0.6f)
                        return true;
            return false;
        }

        /** Clicks the "Midi" tab, second on the tab bar along the bottom of the body, and waits
            until the window shows it. */
        bool openMidiTab (juce::AudioProcessorEditor& editor)
        {
            x.moveTo (editor.getScreenPosition() + juce::Point<int> (95, 411));
            x.button (true);
            x.button (false);
            return pumpUntil ([&] { return showsMidiTab (editor); });
        }

        XDisplay x;
        juce::AudioPluginFormatManager manager;
        juce::AudioPluginFormat* format = nullptr;
        juce::PluginDescription description;
    };

    /** Windows open at the default size, whatever an earlier test stored. */
    bool storeDefaultWindowSize()
    {
        auto settings = juce::parseXML (settingsFile());
        if (settings == nullptr)
            return true;

        settings->setAttribute ("window_width", defaultWidth);
        settings->setAttribute ("window_height", defaultHeight);
        return settings->writeTo (settingsFile());
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    /** What the host hears of one parameter's change gestures: '+' for a begin, '-' for an end. */
    struct GestureRecorder : private juce::AudioProcessorParameter::Listener
    {
        explicit GestureRecorder (juce::AudioProcessorParameter& p) : parameter (p)   { parameter.addListener (this); }
        ~GestureRecorder() override                                                   { parameter.removeListener (this); }

        juce::String gestures;

    private:
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override   { gestures << (starting ? "+" : "-"); }

        juce::AudioProcessorParameter& parameter;
    };

    void expectDesignRatioAndLimits (juce::Rectangle<int> size)
    {
        EXPECT_GE (size.getWidth(), minWidth);
        EXPECT_GE (size.getHeight(), minHeight);
        EXPECT_TRUE (std::abs (size.getWidth() - juce::roundToInt (size.getHeight() * designRatio)) <= 1
                     || std::abs (size.getHeight() - juce::roundToInt (size.getWidth() / designRatio)) <= 1)
            << size.getWidth() << "x" << size.getHeight();
    }
}

TEST_F (Vst3Window, OpensShowsTheWindowResizesByItsCornerAndCloses)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto editor = showEditor (*instance, { windowX, windowY });
    ASSERT_NE (editor, nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == defaultWidth && editor->getHeight() == defaultHeight; }))
        << editor->getWidth() << "x" << editor->getHeight();
    ASSERT_TRUE (pumpUntil ([&] { return showsTitleBar (*editor); })) << "the plug-in never drew its window";

    juce::Image shot;
    pumpUntil ([&]
    {
        shot = x.grab (editor->getScreenBounds());
        return shot.getPixelAt (600, 40).getARGB() == 0xff1f1f1fu && shot.getPixelAt (2, 200).getARGB() == 0xff232323u;
    });
    savePng (shot, "window-vst3-1126x432.png");
    EXPECT_EQ (shot.getPixelAt (600, 40).getARGB(), 0xff1f1f1fu) << "body below the title bar";
    EXPECT_EQ (shot.getPixelAt (2, 200).getARGB(), 0xff232323u) << "mode panel";

    ASSERT_FALSE (showsMidiTab (*editor));
    ASSERT_TRUE (openMidiTab (*editor)) << "the Midi tab did not open";
    savePng (x.grab (editor->getScreenBounds()), "window-vst3-1126x432-midi-tab.png");

    // The corner: a square of 20 pixels 2 pixels in from the bottom-right edges.
    auto corner = [&] { return editor->getScreenBounds().getBottomRight() - juce::Point<int> (12, 12); };

    // The drag's last move decides the size, not its first steps.
    ASSERT_TRUE (x.drag (corner(), corner() + juce::Point<int> (300, 115),
                         [&] { return std::abs (editor->getWidth() - (defaultWidth + 300)) <= 5; }))
        << "the corner did not take the window to the drag's end: " << editor->getWidth() << "x" << editor->getHeight();
    // The height follows the width in a resize of its own.
    pumpUntil ([&] { return std::abs (editor->getHeight() - juce::roundToInt (editor->getWidth() / designRatio)) <= 1; });
    expectDesignRatioAndLimits (editor->getLocalBounds());
    EXPECT_NEAR (editor->getWidth(), defaultWidth + 300, 5) << "not where the drag ended";

    // The smallest height, and the width that keeps the ratio (192 x 1252 / 480 = 500.8).
    ASSERT_TRUE (x.drag (corner(), { 0, 0 }, [&] { return editor->getHeight() == minHeight; }))
        << editor->getWidth() << "x" << editor->getHeight();
    EXPECT_EQ (editor->getWidth(), 501);

    // The new size reaches the settings file within a second or so.
    ASSERT_TRUE (pumpUntil ([&] { return settingsFile().loadFileAsString().contains ("window_width=\"501\""); }));

    closeEditor (*instance, editor);
    pumpFor (100);
    instance.reset();
}

// Real X wheel notches and drags over the knobs of the default-size window: a whole-number
// control moves one value per notch either way and stops at its ends.
TEST_F (Vst3Window, WheelNotchesStepWholeValuesAndKnobsStopAtTheirEnds)
{
    ASSERT_TRUE (storeDefaultWindowSize());

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto editor = showEditor (*instance, { windowX, windowY });
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == defaultWidth && showsTitleBar (*editor); }));

    auto parameterNamed = [&] (const juce::String& name) { return findParameter (*instance, name); };

    struct Control { const char* name; int highest; juce::Point<int> centre; };
    auto rawOf = [&] (const Control& c) { return parameterNamed (c.name)->getValue() * (float) c.highest; };

    // Waits for the value, or for a while when it must stay.
    auto reaches = [&] (const Control& c, int expected)
    {
        const auto matches = [&] { return std::abs (rawOf (c) - (float) expected) < 1.0e-3f; };
        if (! pumpUntil (matches))
            return false;
        pumpFor (100);
        return matches();
    };

    const Control transpose { "Transpose", 24, { 269, 341 } };
    const Control direction { "SEQ1 Direction", 6, { 110, 92 } };
    const Control channel { "Midi OutCh", 15, { 110, 330 } };
    for (auto* c : { &transpose, &direction, &channel })
        ASSERT_NE (parameterNamed (c->name), nullptr) << c->name;

    ASSERT_TRUE (reaches (transpose, 12));
    x.moveTo (editor->getScreenPosition() + transpose.centre);
    for (int expected : { 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 24, 24 })
    {
        x.wheelNotch (true);
        ASSERT_TRUE (reaches (transpose, expected)) << "notch up to " << expected << ", at " << rawOf (transpose);
    }
    x.wheelNotch (false);
    EXPECT_TRUE (reaches (transpose, 23)) << rawOf (transpose);

    ASSERT_TRUE (reaches (direction, 0));
    x.moveTo (editor->getScreenPosition() + direction.centre);
    for (auto [up, expected] : { std::pair { true, 1 }, { false, 0 }, { false, 0 }, { true, 1 }, { true, 2 } })
        EXPECT_TRUE (reaches (direction, (x.wheelNotch (up), expected))) << (up ? "up to " : "down to ") << expected;

    // The "Midi" tab, then a drag from channel 1 far up past the top of its knob: channel 16.
    ASSERT_TRUE (openMidiTab (*editor)) << "the Midi tab did not open";
    ASSERT_TRUE (reaches (channel, 0));
    const auto knob = editor->getScreenPosition() + channel.centre;
    x.drag (knob, knob - juce::Point<int> (0, 300), [&] { return std::abs (rawOf (channel) - 15.0f) < 1.0e-3f; });
    EXPECT_TRUE (reaches (channel, 15)) << "dragged past the top: " << rawOf (channel);
    x.moveTo (knob);
    x.wheelNotch (true);
    EXPECT_TRUE (reaches (channel, 15)) << rawOf (channel);
    x.wheelNotch (false);
    EXPECT_TRUE (reaches (channel, 14)) << rawOf (channel);

    closeEditor (*instance, editor);
    pumpFor (100);
    instance.reset();
}

// A project reopened with the window opened right after it: the restore is nothing to undo.
// One Undo once took every parameter back to its default, and the host saved the project so.
TEST_F (Vst3Window, AReopenedProjectHasNothingToUndo)
{
    ASSERT_TRUE (storeDefaultWindowSize());

    // The project: values away from their defaults, handed over in the blocks that follow.
    juce::MemoryBlock project;
    const std::pair<const char*, float> projectValues[] = { { "SEQ1 Velo01", 0.25f }, { "SEQ1 Pitch03", 0.6f }, { "Swing Amount", 0.4f } };
    {
        auto first = createInstance();
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (sampleRate, blockSize);
        for (auto& [name, value] : projectValues)
        {
            auto* p = findParameter (*first, name);
            ASSERT_NE (p, nullptr) << name;
            p->setValueNotifyingHost (value);
        }
        juce::AudioBuffer<float> buffer (juce::jmax (2, first->getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
            first->processBlock (buffer, midi);
        first->getStateInformation (project);
        first->releaseResources();
    }

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->setStateInformation (project.getData(), (int) project.getSize());
    auto editor = showEditor (*instance, { windowX, windowY });
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == defaultWidth && showsTitleBar (*editor); }));

    auto values = [&]
    {
        std::vector<float> v;
        for (auto* p : instance->getParameters())
            v.push_back (p->getValue());
        return v;
    };

    const auto restored = values();
    for (auto& [name, value] : projectValues)
        ASSERT_NEAR (findParameter (*instance, name)->getValue(), value, 1.0e-5f) << name;

    // Longer than the parameter tree and the window's Undo button take to catch up.
    pumpFor (1500);
    const auto undoButton = editor->getScreenPosition() + juce::Point<int> (752, 20);
    auto clickUndo = [&]
    {
        x.moveTo (undoButton);
        x.button (true);
        x.button (false);
        pumpFor (300);
    };

    clickUndo();
    EXPECT_EQ (values(), restored) << "Undo took back the reopened project";

    // The click does reach Undo: an edit after the reopen is taken back, and only it.
    const juce::Point<int> transposeKnob { 269, 341 };
    auto* transpose = findParameter (*instance, "Transpose");
    ASSERT_NE (transpose, nullptr);
    x.moveTo (editor->getScreenPosition() + transposeKnob);
    x.wheelNotch (true);
    ASSERT_TRUE (pumpUntil ([&] { return transpose->getValue() > 0.5f + 1.0e-3f; })) << "the wheel did not move the knob";
    ASSERT_TRUE (pumpUntil ([&] { return showsUndoLit (*editor); })) << "Undo never lit after the edit";
    clickUndo();
    EXPECT_TRUE (pumpUntil ([&] { return values() == restored; })) << "Undo did not take back the edit";

    closeEditor (*instance, editor);
    pumpFor (100);
    instance.reset();
}

// A host may hide the plug-in's window in the middle of a drag: unmap its own window (the editor
// lives on, unseen) or take its window from the plug-in's view (IPlugView::removed). The release
// then happens where the plug-in has no window. The host still hears the gesture end, and the
// next drag in the window shown again is a gesture of its own.
TEST_F (Vst3Window, ADragCutOffByHidingTheWindowEndsTheHostsGesture)
{
    ASSERT_TRUE (storeDefaultWindowSize());
    const juce::Point<int> transposeKnob { 269, 341 };

    for (const bool viewRemoved : { false, true })
    {
        SCOPED_TRACE (viewRemoved ? "view removed from the host's window" : "host's window unmapped");

        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        auto* transpose = findParameter (*instance, "Transpose");
        ASSERT_NE (transpose, nullptr);
        GestureRecorder host (*transpose);

        auto editor = showEditor (*instance, { windowX, windowY });
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == defaultWidth && showsTitleBar (*editor); }));

        // Stays at the expected gestures for a while, not only passes through them.
        auto hostHears = [&] (const char* expected)
        {
            const auto matches = [&] { return host.gestures == expected; };
            if (! pumpUntil (matches))
                return false;
            pumpFor (300);
            return matches();
        };

        const auto knob = editor->getScreenPosition() + transposeKnob;
        const auto before = transpose->getValue();
        x.moveTo (knob);
        x.button (true);
        for (int i = 1; i <= 6; ++i)
            x.moveTo (knob - juce::Point<int> (0, 8 * i));
        ASSERT_TRUE (hostHears ("+")) << host.gestures;
        EXPECT_GT (transpose->getValue(), before);

        const auto hostWindow = (::Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
        if (viewRemoved)
        {
            closeEditor (*instance, editor);
        }
        else
        {
            XUnmapWindow (x.display, hostWindow);
            XSync (x.display, False);
            XWindowAttributes attributes {};
            ASSERT_TRUE (XGetWindowAttributes (x.display, hostWindow, &attributes) != 0 && attributes.map_state == IsUnmapped)
                << "the host's window is still mapped: state " << attributes.map_state;
        }
        x.button (false);
        EXPECT_TRUE (hostHears ("+-")) << host.gestures;

        if (viewRemoved)
        {
            editor = showEditor (*instance, { windowX, windowY });
            ASSERT_NE (editor, nullptr);
        }
        else
        {
            XMapWindow (x.display, hostWindow);
            XFlush (x.display);
        }
        ASSERT_TRUE (pumpUntil ([&] { return showsTitleBar (*editor); }));

        const auto afterFirstDrag = transpose->getValue();
        x.drag (knob, knob + juce::Point<int> (0, 40), [&] { return transpose->getValue() < afterFirstDrag; });
        EXPECT_TRUE (hostHears ("+-+-")) << host.gestures;
        EXPECT_LT (transpose->getValue(), afterFirstDrag) << "the second drag moved nothing";

        closeEditor (*instance, editor);
        pumpFor (100);
    }
}

TEST_F (Vst3Window, OpensAtTheStoredDoubleSize)
{
    // Every instance reads the shared settings file when it is created.
    auto settings = juce::parseXML (settingsFile());
    ASSERT_NE (settings, nullptr);
    settings->setAttribute ("window_width", 2 * defaultWidth);
    settings->setAttribute ("window_height", 2 * defaultHeight);
    ASSERT_TRUE (settings->writeTo (settingsFile()));

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto editor = showEditor (*instance, { 0, 0 });
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 2 * defaultWidth && showsTitleBar (*editor); }));
    EXPECT_TRUE (pumpUntil ([&] { return x.grab (editor->getScreenBounds()).getPixelAt (1200, 80).getARGB() == 0xff1f1f1fu; })) << "body below the title bar";
    savePng (x.grab (editor->getScreenBounds()), "window-vst3-2252x864.png");

    closeEditor (*instance, editor);
    instance.reset();

    settings->setAttribute ("window_width", defaultWidth);
    settings->setAttribute ("window_height", defaultHeight);
    settings->writeTo (settingsFile());
}

TEST_F (Vst3Window, TwoInstancesOpenAndCloseTheirWindowsTwentyTimes)
{
    auto a = createInstance();
    auto b = createInstance();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    StderrCapture captured;

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        auto editorA = showEditor (*a, { 0, 0 });
        auto editorB = showEditor (*b, { 100, 450 });
        ASSERT_TRUE (editorA != nullptr && editorB != nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return showsTitleBar (*editorA) && showsTitleBar (*editorB); })) << "cycle " << cycle;

        // Either may close first; the one left open keeps the window's look.
        if (cycle % 2 == 0)
            closeEditor (*a, editorA);
        else
            closeEditor (*b, editorB);

        pumpFor (50);
        auto& open = editorA != nullptr ? editorA : editorB;
        open->repaint();
        EXPECT_TRUE (pumpUntil ([&] { return showsTitleBar (*open); })) << "cycle " << cycle;

        closeEditor (*a, editorA);
        closeEditor (*b, editorB);
        pumpFor (20);
    }

    a.reset();
    b.reset();
    pumpFor (100);

    const auto text = captured.finish();
    EXPECT_FALSE (text.contains ("juce_LookAndFeel.cpp")) << "a look was deleted while still in use";
    EXPECT_FALSE (text.contains ("JUCE Assertion failure")) << text;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}

//==============================================================================
namespace
{
    /** What the host hears of every parameter: per index '+' a gesture begins, '=' a value,
        '-' the gesture ends, and the last value heard. */
    struct HostHearing : private juce::AudioProcessorParameter::Listener
    {
        explicit HostHearing (juce::AudioPluginInstance& i) : instance (i)
        {
            for (auto* p : instance.getParameters())
                p->addListener (this);
        }

        ~HostHearing() override
        {
            for (auto* p : instance.getParameters())
                p->removeListener (this);
        }

        std::vector<float> values() const
        {
            std::vector<float> v;
            for (auto* p : instance.getParameters())
                v.push_back (p->getValue());
            return v;
        }

        void clear()   { events.clear(); heard.clear(); }

        std::map<int, juce::String> events;
        std::map<int, float> heard;
        /** A host's audio thread: what reaches the host there is the plug-in's output of values
            in a block (JUCE's VST3 client echoes the host's own automation so), not the window's. */
        std::atomic<juce::Thread::ThreadID> audioThread { nullptr };

    private:
        bool onAudioThread() const noexcept   { return juce::Thread::getCurrentThreadId() == audioThread.load(); }

        void parameterValueChanged (int index, float value) override
        {
            if (! onAudioThread())
            {
                events[index] << "=";
                heard[index] = value;
            }
        }

        void parameterGestureChanged (int index, bool starting) override
        {
            if (! onAudioThread())
                events[index] << (starting ? "+" : "-");
        }

        juce::AudioPluginInstance& instance;
    };

    /** A preset document as the plug-in writes one, with these values over the defaults. */
    juce::String presetDocument (const juce::String& name, float value)
    {
        juce::XmlElement e ("KVZENTRAFREE");
        e.setAttribute ("pluginVersion", "1.5");
        e.setAttribute ("presetName", name);
        for (int step = 1; step <= 16; ++step)
        {
            e.setAttribute ("zentra_row1_step" + juce::String (step) + "note", value + 0.01 * step);
            e.setAttribute ("zentra_row1_step" + juce::String (step) + "velo", value);
            e.setAttribute ("zentra_row1_step" + juce::String (step) + "gate", 0.5);
            e.setAttribute ("zentra_row1_step" + juce::String (step) + "prob", 1.0);
            e.setAttribute ("zentra_row1_step" + juce::String (step) + "oct", 0.5);
        }
        e.setAttribute ("zentra_row1_tp", value);
        return e.toString();
    }
}

// The window's actions, clicked as a user clicks them: each value an action changes reaches the
// host (JUCE's VST3 hosting, which hands the plug-in's beginEdit, performEdit and endEdit to the
// hosted parameter's listeners) inside a gesture of its own, and nothing else does; an undo too.
TEST_F (Vst3Window, EveryWindowActionTellsTheHostEachChangedValueInAGesture)
{
    ASSERT_TRUE (storeDefaultWindowSize());

    // Two presets in the default folder.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    ASSERT_TRUE (dataHome.startsWith ("/tmp")) << "run sandboxed";
    const auto folder = juce::File (dataHome).getChildFile ("KV-Plugins/KV-ZENTRA_free/Presets");
    ASSERT_TRUE (folder.createDirectory());
    const auto p1 = folder.getChildFile ("Gesture P1.kvpreset"), p2 = folder.getChildFile ("Gesture P2.kvpreset");
    ASSERT_TRUE (p1.replaceWithText (presetDocument ("Gesture P1", 0.1f)));
    ASSERT_TRUE (p2.replaceWithText (presetDocument ("Gesture P2", 0.6f)));

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto editor = showEditor (*instance, { windowX, windowY });
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == defaultWidth && showsTitleBar (*editor); }));
    pumpFor (1500);

    auto hearing = std::make_unique<HostHearing> (*instance);
    auto& host = *hearing;
    auto click = [&] (juce::Point<int> inWindow)
    {
        x.moveTo (editor->getScreenPosition() + inWindow);
        x.button (true);
        x.button (false);
    };

    // Where the controls are in the default-size window.
    const juce::Point<int> rowNoteRandom { 34, 233 }, rowVeloRandom { 81, 233 }, rowVeloClear { 81, 252 }, step3Random { 407, 273 },
                           rotateLeft { 123, 57 }, setMin { 87, 57 }, presetMenu { 560, 19 }, firstPreset { 560, 50 },
                           nextPreset { 698, 19 }, previousPreset { 672, 19 }, pluginMenu { 400, 19 },
                           initialiseItem { 420, 123 }, undo { 752, 20 };

    struct Action { const char* what; std::vector<juce::Point<int>> clicks; int atLeastChanged; };
    const Action actions[] = {
        { "randomise the note row",     { rowNoteRandom }, 15 },
        { "randomise the velocity row", { rowVeloRandom }, 15 },
        { "randomise step 3",           { step3Random }, 4 },
        { "clear the velocity row",     { rowVeloClear }, 15 },
        { "rotate left",                { rotateLeft }, 15 },
        { "all notes to the lowest",    { setMin }, 15 },
        { "load a preset from the menu", { presetMenu, firstPreset }, 17 },
        { "next preset",                { nextPreset }, 17 },
        { "previous preset",            { previousPreset }, 17 },
        { "initialise",                 { pluginMenu, initialiseItem }, 17 },
        { "undo the initialise",        { undo }, 17 },
    };

    for (const auto& a : actions)
    {
        SCOPED_TRACE (a.what);
        const auto before = host.values();
        host.clear();
        if (std::string (a.what).rfind ("undo", 0) == 0)
            ASSERT_TRUE (pumpUntil ([&] { return showsUndoLit (*editor); })) << "Undo never lit";
        for (size_t i = 0; i < a.clicks.size(); ++i)
        {
            // A click before the last opens a menu (inside the window): drawn where the next goes.
            const bool opensMenu = i + 1 < a.clicks.size();
            auto whereNext = [&] { return x.grab (editor->getScreenPosition() + a.clicks[juce::jmin (i + 1, a.clicks.size() - 1)] - juce::Point<int> (30, 5), 60, 10); };
            const auto beforeMenu = whereNext();
            click (a.clicks[i]);
            if (opensMenu)
                ASSERT_TRUE (pumpUntil ([&] { return XDisplay::numDifferentPixels (whereNext(), beforeMenu) > 0; }))
                    << "no menu came up where the next click goes";
            if (opensMenu)
                pumpFor (menuDeafMs);
        }
        ASSERT_TRUE (pumpUntil ([&] { return ! host.events.empty(); })) << "the host heard nothing";
        // Until at least as many values as the action changes have changed, each gesture ended.
        pumpUntil ([&]
        {
            const auto now = host.values();
            int n = 0;
            for (size_t i = 0; i < now.size(); ++i)
                n += now[i] != before[i] ? 1 : 0;
            for (auto& [index, heard] : host.events)
                if (! heard.endsWithChar ('-'))
                    return false;
            return n >= a.atLeastChanged;
        });
        const auto after = host.values();

        int changed = 0;
        for (size_t i = 0; i < after.size(); ++i)
        {
            const auto name = instance->getParameters()[(int) i]->getName (100).toStdString();
            const auto heard = host.events.count ((int) i) != 0 ? host.events[(int) i] : juce::String();

            if (after[i] == before[i])
            {
                EXPECT_TRUE (heard.isEmpty()) << name << " did not change but the host heard " << heard;
                continue;
            }

            ++changed;
            EXPECT_EQ (heard, "+=-") << name;
            EXPECT_NEAR (host.heard[(int) i], after[i], 1.0e-6f) << name;
        }
        EXPECT_GE (changed, a.atLeastChanged);
    }

    hearing.reset();
    closeEditor (*instance, editor);
    pumpFor (100);
    instance.reset();
}

//==============================================================================
namespace
{
    /** The host playing an instance on a thread of its own at about the pace of real time, its
        transport rolling; before each block the host's own part (automation, notes) has its
        turn. Counts the blocks it has played and the pitches the plug-in has played. */
    class HostPlaying
    {
    public:
        using Part = std::function<void (juce::int64 block, juce::MidiBuffer&)>;

        HostPlaying (juce::AudioPluginInstance& i, HostHearing& hearing, Part part)
            : instance (i), beforeBlock (std::move (part))
        {
            instance.setPlayHead (&playHead);
            instance.prepareToPlay (sampleRate, blockSize);
            thread = std::thread ([this, &hearing]
            {
                hearing.audioThread = juce::Thread::getCurrentThreadId();
                juce::AudioBuffer<float> buffer (juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
                juce::MidiBuffer midi;
                const auto blockTime = std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));

                for (juce::int64 block = 0; ! stopping; ++block)
                {
                    buffer.clear();
                    midi.clear();
                    beforeBlock (block, midi);
                    instance.processBlock (buffer, midi);
                    for (const auto m : midi)
                        if (m.getMessage().isNoteOn())
                            pitchesPlayed[(size_t) (m.getMessage().getNoteNumber() / 64)].fetch_or (1ull << (m.getMessage().getNoteNumber() % 64));
                    playHead.time += blockSize;
                    blocksPlayed = block + 1;
                    std::this_thread::sleep_for (blockTime);
                }
            });
        }

        ~HostPlaying()
        {
            stopping = true;
            thread.join();
            instance.releaseResources();
            instance.setPlayHead (nullptr);
        }

        /** Runs the message loop until the host has played n more blocks. */
        bool playsOn (juce::int64 n)
        {
            const auto target = blocksPlayed.load() + n;
            return pumpUntil ([&] { return blocksPlayed.load() >= target; });
        }

        int numPitchesPlayed() const
        {
            int n = 0;
            for (auto& bits : pitchesPlayed)
                for (auto b = bits.load(); b != 0; b &= b - 1)
                    ++n;
            return n;
        }

    private:
        juce::AudioPluginInstance& instance;
        kvz::formattest::PlayingPlayHead playHead { sampleRate };
        const Part beforeBlock;
        std::atomic<bool> stopping { false };
        std::atomic<juce::int64> blocksPlayed { 0 };
        std::array<std::atomic<juce::uint64>, 2> pitchesPlayed {};
        std::thread thread;
    };

    constexpr int transposeRange = 24;      // Transpose's raw values 0..24, 12 in the middle
    constexpr int centreNote = 60;          // the MIDI transposer's centre note on a fresh install
}

// The host plays and moves Transpose meanwhile, by its automation or by notes reaching the MIDI
// transposer, while the user turns a knob of the real window twice with a pause between. Undo,
// clicked in the window, takes back the second turn and then the first; the host hears each undo
// as one gesture on the knob's parameter and nothing of Transpose.
TEST_F (Vst3Window, UndoTakesBackTheUsersEditsWhileTheHostMovesTranspose)
{
    ASSERT_TRUE (storeDefaultWindowSize());

    for (const bool byNotes : { false, true })
    {
        SCOPED_TRACE (byNotes ? "notes for the MIDI transposer" : "the host automates Transpose");

        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        auto* transpose = findParameter (*instance, "Transpose");
        auto* direction = findParameter (*instance, "SEQ1 Direction");
        auto* transposer = findParameter (*instance, "Midi Transp On/Off");
        ASSERT_TRUE (transpose != nullptr && direction != nullptr && transposer != nullptr);
        const int transposeIndex = transpose->getParameterIndex(), directionIndex = direction->getParameterIndex();

        auto editor = showEditor (*instance, { windowX, windowY });
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == defaultWidth && showsTitleBar (*editor); }));
        HostHearing host (*instance);

        if (byNotes)
            transposer->setValue (1.0f);

        // Transpose 14, 16 and 18 in turn, a change every 8 blocks (about 43 ms).
        HostPlaying playing (*instance, host, [&] (juce::int64 block, juce::MidiBuffer& midi)
        {
            if (block % 8 != 0)
                return;
            const int above = 2 + 2 * (int) ((block / 8) % 3);
            if (byNotes)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, centreNote + above, (juce::uint8) 90), 10);
                midi.addEvent (juce::MidiMessage::noteOff (1, centreNote + above), 200);
            }
            else
            {
                transpose->setValue ((float) (transposeRange / 2 + above) / (float) transposeRange);
            }
        });

        // The pitches played show the host's changes arriving.
        ASSERT_TRUE (pumpUntil ([&] { return playing.numPitchesPlayed() >= 3; })) << "pitches played: " << playing.numPitchesPlayed();

        auto directionIs = [&] (int raw) { return std::abs (direction->getValue() * 6.0f - (float) raw) < 1.0e-3f; };
        const auto knob = editor->getScreenPosition() + juce::Point<int> (110, 92);

        for (int raw : { 1, 2 })
        {
            x.moveTo (knob);
            x.wheelNotch (true);
            ASSERT_TRUE (pumpUntil ([&] { return directionIs (raw); })) << "the wheel did not turn the knob to " << raw;
            // A real pause, the host playing on.
            pumpFor (300);
            ASSERT_TRUE (playing.playsOn (16));
        }

        const auto undoButton = editor->getScreenPosition() + juce::Point<int> (752, 20);
        for (int raw : { 1, 0 })
        {
            host.clear();
            ASSERT_TRUE (pumpUntil ([&] { return showsUndoLit (*editor); })) << "Undo not lit for the turn to " << raw + 1;
            x.moveTo (undoButton);
            x.button (true);
            x.button (false);

            EXPECT_TRUE (pumpUntil ([&] { return directionIs (raw); })) << "Undo did not take back the turn to " << raw + 1 << ": " << direction->getValue() * 6.0f;
            ASSERT_TRUE (playing.playsOn (16));
            pumpUntil ([&] { return host.events[directionIndex].endsWithChar ('-'); });
            EXPECT_EQ (host.events[directionIndex], "+=-");
            EXPECT_EQ (host.events.count (transposeIndex), 0u) << host.events[transposeIndex];
            EXPECT_EQ (host.events.size(), 1u);
        }

        closeEditor (*instance, editor);
        pumpFor (100);
    }
}

// A drag of the set-all value box in the real window, ten moves with velocity as its target:
// each velocity reaches the host as one gesture from the first move to the release, with the
// values between, as a drag of one knob does; nothing else reaches it.
TEST_F (Vst3Window, ASetAllDragIsOneGesturePerParameterItWrites)
{
    ASSERT_TRUE (storeDefaultWindowSize());

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    std::vector<int> velocities;
    for (int step = 1; step <= 16; ++step)
    {
        auto* p = findParameter (*instance, "SEQ1 Velo" + juce::String (step).paddedLeft ('0', 2));
        ASSERT_NE (p, nullptr) << step;
        velocities.push_back (p->getParameterIndex());
    }

    auto editor = showEditor (*instance, { windowX, windowY });
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == defaultWidth && showsTitleBar (*editor); }));
    pumpFor (500);

    // The set-all panel at the foot of the row settings: its target buttons, velocity second,
    // and the value box beside them.
    const juce::Point<int> velocityTarget { 64, 277 }, valueBox { 169, 277 };
    x.moveTo (editor->getScreenPosition() + velocityTarget);
    x.button (true);
    x.button (false);
    pumpFor (300);

    HostHearing host (*instance);
    const auto before = host.values();
    const auto from = editor->getScreenPosition() + valueBox;
    x.moveTo (from);
    x.button (true);
    for (int move = 1; move <= 10; ++move)
        x.moveTo (from - juce::Point<int> (0, 6 * move));
    ASSERT_TRUE (pumpUntil ([&] { return host.values()[(size_t) velocities.back()] != before[(size_t) velocities.back()]; }))
        << "the drag moved nothing";
    // The release ends the drag at whatever move the window has come to: a few moves first.
    auto valuesBetween = [&] (int i) { return host.events[i].length() - host.events[i].removeCharacters ("=").length(); };
    EXPECT_TRUE (pumpUntil ([&]
    {
        for (int i : velocities)
            if (valuesBetween (i) < 2)
                return false;
        return true;
    })) << "values heard during the drag: " << host.events[velocities[0]];
    x.button (false);

    auto allEnded = [&]
    {
        for (int i : velocities)
            if (! host.events[i].endsWithChar ('-'))
                return false;
        return true;
    };
    EXPECT_TRUE (pumpUntil (allEnded)) << "not every gesture ended: " << host.events[velocities[0]];
    pumpFor (300);

    for (size_t i = 0; i < before.size(); ++i)
    {
        const int index = (int) i;
        const auto name = instance->getParameters()[index]->getName (100).toStdString();
        const auto heard = host.events.count (index) != 0 ? host.events[index] : juce::String();

        if (std::find (velocities.begin(), velocities.end(), index) == velocities.end())
        {
            EXPECT_TRUE (heard.isEmpty()) << name << " heard " << heard;
            continue;
        }

        // One begin, the values, one end.
        EXPECT_TRUE (heard.startsWithChar ('+') && heard.endsWithChar ('-')) << name << ": " << heard;
        EXPECT_EQ (heard.length() - heard.removeCharacters ("+").length(), 1) << name << ": " << heard;
        EXPECT_EQ (heard.length() - heard.removeCharacters ("-").length(), 1) << name << ": " << heard;
        EXPECT_GE (heard.length() - heard.removeCharacters ("=").length(), 2) << name << ": " << heard;
    }

    closeEditor (*instance, editor);
    pumpFor (100);
}
