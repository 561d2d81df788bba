#pragma once
// The buses and the save stage. The auxiliary bus sums the wet signal of every voice; the main
// bus adds its source (the reverb unit, or the auxiliary bus itself) to the dry mix; the save
// stage interleaves the main bus into stereo and stores it in the output buffer.
#include "sdk/audio/filter.h"
#include "types.h"

struct ALMainBus {
    ALFilter filter;
    s32 sourceCount;
    s32 maxSources;
    ALFilter** sources;
};

struct ALFx;

struct ALAuxBus {
    ALFilter filter;
    s32 sourceCount;
    s32 maxSources;
    ALFilter** sources;
    ALFx* fx[1]; // its reverb unit
};

struct ALSave {
    ALFilter filter;
    s32 dramout; // console address of the output
    s32 first;
};

// `sources` has room for `maxSources` filters; adding past it is ignored.
void alMainBusNew(ALMainBus* m, void* sources, s32 maxSources);
s32 alMainBusParam(void* filter, s32 paramID, void* param);
Acmd* alMainBusPull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);

void alAuxBusNew(ALAuxBus* m, void* sources, s32 maxSources);
s32 alAuxBusParam(void* filter, s32 paramID, void* param);
Acmd* alAuxBusPull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);

void alSaveNew(ALSave* f);
s32 alSaveParam(void* filter, s32 paramID, void* param);
Acmd* alSavePull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
