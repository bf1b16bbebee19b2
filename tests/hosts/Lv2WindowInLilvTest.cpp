// The built LV2 plug-in with its window open in the lilv test host. While a window is open, JUCE's
// LV2 wrapper runs the plug-in's messages on the host's window thread (whenever the host calls
// the window's idle function). A host that builds and destroys instances on a loading thread
// while its window thread waits for that thread keeps the message thread from answering, so every
// load and unload waits out the plug-in's bound on that wait. Measured here against the same
// loads with no window open (printed); the plug-in says once on standard error that it gave up.
// Needs a display: run through with-xvfb.sh.

#include "LilvPluginHost.h"
#include "support/UnqueuedClock.h"
#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kvz::lv2host;

namespace
{
    constexpr int cyclesEach = 4;
    // Each load and each unload waited a whole second for the message thread before: a load and
    // unload cost at least 2 s more with the window open than without.
    constexpr double extraCostBoundMs = 1500.0;

    LilvPluginHost::Settings hostSettings()
    {
        LilvPluginHost::Settings s;
        s.sampleRate = 48000.0;
        s.maxBlockSize = 1024;
        return s;
    }

    /** Sends standard error to a file while it lives. */
    class StderrToFile
    {
    public:
        StderrToFile()
        {
            // In the test's own temporary folder (TMPDIR where the sandbox sets one).
            const auto pattern = (std::filesystem::temp_directory_path() / "kvz-lv2-window-stderr-XXXXXX").string();
            std::vector<char> name (pattern.begin(), pattern.end());
            name.push_back (0);
            const int fd = ::mkstemp (name.data());
            if (fd < 0)
                return;

            path = name.data();
            std::fflush (stderr);
            saved = ::dup (STDERR_FILENO);
            ::dup2 (fd, STDERR_FILENO);
            ::close (fd);
        }

        ~StderrToFile()
        {
            restore();
            if (! path.empty())
                ::unlink (path.c_str());
        }

        /** Ends the redirection and returns what was written. */
        std::string finish()
        {
            restore();
            std::ifstream in (path);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }

    private:
        void restore()
        {
            if (saved < 0)
                return;

            std::fflush (stderr);
            ::dup2 (saved, STDERR_FILENO);
            ::close (saved);
            saved = -1;
        }

        std::string path;
        int saved = -1;
    };

    /** The plug-in's window for a host's instance, in a plain X window of its own. */
    class PluginWindow
    {
    public:
        explicit PluginWindow (LilvPluginHost& host)
        {
            display = XOpenDisplay (nullptr);
            if (display == nullptr)
            {
                error = "no display";
                return;
            }

            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1126, 432, 0, 0, 0);
            XMapWindow (display, parent);
            XSync (display, False);

            const auto [uri, binary] = host.getWindowUriAndBinary();
            library = uri.empty() ? nullptr : ::dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
            auto descriptorAt = library != nullptr ? (LV2UI_DescriptorFunction) ::dlsym (library, "lv2ui_descriptor") : nullptr;
            for (std::uint32_t i = 0; descriptorAt != nullptr && descriptor == nullptr; ++i)
            {
                auto* d = descriptorAt (i);
                if (d == nullptr)
                    break;
                if (uri == d->URI)
                    descriptor = d;
            }

            if (descriptor == nullptr)
            {
                error = "no window described for the plug-in (" + uri + " in " + binary + ")";
                return;
            }

            LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, host.getHandle() };
            LV2_Feature parentWindow { LV2_UI__parent, (void*) (std::uintptr_t) parent };
            const LV2_Feature* features[] = { host.getUridMapFeature(), &instanceAccess, &parentWindow, nullptr };
            LV2UI_Widget widget = nullptr;
            const auto folder = binary.substr (0, binary.rfind ('/') + 1);

            handle = descriptor->instantiate (descriptor, KVZ_LV2_URI, folder.c_str(),
                                              [] (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {},
                                              nullptr, &widget, features);
            idle = descriptor->extension_data != nullptr
                       ? static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface))
                       : nullptr;

            if (handle == nullptr || widget == nullptr || idle == nullptr)
                error = "the window did not open";
        }

        ~PluginWindow()
        {
            if (handle != nullptr)
                descriptor->cleanup (handle);
            if (library != nullptr)
                ::dlclose (library);
            if (display != nullptr)
            {
                XDestroyWindow (display, parent);
                XCloseDisplay (display);
            }
        }

        bool isOpen() const noexcept   { return error.empty(); }
        const std::string& getError() const noexcept   { return error; }

        /** What a host's window thread does between its own work: lets the window run. */
        void runIdle (int times)
        {
            for (int i = 0; i < times; ++i)
            {
                idle->idle (handle);
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

    private:
        Display* display = nullptr;
        Window parent = 0;
        void* library = nullptr;
        const LV2UI_Descriptor* descriptor = nullptr;
        LV2UI_Handle handle = nullptr;
        const LV2UI_Idle_Interface* idle = nullptr;
        std::string error;
    };

    struct Cycle
    {
        double loadMs = 0.0, unloadMs = 0.0;
        std::string error;
    };

    /** One instance built and destroyed on a loading thread while this thread waits for it. */
    Cycle loadAndUnloadOnALoadingThread()
    {
        // Timed as on an idle machine: the loading thread's waits count, a busy CPU does not.
        using Clock = kvz::test::UnqueuedClock;
        Cycle cycle;

        std::thread loader ([&]
        {
            const auto start = Clock::nowMs();
            auto host = std::make_unique<LilvPluginHost> (KVZ_LV2_DIR, KVZ_LV2_URI, hostSettings());
            const auto loaded = Clock::nowMs();
            if (! host->isLoaded())
                cycle.error = host->getError();
            host.reset();
            cycle.loadMs = loaded - start;
            cycle.unloadMs = Clock::nowMs() - loaded;
        });

        loader.join();
        return cycle;
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    int countGivingUpReports (const std::string& text)
    {
        int n = 0;
        std::istringstream lines (text);
        for (std::string line; std::getline (lines, line);)
            n += line.find ("message thread did not answer") != std::string::npos ? 1 : 0;
        return n;
    }
}

TEST (Lv2WindowInLilv, LoadsAndUnloadsWhileTheWindowThreadWaitsForTheLoadingThread)
{
    // Not DISPLAY: the test command sets it everywhere, to a name no server answers.
    const char* onVirtualDisplay = std::getenv ("KVZ_XVFB");
    if (onVirtualDisplay == nullptr || std::string (onVirtualDisplay) != "1")
        GTEST_SKIP() << "needs a display of its own: run through tests/hosts/with-xvfb.sh";

    StderrToFile errors;
    std::vector<double> withoutWindow, withWindow;
    std::ostringstream table;

    {
        LilvPluginHost shown (KVZ_LV2_DIR, KVZ_LV2_URI, hostSettings());
        ASSERT_TRUE (shown.isLoaded()) << shown.getError();

        for (int i = 0; i < cyclesEach; ++i)
        {
            const auto c = loadAndUnloadOnALoadingThread();
            ASSERT_TRUE (c.error.empty()) << c.error;
            withoutWindow.push_back (c.loadMs + c.unloadMs);
            table << "no window:   load " << c.loadMs << " ms, unload " << c.unloadMs << " ms\n";
        }

        PluginWindow window (shown);
        ASSERT_TRUE (window.isOpen()) << window.getError();
        window.runIdle (20);

        for (int i = 0; i < cyclesEach; ++i)
        {
            const auto c = loadAndUnloadOnALoadingThread();
            ASSERT_TRUE (c.error.empty()) << c.error;
            withWindow.push_back (c.loadMs + c.unloadMs);
            table << "window open: load " << c.loadMs << " ms, unload " << c.unloadMs << " ms\n";
            window.runIdle (5);
        }
    }

    const auto said = errors.finish();
    std::cout << table.str();

    // Every load and unload with the window open gave up waiting; said once.
    EXPECT_EQ (countGivingUpReports (said), 1) << said;

    const auto extra = median (withWindow) - median (withoutWindow);
    std::cout << "median load and unload: " << median (withoutWindow) << " ms without the window, "
              << median (withWindow) << " ms with it open\n";
    EXPECT_LT (extra, extraCostBoundMs);
}
