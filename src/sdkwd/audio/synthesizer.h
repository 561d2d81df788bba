#pragma once
// The synthesizer's records: the driver, its physical and virtual voices, its clients and the
// pool of update records the voices' envelope mixers execute.
#include "sdk/audio/bus.h"
#include "sdk/audio/filter.h"
#include "sdk/audio/heap.h"
#include "sdk/audio/link.h"
#include "sdk/audio/load.h"
#include "sdk/audio/resample.h"
#include "sdkwd/audio/env.h"
#include "types.h"

struct ALPlayer {
    ALPlayer* next;
    void* clientData;
    ALMicroTime (*handler)(void* player); // returns µs until it wants to run again
    ALMicroTime callTime;
    s32 samplesLeft; // sample time of its next call
};

struct ALVoice {
    ALLink node;
    PVoice* pvoice; // null while it has none
    ALWaveTable* table;
    void* clientPrivate;
    s16 state;
    s16 priority;
    s16 fxBus;
    s16 unityPitch;
};

struct ALVoiceConfig {
    s16 priority;
    s16 fxBus;
    u8 unityPitch;
};

struct PVoice {
    ALLink node;
    ALVoice* vvoice;
    ALFilter* channelKnob; // its envelope mixer, which receives every update
    ALLoadFilter decoder;
    ALResampler resampler;
    ALEnvMixer envmixer;
    s32 offset; // sample delay added to its updates: 512 while taken over from a stolen owner
};

struct ALSynth {
    ALPlayer* head;
    ALLink pFreeList;
    ALLink pAllocList;
    ALLink pLameList;
    s32 paramSamples;
    s32 curSamples;
    ALDMANew dma;
    ALHeap* heap;
    ALParam* paramList;
    ALMainBus* mainBus;
    ALAuxBus* auxBus;
    ALFilter* outputFilter;
    s32 numPVoices;
    s32 maxAuxBusses;
    s32 outputRate;
    s32 maxOutSamples;
};

struct ALSynConfig {
    s32 maxVVoices;
    s32 maxPVoices;
    s32 maxUpdates;
    s32 maxFXbusses;
    ALDMANew dmaproc;
    ALHeap* heap;
    s32 outputRate;
    u8 fxType;
    s32* params;
};

struct ALGlobals {
    ALSynth drvr;
};

// The library's globals, set by alInit.
extern ALGlobals* alGlobals;

// Takes the first free update record (null when none) and clears its `next`.
ALParam* __allocParam(void);
// Puts an update record back at the head of the free list.
void __freeParam(ALParam* param);
// A physical voice whose release was delayed goes to the lame list (free again next frame).
void _freePVoice(ALSynth* drvr, PVoice* pvoice);
