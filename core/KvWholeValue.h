#pragma once

#include <cmath>

/**
    The one reading of a parameter that stands for a whole number (an index, a count) or a
    switch, shared by the engine, the window's labels, menus and switches, and the text a host
    shows.

    A value between two whole numbers counts as the lower one and a switch is on above 0, as the
    engine has always played them: stored projects and presets holding such values (left there by
    a host's automation or generic slider) play as they did. A whole value normalised and read
    back in single precision may land a few units in the last place below itself (13 of 0..22
    comes back as 12.999999): that is still the whole value.
*/
struct KvWholeValue
{
    /** Far above the float error of any range here, far below a step between two values. */
    static constexpr float tolerance = 1.0e-3f;

    /** The whole number a raw (unnormalised, non-negative) value stands for. */
    static int of (float raw) noexcept
    {
        constexpr float limit = 1.0e6f;
        if (! std::isfinite (raw))
            return 0;

        return (int) std::floor (std::fmin (std::fmax (raw, -limit), limit) + tolerance);
    }

    static int of (double raw) noexcept   { return of ((float) raw); }

    /** A switch's raw value 0..1: on above 0. */
    static bool isOn (float raw) noexcept   { return raw > 0.0f; }

    /** Midi Mute has always muted from 0.5 up, in the engine and on its button: a project saved
        with it between 0 and 0.5 keeps sounding. */
    static constexpr float muteFrom = 0.5f;
    static bool isOnFromHalf (float raw) noexcept   { return raw >= muteFrom; }
};
