#pragma once
// The audio manager: console thread 4, woken by the scheduler on every second retrace. Each
// wake-up queues the previous audio frame to the host output, sizes the next frame from what
// the output still holds and has the synthesizer make it; it also owns the cache of 64
// 512-byte blocks through which the sample loaders read the cartridge.
#include "PR/os.h"
#include "PR/os_pi.h"
#include "core/sched.h"
#include "sdk/audio/link.h"
#include "sdkwd/audio/synthesizer.h"
#include "types.h"

struct AudioInfo {
    s16* data;        // interleaved stereo, room for g_MaxFrameSize pairs
    s16 frameSamples; // pairs produced into data for this frame
    OSScTask task;
};

struct AudioManager_s {
    Acmd* cmdList[2];
    AudioInfo* audioInfo[3];
    OSThread audioThread;
    OSMesgQueue frameMessageQueue;
    OSMesg frameMessageBuf[8];
    OSMesgQueue replyMessageQueue;
    OSMesg replyMessageBuf[8];
    ALGlobals g;
};

struct DMABuffer {
    ALLink node;
    s32 startAddr; // cartridge address of the first byte held, always even
    u32 lastFrame; // g_AudioFrameCount when last used
    u8* ptr;       // 512 bytes from the audio heap
};

struct DMAState {
    u8 initialized;
    DMABuffer* firstUsed; // ascending startAddr
    DMABuffer* firstFree;
};

constexpr s32 AM_DMA_BUFFER_COUNT = 64;
constexpr s32 AM_DMA_BUFFER_SIZE = 512;
constexpr s32 AM_CMDLIST_BYTES = 24000;
constexpr s32 AM_STACK_BYTES = 4096;
constexpr OSId AM_THREAD_ID = 4;
constexpr OSPri AM_THREAD_PRI = 20;

extern AudioManager_s g_AudioManager;
extern u32 g_FrameSize;
extern u32 g_MinFrameSize;
extern u32 g_MaxFrameSize; // 0 until the manager is created
extern OSScClient g_AudioClient;
extern s32 g_CurrentAcmdList;
extern s32 g_CommandLength;
extern u32 g_AudioFrameCount;
extern s32 g_NextDMa;
extern OSTime g_StartTime;
extern OSTime g_EndTime;
extern OSTime g_DeltaTime;
extern OSTime g_DeltaTimeSum;
extern OSTime g_DeltaAverage;
extern OSTime g_LargestDeltaTime;
extern DMABuffer g_DmaBuffers[AM_DMA_BUFFER_COUNT];
extern DMAState g_DmaState;
extern OSIoMesg g_DmaIOMessageBuffer[AM_DMA_BUFFER_COUNT];
extern OSMesgQueue g_DmaMessageQueue;

// The custom reverb used with effect type 6: 6 sections over 6400 samples.
extern const s32 CUSTOM_FX_PARAMS_N[50];

// Completes `alconf` (fetch constructor, output rate, custom reverb), builds the synthesizer,
// allocates every buffer from alconf->heap and creates the (stopped) thread.
void amCreateAudioManager(ALSynConfig* alconf);
void amStartAudioThread(void);
void amMain(void* arg);
void amHandleFrameMessage(AudioInfo* info, AudioInfo* lastInfo);
void amClearDmaBuffers(void);
ALDMAproc amDmaNew(void** state);
s32 amDmaCallback(s32 addr, s32 len, void* state);
u32 amHandleDoneMessage(AudioInfo* info);
// Whether the thread body is running (started and not yet ended by a pre-reset or quit).
s32 amThreadRunning(void);

// The frame size in sample pairs for what the output still holds (`aiLengthBytes`).
s32 amNextFrameSamples(u32 aiLengthBytes);
