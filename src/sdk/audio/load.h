#pragma once
// The sample loader, first stage of every physical voice: reads the bound wave table from the
// cartridge through the audio manager's fetch routine, decodes ADPCM or copies raw 16-bit
// samples into the DMEM, takes the table's loop and fills with silence past the data's end.
#include "sdk/audio/filter.h"
#include "sdk/audio/heap.h"
#include "types.h"

// Returns a console address at which `len` bytes from cartridge address `addr` can be read
// until the end of the audio frame; its low 3 bits are those of `addr`.
typedef s32 (*ALDMAproc)(s32 addr, s32 len, void* state);
// Called once per loader with the address of its fetch state; returns the fetch routine.
typedef ALDMAproc (*ALDMANew)(void** state);

// The largest read the fetch routine serves: one block of its cache.
constexpr s32 AL_DMA_MAX_BYTES = 512;

struct ALLoadFilter {
    ALFilter filter;
    s16* state;     // ADPCM state: the last 16 decoded samples (32 bytes, audio heap)
    s16* lstate;    // the decoder history at the loop start (32 bytes, audio heap)
    ALRawLoop loop; // working copy: the count drops as loops are taken
    ALWaveTable* table;
    s32 bookSize;
    ALDMAproc dma;
    void* dmaState;
    s32 sample;  // position of the next sample to deliver
    s32 lastsam; // samples of the current 16-sample frame already delivered
    s32 first;   // 1 until the first decode after a reset
    s32 memin;   // cartridge address of the next unread frame or sample
};

void alLoadNew(ALLoadFilter* f, ALDMANew dmaNew, ALHeap* hp);
s32 alLoadParam(void* filter, s32 paramID, void* param);
// Deliver `outCount` samples at DMEM `*outp`, moving `*outp` to where they begin.
Acmd* alAdpcmPull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
Acmd* alRaw16Pull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
