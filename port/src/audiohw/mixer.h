#pragma once
// The console's audio commands, executed at once on the CPU against a private 4 KiB sample
// memory (the DMEM). The synthesizer's stages call them in the order they would have encoded
// them; main-memory buffers and state records arrive as 32-bit console addresses. Only the
// audio thread calls them, apart from mixerInit. Every DMEM range is clipped to the 4 KiB, so
// damaged sample data cannot reach outside it.
#include "types.h"

// Flag bits of the commands.
enum : u8 {
    A_INIT = 0x01,  // take no state from the state record
    A_LOOP = 0x02,  // decoder: history from the loop state
    A_LEFT = 0x02,  // set volume: the left side
    A_RIGHT = 0x00, // set volume: the right side
    A_VOL = 0x04,   // set volume: the current volume
    A_RATE = 0x00,  // set volume: target and rate
    A_AUX = 0x08,   // set buffer and set volume: the auxiliary registers
    A_MAIN = 0x00,
    A_MIX = 0x10,
    A_CONTINUE = 0x00,
};

constexpr u32 kMixerDmemSize = 4096;

void aSegmentImpl(u8 segment, u32 base);
// With A_AUX: dryR = in, wetL = out, wetR = count; else the input, output and byte count.
void aSetBufferImpl(u8 flags, u16 in, u16 out, u16 count);
void aClearBufferImpl(u16 dmem, s32 count);
// Main memory at `addr` to DMEM at the input register, `count` bytes.
void aLoadBufferImpl(u32 addr);
// DMEM at the output register to main memory at `addr`, `count` bytes.
void aSaveBufferImpl(u32 addr);
// Copies within the DMEM; the ranges may overlap.
void aDMEMMoveImpl(u16 in, u16 out, s32 count);
// Loads min(count, 256) bytes of ADPCM codebook.
void aLoadADPCMImpl(s32 count, u32 addr);
// Remembers the ADPCM state used by a decode with A_LOOP.
void aSetLoopImpl(u32 addr);
// Decodes `count` bytes of samples (whole 16-sample frames) from the input to the output,
// after 16 history samples; the last 16 go back into the state record.
void aADPCMdecImpl(u8 flags, u32 stateAddr);
// Resamples `count` bytes (at least 8 samples) with the 4-tap filter at `pitch`/32768 input
// samples per output sample.
void aResampleImpl(u8 flags, u16 pitch, u32 stateAddr);
// count/2 stereo pairs to the output register.
void aInterleaveImpl(u16 left, u16 right);
// out += in × gain (Q15), over count/2 samples.
void aMixImpl(u8 flags, s16 gain, u16 in, u16 out);
void aSetVolumeImpl(u8 flags, s16 vol, s16 voltgt, s16 volrate);
// Mixes count/2 samples of the input into the dry pair (output register, dryR) and the wet
// pair (wetL, wetR) with ramped gains.
void aEnvMixerImpl(u8 flags, u32 stateAddr);
// The reverb's low-pass sections pass audio through unchanged.
void aPoleFilterImpl(u8 flags, u16 gain, u32 stateAddr);

// Clears the DMEM, the codebook, the buffer registers, the loop state and the volume
// registers. Called once by the start-up code after the audio output is opened.
void mixerInit(void);
void mixerDestroy(void);
// Whether the command trace (QF_MIXERTRACE, "mixertrace.log") is written.
int mixerTraceOn(void);
// Appends a line to the command trace when it is on (the sample loaders trace there too).
void mixerTracePrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The DMEM itself, for tests and the reverb's diagnostics.
u8* mixerDmem(void);

// The envelope-mixer state record the commands read and write.
struct EnvMixerState {
    s32 curL; // 16.16 gains
    s32 curR;
    s32 stepL; // 16.16 per sample
    s32 stepR;
    s16 tgtL;
    s16 tgtR;
    s16 dry;
    s16 wet;
};
static_assert(sizeof(EnvMixerState) == 24);
