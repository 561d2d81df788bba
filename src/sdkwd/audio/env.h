#pragma once
// The envelope mixer of a physical voice: executes the voice's queued updates at their sample
// times, ramps the volume linearly, pans with an equal-power law and splits the signal into a
// dry (main bus) and a wet (effect bus) pair.
#include "sdk/audio/filter.h"
#include "sdk/audio/heap.h"
#include "types.h"

// eqpower[i] = 32767 × cos(i × π / 254), rounded: 32767 at 0 down to 0 at 127.
extern const s16 eqpower[128];

struct ALEnvMixer {
    ALFilter filter;
    s16* state; // envelope-mixer state (80 bytes, audio heap)
    s16 pan;    // 0-127
    s16 volume;
    s16 cvolL; // current gains
    s16 cvolR;
    s16 dryamt;
    s16 wetamt;
    u16 lratl; // left ramp step: lratm + lratl/65536 per 8 samples
    s16 lratm;
    s16 ltgt;
    u16 rratl;
    s16 rratm;
    s16 rtgt;
    s32 delta;         // samples since the last volume change
    s32 segEnd;        // ramp length in samples
    s32 first;         // 1: the ramp is recomputed before the next mix
    ALParam* ctrlList; // pending updates, in posting order
    ALParam* ctrlTail;
    ALFilter** sources;
    s32 motion; // 0 stopped, 1 playing
};

void alEnvmixerNew(ALEnvMixer* e, ALHeap* hp);
s32 alEnvmixerParam(void* filter, s32 paramID, void* param);
Acmd* alEnvmixerPull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
