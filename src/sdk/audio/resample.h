#pragma once
// The resampler of a physical voice: changes the pitch of what its loader delivers with the
// console's 4-tap filter, or passes it through at unity pitch.
#include "sdk/audio/filter.h"
#include "sdk/audio/heap.h"
#include "types.h"

struct ALResampler {
    ALFilter filter;
    s16* state; // resample state (32 bytes, audio heap)
    f32 ratio;  // pitch ratio
    s32 upitch; // 1: unity pitch, no resampling
    f32 delta;  // fraction of an input sample carried between pulls
    s32 first;  // 1 until the first resample after a reset
    ALParam* ctrlList;
    ALParam* ctrlTail;
    s32 motion; // 0 stopped, 1 playing
};

void alResampleNew(ALResampler* r, ALHeap* hp);
s32 alResampleParam(void* filter, s32 paramID, void* param);
Acmd* alResamplePull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
