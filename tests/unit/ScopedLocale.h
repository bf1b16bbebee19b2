#pragma once

#include <clocale>
#include <string>

namespace kvz::test
{
    /** The process in a locale, as a host may set one (JUCE sets the user's while it handles an
        X11 key event); the one before is restored after. */
    class ScopedLocale
    {
    public:
        explicit ScopedLocale (const char* name) : before (std::setlocale (LC_ALL, nullptr))
        {
            isSet = std::setlocale (LC_ALL, name) != nullptr;
        }

        ~ScopedLocale()    { std::setlocale (LC_ALL, before.c_str()); }

        ScopedLocale (const ScopedLocale&) = delete;
        ScopedLocale& operator= (const ScopedLocale&) = delete;

        bool isSet = false;

    private:
        std::string before;
    };
}
