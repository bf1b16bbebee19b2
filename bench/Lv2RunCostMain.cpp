// Runs the built LV2 plug-in in the lilv test host for a stretch of audio (48 kHz, 256-frame
// blocks, the transport rolling, its position sent every block), for measuring the cost of
// the plug-in's run() with callgrind:
//   valgrind --tool=callgrind --toggle-collect='*LilvPluginHost::runPrepared*' kvzentra_lv2_run_cost 10
// Instructions collected divided by the seconds given is the cost per second of audio.

#include "LilvPluginHost.h"
#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 10.0;
    constexpr int blockSize = 256;

    kvz::lv2host::LilvPluginHost::Settings settings;
    settings.sampleRate = 48000.0;
    settings.maxBlockSize = blockSize;
    kvz::lv2host::LilvPluginHost host (KVZ_LV2_DIR, KVZ_LV2_URI, settings);
    if (! host.isLoaded())
    {
        std::fprintf (stderr, "%s\n", host.getError().c_str());
        return 1;
    }

    kvz::lv2host::Transport transport;
    const auto frames = (std::int64_t) (seconds * settings.sampleRate);
    long noteOns = 0;

    for (; transport.frame < frames; transport.frame += blockSize)
    {
        transport.beat = (double) transport.frame * transport.bpm / (60.0 * settings.sampleRate);
        host.prepareBlock (blockSize, transport);
        host.runPrepared (blockSize);
        for (auto& e : host.collectOutput())
            noteOns += (e.bytes[0] & 0xf0) == 0x90 ? 1 : 0;
    }

    std::printf ("%.1f s of audio, %ld note ons\n", seconds, noteOns);
    return noteOns > 0 ? 0 : 1;
}
