#pragma once
// The compressed-sequence player: a synthesizer client that reads a compressed MIDI sequence
// through its own event queue and turns notes into voices of an instrument bank. The game
// thread controls it only by posting requests.
#include "sdk/audio/bank.h"
#include "sdk/audio/cseq.h"
#include "sdk/audio/event.h"
#include "sdk/audio/heap.h"
#include "sdkwd/audio/synthesizer.h"
#include "types.h"

enum : s32 {
    AL_STOPPED = 0,
    AL_PLAYING = 1,
    AL_STOPPING = 2,
};

struct ALChanState {
    ALInstrument* instrument;
    s16 bendRange; // cents
    u8 fxId;
    u8 pan;
    u8 priority;
    u8 vol;
    u8 fxmix;
    u8 sustain;
    f32 pitchBend; // ratio
};

struct ALVoiceState {
    ALVoiceState* next;
    ALVoice voice;
    ALSound* sound;
    ALMicroTime envEndTime;
    f32 pitch;
    f32 vibrato;
    u8 envGain;
    u8 channel;
    u8 key;
    u8 velocity;
    u8 envPhase; // 0 attack, 1 decay, 3 release
    u8 phase;    // 0 on, 2 held by the pedal, 3 released, 4 released while held
    u8 tremelo;
    u8 flags;
};

typedef ALMicroTime (*ALOscInit)(void** oscState, f32* initVal, u8 oscType, u8 oscRate, u8 oscDepth,
                                 u8 oscDelay);
typedef ALMicroTime (*ALOscUpdate)(void* oscState, f32* updateVal);
typedef void (*ALOscStop)(void* oscState);

struct ALSeqpConfig {
    s32 maxVoices;
    s32 maxEvents;
    u8 maxChannels;
    u8 debugFlags;
    ALHeap* heap;
    ALOscInit initOsc;
    ALOscUpdate updateOsc;
    ALOscStop stopOsc;
};

struct ALCSPlayer {
    ALPlayer node;
    ALSynth* drvr;
    ALCSeq* target;
    ALMicroTime curTime;
    ALBank* bank;
    s32 uspt;
    s32 nextDelta;
    s32 state;
    u16 chanMask;
    s16 vol;
    u8 maxChannels;
    u8 debugFlags;
    ALEvent nextEvent;
    ALEventQueue evtq;
    ALMicroTime frameTime;
    ALChanState* chanState;
    ALVoiceState* vAllocHead;
    ALVoiceState* vAllocTail;
    ALVoiceState* vFreeList;
    ALOscInit initOsc;
    ALOscUpdate updateOsc;
    ALOscStop stopOsc;
    // The plain-MIDI player: its sequence and loop (set by AL_SEQP_LOOP_EVT).
    u8 plain;
    ALSeq* plainSeq;
    u8* loopStart;
    u8* loopEnd;
    s32 loopCount; // -1 loops for ever
};

// The plain-MIDI player shares the record and the voice machinery; its note-offs come from
// the sequence. Nothing in the game creates one.
typedef ALCSPlayer ALSeqPlayer;
void alSeqpNew(ALSeqPlayer* seqp, ALSeqpConfig* config);
void alSeqpSetSeq(ALSeqPlayer* seqp, ALSeq* seq);
void alSeqpPlay(ALSeqPlayer* seqp);
void alSeqpStop(ALSeqPlayer* seqp);
void alSeqpSetVol(ALSeqPlayer* seqp, s16 vol);
// Reading jumps from `end` back to `start` `count` times (-1: for ever).
void alSeqpLoop(ALSeqPlayer* seqp, ALSeqMarker* start, ALSeqMarker* end, s32 count);
s32 alSeqpGetState(ALSeqPlayer* seqp);

void alCSPNew(ALCSPlayer* seqp, ALSeqpConfig* config);
void alCSPPlay(ALCSPlayer* seqp);
void alCSPStop(ALCSPlayer* seqp);
void alCSPSetVol(ALCSPlayer* seqp, s16 vol);
void alCSPSetSeq(ALCSPlayer* seqp, ALCSeq* seq);
void alSeqpSetBank(ALCSPlayer* seqp, ALBank* bank);
s32 alCSPGetState(ALCSPlayer* seqp);
// The client callback, reachable for tests.
ALMicroTime __CSPVoiceHandler(void* node);
