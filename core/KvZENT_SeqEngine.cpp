#include "KvZENT_SeqEngine.h"

KvZENT_SeqEngine::KvZENT_SeqEngine (float sr, float tempo)
    : sampleRate (sr), bpm (tempo)
{
    sampleRate = 44100.0f;
    bpm = 120.0f;
    reset();
}

void KvZENT_SeqEngine::reset() {}

void KvZENT_SeqEngine::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;
}
