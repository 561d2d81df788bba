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
#include "sdkwd/audio/reverb.h"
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

// Builds the synthesizer on the first call (later calls do nothing); alClose drops it.
void alInit(ALGlobals* globals, ALSynConfig* config);
void alClose(ALGlobals* globals);
void alSynNew(ALSynth* drvr, ALSynConfig* config);
void alSynDelete(ALSynth* drvr);
// Puts a client at the head of the list, due now (takes the interrupt lock).
void alSynAddPlayer(ALSynth* drvr, ALPlayer* client);
// 1 when a physical voice was attached (a free one, or one stolen from a voice of equal or
// lower priority), else 0.
s32 alSynAllocVoice(ALSynth* drvr, ALVoice* voice, ALVoiceConfig* vc);
void alSynFreeVoice(ALSynth* drvr, ALVoice* voice);
// Voice changes: each posts one update at paramSamples plus the voice's offset, and does
// nothing without a physical voice or a free update record.
void alSynStartVoice(ALSynth* drvr, ALVoice* voice, ALWaveTable* table);
void alSynStartVoiceParams(ALSynth* drvr, ALVoice* voice, ALWaveTable* table, f32 pitch, s16 vol, u8 pan,
                           u8 fxmix, ALMicroTime t);
void alSynStopVoice(ALSynth* drvr, ALVoice* voice);
void alSynSetVol(ALSynth* drvr, ALVoice* voice, s16 vol, ALMicroTime t);
void alSynSetPan(ALSynth* drvr, ALVoice* voice, u8 pan);
void alSynSetPitch(ALSynth* drvr, ALVoice* voice, f32 ratio);
void alSynSetFXMix(ALSynth* drvr, ALVoice* voice, u8 fxmix);
void alSynSetPriority(ALSynth* drvr, ALVoice* voice, s16 priority);
// Builds the reverb unit of auxiliary bus `bus` and adds it to the main bus's sources.
ALFx* alSynAllocFX(ALSynth* drvr, s16 bus, ALSynConfig* c, ALHeap* hp);
// Fills `outLen` stereo pairs at `outBuf` (a console address or a pointer to console memory)
// after calling every client due within them; `cmdLen` gets 0 (no commands are built).
Acmd* alAudioFrame(Acmd* cmdList, s32* cmdLen, s16* outBuf, s32 outLen);
// Microseconds to samples at the output rate, rounded, then down to a multiple of 16; the
// unaligned form is used for client times.
s32 _timeToSamples(ALSynth* drvr, s32 micros);
s32 _timeToSamplesNoRound(ALSynth* drvr, s32 micros);

// Takes the first free update record (null when none) and clears its `next`.
ALParam* __allocParam(void);
// Puts an update record back at the head of the free list.
void __freeParam(ALParam* param);
// A physical voice whose release was delayed goes to the lame list (free again next frame).
void _freePVoice(ALSynth* drvr, PVoice* pvoice);
