#pragma once
// Audio start-up and the three music tracks. The start-up carves the audio heap, loads the
// sound-effect and instrument banks and the sequence table from the cartridge, builds the
// synthesizer, the audio manager, three sequence players and the sound-effect player, and
// starts the audio thread. Each track then plays one sequence from its own buffer, with its
// own volume and a fade the scheduler steps at every retrace.
#include <atomic>

#include "sdk/audio/bank.h"
#include "sdk/audio/cseq.h"
#include "sdk/audio/heap.h"
#include "sdkwd/audio/csplayer.h"
#include "types.h"

enum MUSIC_TRACKS : s32 {
    M_NONE = 0,
    M_WATCH = 24,
    M_DEATHSOLO = 27,
    M_INTROSWOOSH = 44,
    M_WIND = 53,
    M_MPDEATH = 58,
    M_END_SOMETHING = 62,
};

enum MUSIC_FADESTATE_e : s32 {
    FADESTATE_FADING_OUT = -1,
    FADESTATE_FADE_NONE = 0,
    FADESTATE_FADING_IN = 1,
};

struct WendALSeqData {
    u32 address; // from the table's start on the cartridge; absolute once loaded
    u16 uncompressed_len;
    u16 len;
};
struct WendALSeqBankFile {
    u16 seqCount;
    u16 unk;
    WendALSeqData seqArray[1];
};
static_assert(sizeof(WendALSeqData) == 8 && offsetof(WendALSeqBankFile, seqArray) == 4);

constexpr s32 MUSIC_HEAP_SIZE = 0x38000;

// Cartridge image offsets of the audio data, per region.
struct MusicRomLayout {
    u32 sfxCtl, sfxCtlLen, sfxTbl;
    u32 instCtl, instCtlLen, instTbl;
    u32 seqTable;
};
const MusicRomLayout& musicRomLayout(void);

extern ALHeap g_musicHeap;
extern ALBank* g_musicSfxBufferPtr;
extern ALBank* g_musicInstrumentBufferPtr;
extern WendALSeqBankFile* g_musicSeqTable;
extern u16 g_musicTrackLength[64];
extern u16 g_musicTrackCompressedLength[63];
extern s16 g_musicDefaultTrackVolume[65];

extern ALCSPlayer* g_musicXTrack1SeqPlayer;
extern ALCSPlayer* g_musicXTrack2SeqPlayer;
extern ALCSPlayer* g_musicXTrack3SeqPlayer;
extern ALCSeq g_musicXTrack1Seq;
extern ALCSeq g_musicXTrack2Seq;
extern ALCSeq g_musicXTrack3Seq;
extern u8* g_musicXTrack1SeqData;
extern u8* g_musicXTrack2SeqData;
extern u8* g_musicXTrack3SeqData;
extern std::atomic<s32> g_musicXTrack1CurrentTrackNum;
extern std::atomic<s32> g_musicXTrack2CurrentTrackNum;
extern std::atomic<s32> g_musicXTrack3CurrentTrackNum;
// Shared with the scheduler thread's fade step.
extern std::atomic<u16> g_musicXTrack1Volume;
extern std::atomic<u16> g_musicXTrack2Volume;
extern std::atomic<u16> g_musicXTrack3Volume;
extern std::atomic<s32> g_musicXTrack1Fade;
extern std::atomic<s32> g_musicXTrack2Fade;
extern std::atomic<s32> g_musicXTrack3Fade;
extern std::atomic<u16> g_musicXTrack1PreFadeSavedVolume;
extern std::atomic<u16> g_musicXTrack2PreFadeSavedVolume;
extern std::atomic<u16> g_musicXTrack3PreFadeSavedVolume;
extern std::atomic<s16> g_musicXTrack1FadeToVolume;
extern std::atomic<s16> g_musicXTrack2FadeToVolume;
extern std::atomic<s16> g_musicXTrack3FadeToVolume;
extern std::atomic<s32> g_musicXTrack1FadeRemainingFrames;
extern std::atomic<s32> g_musicXTrack2FadeRemainingFrames;
extern std::atomic<s32> g_musicXTrack3FadeRemainingFrames;

// Audio start-up on the boot thread (nothing with "-s"; audio stays off after a failure).
void musicSeqPlayerInit(void);
// One fade step on the three tracks (scheduler thread, every retrace).
void musicFadeTick(void);
// Whether the start-up finished.
s32 musicAudioStarted(void);

void musicTrack1Play(s32 track);
void musicTrack1Stop(void);
u16 musicTrack1GetVolume(void);
void musicTrack1ApplySeqpVol(u16 volume);
void musicTrack1SaveCurrentVolumeAsTrackDefault(void);
void musicTrack1FadeOut(f32 seconds);
void musicTrack1FadeIn(f32 seconds, u16 volume);
void musicTrack2Play(s32 track);
void musicTrack2Stop(void);
u16 musicTrack2GetVolume(void);
void musicTrack2ApplySeqpVol(u16 volume);
void musicTrack2SaveCurrentVolumeAsTrackDefault(void);
void musicTrack2FadeOut(f32 seconds);
void musicTrack2FadeIn(f32 seconds, u16 volume);
void musicTrack3Play(s32 track);
void musicTrack3Stop(void);
u16 musicTrack3GetVolume(void);
void musicTrack3ApplySeqpVol(u16 volume);
void musicTrack3SaveCurrentVolumeAsTrackDefault(void);
void musicTrack3FadeOut(f32 seconds);
void musicTrack3FadeIn(f32 seconds, u16 volume);

// The player volume of a track: (default loudness of the track number × volume) >> 15.
s16 musicPlayerVolume(s32 trackNum, u16 volume);
