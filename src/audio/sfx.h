#pragma once
// The sound-effect player: a synthesizer client with its own event queue, 64 sound states
// (the handles game code keeps), at most 8 sounding voices and 7 volume slots. A bank sound's
// key map is read as a small script: the sound that follows it, its start delay (or repeat
// period), retrigger and pitch-slide flags, its volume slot and its reverb send.
#include "sdk/audio/bank.h"
#include "sdk/audio/event.h"
#include "sdk/audio/heap.h"
#include "sdk/audio/link.h"
#include "sdkwd/audio/synthesizer.h"
#include "core/token.h" // g_sndBootswitchSound
#include "types.h"

enum SoundFlags : u8 {
    SOUND_FLAG_FINAL_IN_SEQUENCE = 1,
    SOUND_FLAG_LOOPED = 2,
    SOUND_FLAG_PLAYING = 4,
    SOUND_FLAG_RETRIGGER = 16,
    SOUND_FLAG_PITCH_SLIDE = 32,
};

enum SoundState : u8 {
    SOUND_STATE_NONE = 0,
    SOUND_STATE_PLAYING = 1,
    SOUND_STATE_STOPPING = 2,
    SOUND_STATE_PREEMPT = 3,
    SOUND_STATE_WAIT_VOICE = 4,
    SOUND_STATE_INIT = 5,
};

enum ALSndpMsgType_e : s16 {
    AL_SNDP_PLAY_EVT = 1,
    AL_SNDP_STOP_EVT = 2,
    AL_SNDP_PAN_EVT = 4,
    AL_SNDP_VOL_EVT = 8,
    AL_SNDP_PITCH_EVT = 16,
    AL_SNDP_API_EVT = 32,
    AL_SNDP_DECAY_EVT = 64,
    AL_SNDP_END_EVT = 128,
    AL_SNDP_FX_EVT = 256,
    AL_SNDP_PLAY_SFX_EVT = 512,
    AL_SNDP_DEACTIVATE_EVT = 1024,
    AL_SNDP_RELEASE_EVT = 2048,
    AL_SNDP_UNKNOWN_12_EVT = 4096,
    AL_SNDP_UNUSED_13_EVT = 8192, // expiry of an ownerless endless loop
};

struct ALSoundState {
    ALLink link;
    ALSound* sound; // null while free
    ALVoice voice;
    f32 pitch_28;         // base pitch ratio from the key map
    f32 pitch_2c;         // multiplier set by pitch events
    ALSoundState** state; // the owner's handle slot, or null
    s16 vol;
    u8 priority;
    s8 unk37;
    s32 unk38; // voice-allocation retries left
    u8 pan;
    u8 fxMix;
    u8 unk3e;        // SoundFlags
    u8 playingState; // SoundState
    // Stop, deactivate and end requests that found the queue full: kept here (one bit per
    // kind, SND_KEPT_*) and carried out at the player's next wake-up on or after their time.
    u8 keptKinds;
    u8 keptTimed; // kinds whose keptDue holds a time; the others are due at once
    ALMicroTime keptDue[3];
};

enum SndKeptKind : u8 { SND_KEPT_END = 0, SND_KEPT_DEACTIVATE = 1, SND_KEPT_STOP = 2 };

// This player's view of a bank and its instrument: the sound pointers follow 16 bytes.
struct ALInstrumentAlt_s {
    u8 header[16];
    ALSound* soundArray[1];
};
struct ALBankAlt_s {
    s16 instCount;
    u8 flags;
    u8 pad;
    s32 sampleRate;
    ALInstrumentAlt_s* percussion;
    ALInstrumentAlt_s* instArray[1];
};
static_assert(offsetof(ALInstrumentAlt_s, soundArray) == offsetof(ALInstrument, soundArray));
static_assert(offsetof(ALBankAlt_s, instArray) == offsetof(ALBank, instArray));

struct ALSndPlayer {
    ALPlayer node;
    ALEventQueue evtq;
    ALEvent nextEvent;
    ALSynth* drvr;
    s32 target;
    ALSoundState* sndState;
    s32 maxSounds;
    ALMicroTime frameTime;
    ALMicroTime nextDelta;
    ALMicroTime curTime;
};

struct ALSeqpSfxConfig {
    s32 maxStates;
    s32 maxEvents;
    s32 maxSounds;
    ALHeap* heap;
};

constexpr s32 SND_SLOT_COUNT = 7;

extern ALSndPlayer g_sndPlayer;
extern ALSndPlayer* g_sndPlayerPtr;
extern ALLink D_800243E4;                      // next: newest allocated state, prev: oldest
extern ALSoundState* g_sndPlayerSoundStatePtr; // free list head
extern s16 g_sndAllocatedVoicesCount;
extern u16* g_sndSfxSlotNaturalVolume;
extern s16* g_sndSfxSlotVolume;
extern f32 g_sndSfxVolumeScale;

void sndNewPlayerInit(ALSeqpSfxConfig* config);
ALSoundState* sndPlaySfx(ALBankAlt_s* soundBank, s16 soundIndex, ALSoundState** pendingState);
void sndDeactivate(ALSoundState* handle);
void sndDeactivateAllSfxByFlag(u8 flags);
void sndDeactivateAllSfxByFlag_1(void);
void sndDeactivateAllSfxByFlag_11(void);
void sndDeactivateAllSfxByFlag_3(void);
void sndCreatePostEvent(ALSoundState* handle, s16 type, s32 argument);
u8 sndGetPlayingState(ALSoundState* handle);
void sndSetSfxSlotVolume(u8 slot, u16 volume);
void sndApplyVolumeAllSfxSlot(u16 volume);
void sndSetScalerApplyVolumeAllSfxSlot(f32 scale);
u16 sndGetSfxSlotNaturalVolume(u8 slot);
u16 sndGetSfxSlotFirstNaturalVolume(void);
void sndD322PoolSummary(s32* sfxCount, s32* sfxMax, s32* evtqUsed, s32* pvFree, s32* pvLame, s32* pvAlloc);
void sndSetPriority(ALSoundState* handle, u8 priority);
void sndCreatePitchEvent(ALSoundState* handle);
void sndCountAllocList(s16* allocated, s16* free);

// The synthesizer client and its event step, reachable for tests.
ALMicroTime sndPlayerVoiceHandler(void* node);
void sndHandleEvent(ALSndPlayer* sndp, ALEvent* event);
