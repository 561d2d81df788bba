#pragma once
// The filter base every stage of the synthesizer's pull chain is built on, the parameter
// codes shared by the stages and the driver, the update records queued on a voice, and the
// sample-memory (DMEM) layout the stages share.
#include <cstdint>
#include <cstring>

#include "sdk/audio/bank.h"
#include "types.h"

// One 8-byte audio command. No command is ever written on this system (they are executed at
// once); the pointer is threaded through the stages and comes back unchanged.
struct Acmd {
    u32 w0;
    u32 w1;
};

// Pulls `outCount` samples of sample time `sampleOffset` into the DMEM at `*outp` (a stage
// may move `*outp` to where its samples really begin); returns the command pointer.
typedef Acmd* (*ALCmdHandler)(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
// Sets a parameter (a code below) to `value`; returns 0.
typedef s32 (*ALSetParam)(void* filter, s32 paramID, void* value);

// Parameter codes (also the types of update records).
enum {
    AL_FILTER_FREE_VOICE = 0,
    AL_FILTER_SET_SOURCE = 1,
    AL_FILTER_ADD_SOURCE = 2,
    AL_FILTER_ADD_UPDATE = 3,
    AL_FILTER_RESET = 4,
    AL_FILTER_SET_WAVETABLE = 5,
    AL_FILTER_SET_DRAM = 6,
    AL_FILTER_SET_PITCH = 7,
    AL_FILTER_SET_UNITY_PITCH = 8,
    AL_FILTER_START = 9,
    AL_FILTER_SET_STATE = 10,
    AL_FILTER_SET_VOLUME = 11,
    AL_FILTER_SET_PAN = 12,
    AL_FILTER_START_VOICE_ALT = 13,
    AL_FILTER_START_VOICE = 14,
    AL_FILTER_STOP_VOICE = 15,
    AL_FILTER_SET_FXAMT = 16,
};

// Filter kinds.
enum {
    AL_ADPCM = 0,
    AL_RESAMPLE = 1,
    AL_BUFFER = 2,
    AL_SAVE = 3,
    AL_ENVMIX = 4,
    AL_FX = 5,
    AL_AUXBUS = 6,
    AL_MAINBUS = 7,
};

// DMEM byte offsets used by the stages; one chunk is at most 160 samples (320 bytes a
// channel).
enum : s32 {
    AL_DECODER_IN = 0x000,    // compressed data of a voice's loader
    AL_RESAMPLER_OUT = 0x000, // a voice's resampled sub-frames
    AL_TEMP_0 = 0x000,        // reverb scratch, and the interleaved chunk of the save stage
    AL_DECODER_OUT = 0x140,   // decoder history, then the decoded frames
    AL_TEMP_1 = 0x140,        // reverb scratch
    AL_TEMP_2 = 0x280,        // read area of a modulated reverb delay
    AL_MAIN_L_OUT = 0x440,
    AL_MAIN_R_OUT = 0x580,
    AL_AUX_L_OUT = 0x6C0,
    AL_AUX_R_OUT = 0x800,
};

constexpr s32 AL_MAX_RSP_SAMPLES = 160;

struct ALFilter {
    ALFilter* source;     // the stage it pulls from
    ALCmdHandler handler; // pull
    ALSetParam setParam;
    s16 inp;
    s16 outp;
    s32 type; // filter kind
};

// Sets up the base: no source, inp and outp 0.
void alFilterNew(ALFilter* f, ALCmdHandler handler, ALSetParam paramHandler, s32 type);

struct PVoice;

// Update records: a start (wave table and unity-pitch flag), a start with parameters, a free,
// and every other update's data words. All records are the size of the largest.
struct ALStartParam {
    s16 unity;
    ALWaveTable* wave;
};

struct ALStartParamAlt {
    s16 unity;
    f32 pitch;
    s16 volume;
    u8 pan;
    u8 fxMix;
    s32 samples; // ramp length
    ALWaveTable* wave;
};

struct ALFreeParam {
    PVoice* pvoice;
};

union ALParamWord {
    f32 f;
    s32 i;
};

struct ALParam {
    ALParam* next;
    s32 delta; // sample time at which it takes effect
    s16 type;
    union {
        ALParamWord data[4]; // volume and ramp, pan, effect mix, pitch, ...
        ALStartParam start;
        ALStartParamAlt startAlt;
        ALFreeParam freeVoice;
    } u;
};

// A parameter value travels as a pointer-sized word; these carry integers and floats in it.
inline void* alParamInt(s32 v) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}
inline s32 alParamToInt(void* v) {
    return static_cast<s32>(reinterpret_cast<intptr_t>(v));
}
inline void* alParamF32(f32 v) {
    u32 bits;
    memcpy(&bits, &v, sizeof bits);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
}
inline f32 alParamToF32(void* v) {
    u32 bits = static_cast<u32>(reinterpret_cast<uintptr_t>(v));
    f32 f;
    memcpy(&f, &bits, sizeof f);
    return f;
}
