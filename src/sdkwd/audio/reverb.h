#pragma once
// The reverb unit of the auxiliary bus: one delay line read by a few sections (combs with
// feed-forward and feedback gains, an optional modulated read through a resampler and an
// optional low-pass stage). It turns the wet mix of all voices into a mono reverb that the
// main bus adds to both output channels.
#include "sdk/audio/bus.h"
#include "sdk/audio/heap.h"
#include "sdk/audio/resample.h"
#include "types.h"

struct ALSynConfig;

enum {
    AL_FX_NONE = 0,
    AL_FX_SMALLROOM = 1,
    AL_FX_BIGROOM = 2,
    AL_FX_CHORUS = 3,
    AL_FX_FLANGE = 4,
    AL_FX_ECHO = 5,
    AL_FX_CUSTOM = 6,
};

struct ALLowPass {
    s16 fc;
    s16 fgain;
    s16 fcvec[16];
    s16* fstate; // pole-filter state (audio heap)
    s32 first;
};

struct ALDelay {
    u32 input; // read distances behind the write position, in samples
    u32 output;
    s16 ffcoef;
    s16 fbcoef;
    s16 gain;
    f32 rsinc;   // modulation phase step per sample
    f32 rsval;   // modulation phase
    s32 rsdelta; // accumulated deviation of the modulated read position
    f32 rsgain;  // modulation depth in samples
    ALLowPass* lp;
    ALResampler* rs;
};

typedef s32 (*ALSetFXParam)(void* fx, s32 paramID, void* value);

struct ALFx {
    ALFilter filter;
    s16* base;  // the delay line, `length` samples
    s16* input; // the write position
    u32 length;
    ALDelay* delay;
    u8 section_count;
    ALSetFXParam paramHdl;
};

// Builds the unit of the configuration's effect type (its parameter set, or the
// configuration's own for the custom type) from the heap.
void alFxNew(ALFx* fx, ALSynConfig* config, ALHeap* hp);
s32 alFxParam(void* filter, s32 paramID, void* param);
// Sets one section value: id 2 + 8 × section + field (input, output, fbcoef, ffcoef, gain,
// rate, depth, low-pass cutoff).
s32 alFxParamHdl(void* fx, s32 paramID, void* param);
Acmd* alFxPull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
void init_lpfilter(ALLowPass* lp);
