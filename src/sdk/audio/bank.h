#pragma once
// Sound-bank records in host layout. A bank file arrives from the cartridge conversion with
// native byte order and 8-byte pointer slots holding offsets from the file's start (a wave
// table's `base` an offset into its sample file); alBnkfNew turns the offsets into pointers.
#include <cstddef>

#include "sdk/audio/event.h"
#include "types.h"

enum { AL_ADPCM_WAVE = 0, AL_RAW16_WAVE = 1 };

constexpr s16 AL_BANK_VERSION = 0x4231; // "B1"

struct ALADPCMBook {
    s32 order;
    s32 npredictors;
    s16 book[1]; // order × npredictors rows of 8 coefficients
};

struct ALADPCMloop {
    u32 start;
    u32 end;
    u32 count;     // 0xFFFFFFFF repeats forever
    s16 state[16]; // decoder history at the loop start
};

struct ALRawLoop {
    u32 start;
    u32 end;
    u32 count;
};

struct ALADPCMWaveInfo {
    ALADPCMloop* loop;
    ALADPCMBook* book;
};

struct ALRAWWaveInfo {
    ALRawLoop* loop;
};

struct ALWaveTable {
    u8* base; // cartridge address of the first sample byte once linked
    s32 len;  // bytes of sample data
    u8 type;  // AL_ADPCM_WAVE or AL_RAW16_WAVE
    u8 flags; // 1 once linked
    union {
        ALADPCMWaveInfo adpcmWave;
        ALRAWWaveInfo rawWave;
    } waveInfo;
};

struct ALKeyMap {
    u8 velocityMin;
    u8 velocityMax;
    u8 keyMin;
    u8 keyMax;
    u8 keyBase;
    s8 detune; // cents
};

struct ALEnvelope {
    ALMicroTime attackTime;
    ALMicroTime decayTime;
    ALMicroTime releaseTime;
    u8 attackVolume;
    u8 decayVolume;
};

struct ALSound {
    ALEnvelope* envelope;
    ALKeyMap* keyMap;
    ALWaveTable* wavetable;
    u8 samplePan;
    u8 sampleVolume;
    u8 flags;
};

struct ALInstrument {
    u8 volume;
    u8 pan; // 0-127, 64 centre
    u8 priority;
    u8 flags;
    u8 tremType;
    u8 tremRate;
    u8 tremDepth;
    u8 tremDelay;
    u8 vibType;
    u8 vibRate;
    u8 vibDepth;
    u8 vibDelay;
    s16 bendRange; // cents for a full pitch-bend
    s16 soundCount;
    ALSound* soundArray[1];
};

struct ALBank {
    s16 instCount;
    u8 flags;
    u8 pad;
    s32 sampleRate;
    ALInstrument* percussion;
    ALInstrument* instArray[1];
};

struct ALBankFile {
    s16 revision;
    s16 bankCount;
    ALBank* bankArray[1];
};

struct ALSeqData {
    u8* offset;
    s32 len;
};

struct ALSeqFile {
    s16 revision;
    s16 seqCount;
    ALSeqData seqArray[1];
};

// The layout the cartridge conversion writes.
static_assert(offsetof(ALBankFile, bankArray) == 8);
static_assert(offsetof(ALBank, sampleRate) == 4 && offsetof(ALBank, percussion) == 8 &&
              offsetof(ALBank, instArray) == 16);
static_assert(offsetof(ALInstrument, bendRange) == 12 && offsetof(ALInstrument, soundCount) == 14 &&
              offsetof(ALInstrument, soundArray) == 16);
static_assert(offsetof(ALSound, keyMap) == 8 && offsetof(ALSound, wavetable) == 16 &&
              offsetof(ALSound, samplePan) == 24 && offsetof(ALSound, flags) == 26 && sizeof(ALSound) == 32);
static_assert(sizeof(ALEnvelope) == 16 && offsetof(ALEnvelope, attackVolume) == 12);
static_assert(sizeof(ALKeyMap) == 6);
static_assert(offsetof(ALWaveTable, len) == 8 && offsetof(ALWaveTable, type) == 12 &&
              offsetof(ALWaveTable, flags) == 13 && offsetof(ALWaveTable, waveInfo) == 16 &&
              offsetof(ALWaveTable, waveInfo.adpcmWave.book) == 24 && sizeof(ALWaveTable) == 32);
static_assert(offsetof(ALADPCMloop, state) == 12);
static_assert(offsetof(ALADPCMBook, book) == 8);
static_assert(sizeof(ALRawLoop) == 12);

// Links a bank file in place: `table` is the cartridge address of its sample file. Records
// shared by several instruments or sounds are linked once; a file already linked is left as
// it is, and a file whose revision is not "B1" is not touched.
void alBnkfNew(ALBankFile* file, u8* table);
// Adds `base` to every entry's offset.
void alSeqFileNew(ALSeqFile* file, u8* base);
// The pitch ratio 2^(cents/1200) in single precision.
f32 alCents2Ratio(s32 cents);
