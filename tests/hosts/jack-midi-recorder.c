/* A JACK MIDI recorder that tells what the transport was doing when each event arrived.

   Usage: kvz-jack-midi-recorder CLIENT_NAME (registers the MIDI input port "input").
   Prints one line per process cycle and one per MIDI event, all times in frames:

     cycle FRAME_TIME NFRAMES ROLLING TRANSPORT_FRAME BPM
     event OFFSET BYTE0 BYTE1 BYTE2        (hex bytes, of the cycle above)
     xrun                                 (the server reported an xrun)
     lost N                               (N cycles not recorded: the buffer was full)

   The process callback only copies into a lock-free ring buffer; the main thread prints and
   flushes after every batch. Ends on SIGTERM or SIGINT, or when the server goes away. */

#define _POSIX_C_SOURCE 200809L

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <jack/transport.h>

#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

enum { maxEventsPerCycle = 32, ringBytes = 1 << 20 };

typedef struct
{
    uint32_t offset;
    uint8_t bytes[3];
    uint8_t size;
} Event;

typedef struct
{
    jack_nframes_t frameTime;
    jack_nframes_t numFrames;
    jack_nframes_t transportFrame;
    double bpm;
    uint32_t numEvents;
    uint8_t rolling;
    Event events[maxEventsPerCycle];
} Cycle;

static jack_client_t* client;
static jack_port_t* inputPort;
static jack_ringbuffer_t* ring;
static atomic_uint lostCycles;
static atomic_uint xruns;
static atomic_int serverGone;
static volatile sig_atomic_t quit;

static int process (jack_nframes_t numFrames, void* unused)
{
    (void) unused;
    Cycle cycle;
    jack_position_t pos;
    const jack_transport_state_t state = jack_transport_query (client, &pos);
    void* buffer = jack_port_get_buffer (inputPort, numFrames);
    const uint32_t count = jack_midi_get_event_count (buffer);

    cycle.frameTime = jack_last_frame_time (client);
    cycle.numFrames = numFrames;
    cycle.transportFrame = pos.frame;
    cycle.bpm = (pos.valid & JackPositionBBT) ? pos.beats_per_minute : 0.0;
    cycle.rolling = state == JackTransportRolling;
    cycle.numEvents = 0;

    for (uint32_t i = 0; i < count && cycle.numEvents < maxEventsPerCycle; ++i)
    {
        jack_midi_event_t e;

        if (jack_midi_event_get (&e, buffer, i) != 0 || e.size == 0)
            continue;

        Event* out = &cycle.events[cycle.numEvents++];
        memset (out, 0, sizeof *out);
        out->offset = e.time;
        out->size = (uint8_t) (e.size < 3 ? e.size : 3);
        memcpy (out->bytes, e.buffer, out->size);
    }

    if (jack_ringbuffer_write_space (ring) < sizeof cycle)
        atomic_fetch_add (&lostCycles, 1u);
    else
        jack_ringbuffer_write (ring, (const char*) &cycle, sizeof cycle);

    return 0;
}

static int onXrun (void* unused)
{
    (void) unused;
    atomic_fetch_add (&xruns, 1u);
    return 0;
}

static void onShutdown (void* unused)
{
    (void) unused;
    atomic_store (&serverGone, 1);
}

static void onSignal (int sig)
{
    (void) sig;
    quit = 1;
}

static void printCycle (const Cycle* c)
{
    printf ("cycle %u %u %d %u %.6f\n", c->frameTime, c->numFrames, c->rolling, c->transportFrame, c->bpm);

    for (uint32_t i = 0; i < c->numEvents; ++i)
    {
        const Event* e = &c->events[i];
        printf ("event %u %02x %02x %02x\n", e->offset, e->bytes[0], e->bytes[1], e->bytes[2]);
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: %s CLIENT_NAME\n", argv[0]);
        return 2;
    }

    jack_status_t status;
    client = jack_client_open (argv[1], JackNoStartServer, &status);

    if (client == NULL)
    {
        fprintf (stderr, "cannot connect to the JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    ring = jack_ringbuffer_create (ringBytes);
    inputPort = jack_port_register (client, "input", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);

    if (ring == NULL || inputPort == NULL)
    {
        fprintf (stderr, "cannot set up the recorder\n");
        jack_client_close (client);
        return 1;
    }

    jack_ringbuffer_mlock (ring);
    struct sigaction onEnd;
    memset (&onEnd, 0, sizeof onEnd);
    onEnd.sa_handler = onSignal;
    sigaction (SIGTERM, &onEnd, NULL);
    sigaction (SIGINT, &onEnd, NULL);
    jack_set_process_callback (client, process, NULL);
    jack_set_xrun_callback (client, onXrun, NULL);
    jack_on_shutdown (client, onShutdown, NULL);

    if (jack_activate (client) != 0)
    {
        fprintf (stderr, "cannot activate the recorder\n");
        jack_client_close (client);
        return 1;
    }

    unsigned xrunsPrinted = 0, lostPrinted = 0;

    for (;;)
    {
        const int stopping = quit || atomic_load (&serverGone);
        Cycle cycle;

        while (jack_ringbuffer_read_space (ring) >= sizeof cycle)
        {
            jack_ringbuffer_read (ring, (char*) &cycle, sizeof cycle);
            printCycle (&cycle);
        }

        for (const unsigned seen = atomic_load (&xruns); xrunsPrinted < seen; ++xrunsPrinted)
            printf ("xrun\n");

        const unsigned lost = atomic_load (&lostCycles);

        if (lost != lostPrinted)
        {
            printf ("lost %u\n", lost - lostPrinted);
            lostPrinted = lost;
        }

        fflush (stdout);

        if (stopping)
            break;

        const struct timespec pause = { 0, 10 * 1000 * 1000 };
        nanosleep (&pause, NULL);
    }

    if (! atomic_load (&serverGone))
        jack_client_close (client);

    jack_ringbuffer_free (ring);
    return 0;
}
