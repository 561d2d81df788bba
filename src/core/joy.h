#pragma once
// The controller layer: the game's view of the four controller ports. The scheduler thread
// polls all four once per retrace into a ring of 20 samples; the game thread turns the samples
// that arrived since its previous frame into one picture (newest sample, previous frame's last
// sample, buttons that went down in any new sample); in the fixed-tick mode a controller an
// input script drives takes the script's pad for that frame instead. Also the demo hooks, the
// rumble motors and the poll pause around the game thread's own serial-port calls.
#include <atomic>

#include "PR/os.h"
#include "PR/os_hw.h"
#include "types.h"

constexpr s32 CONT_SAMPLE_COUNT = 20;

// Button bits of OSContPad::button.
enum : u16 {
    CONT_A = 0x8000,
    CONT_B = 0x4000,
    CONT_G = 0x2000, // Z
    CONT_START = 0x1000,
    CONT_UP = 0x0800,
    CONT_DOWN = 0x0400,
    CONT_LEFT = 0x0200,
    CONT_RIGHT = 0x0100,
    CONT_L = 0x0020,
    CONT_R = 0x0010,
    CONT_E = 0x0008, // C-up
    CONT_D = 0x0004, // C-down
    CONT_C = 0x0002, // C-left
    CONT_F = 0x0001, // C-right
};

struct contsample {
    OSContPad pads[MAXCONTROLLERS];
};
static_assert(sizeof(contsample) == 24);

struct contdata {
    contsample samples[CONT_SAMPLE_COUNT];
    s32 curlast;               // newest sample the current frame sees
    std::atomic<s32> curstart; // newest sample of the previous frame (the poller stops short of it)
    std::atomic<s32> nextlast; // newest sample written by the poller (release/acquire)
    s32 nextsecondlast;        // the one before it
    u16 buttonspressed[MAXCONTROLLERS];
    s32 playbackcontcount; // -1 live; else the controllers a demo plays back
};

// Demo hooks: playback fills samples after `curlast` and returns the new last index; record
// sees the live ring with the previous frame's last index and the new one.
typedef s32 (*contplaybackfunc)(contsample* samples, s32 curlast);
typedef void (*contrecordfunc)(contsample* samples, s32 prevlast, s32 newlast);

extern contdata g_ContData[2]; // 0 live input, 1 demo playback
extern contdata* g_ContDataPtr;
extern OSContStatus g_ContStatus[MAXCONTROLLERS];
extern u8 g_ConnectedControllers;
extern u8 g_ControllerStates;
extern s32 g_ContRumblePakInitState[MAXCONTROLLERS];
extern s32 g_ContRumblePakCurrentState[MAXCONTROLLERS];
extern std::atomic<s32> g_ContRumblePakTargetState[MAXCONTROLLERS];
extern std::atomic<s32> g_ContRumblePakTimer60[MAXCONTROLLERS];
extern OSPfs g_ContPfs[MAXCONTROLLERS];
extern u32 g_ContBadReadsStickX[MAXCONTROLLERS];
extern u32 g_ContBadReadsStickY[MAXCONTROLLERS];
extern u32 g_ContBadReadsButtons[MAXCONTROLLERS];
extern u32 g_ContBadReadsButtonsPressed[MAXCONTROLLERS];
extern s32 g_ContPollDisableCount;
extern s32 g_ContInitDone;
extern std::atomic<s32> g_ContQueuesCreated; // set once joyInit has made the queues

// ---- boot ----
// Creates the five queues, binds the input queue to the serial-port event, clears both sets
// and the hooks. Once, before the first status check.
void joyInit(void);

// ---- scheduler thread ----
// One poll step per retrace (see the pause handshake: exactly one of disable, enable, read).
void joyPoll(void);

// ---- game thread ----
void joyConsumeSamplesWrapper(void);
void joyConsumeSamples(contdata* data);
u16 joyGetButtons(s8 contpadnum, u16 mask);
u16 joyGetButtonsPressedThisFrame(s8 contpadnum, u16 mask);
s8 joyGetStickX(s8 contpadnum);
s8 joyGetStickY(s8 contpadnum);
s8 joy7000C174(s8 contpadnum); // stick X of the previous frame's last sample
s8 joy7000C284(s8 contpadnum); // stick Y of the previous frame's last sample
s32 joyGetStickXInRange(s8 contpadnum, s32 rangemin, s32 rangemax);
s32 joyGetStickYInRange(s8 contpadnum, s32 rangemin, s32 rangemax);
f32 joyGetStickXInRangef(s8 contpadnum, f32 rangemin, f32 rangemax);
f32 joyGetStickYInRangef(s8 contpadnum, f32 rangemin, f32 rangemax);
s32 joyGetControllerCount(void);
u8 joyGetConnectedControllers(void);
s32 joy7000C470(void);
void joySetContDataIndex(s32 index);
s32 joyGetContDataIndex(void);
void joySetPlaybackFunc(contplaybackfunc func, s32 controllercount);
void joySetRecordFunc(contrecordfunc func);
void joyRumblePakStart(s32 controller, f32 duration);
void joyRumblePakStop(void);
void joyCheckStatus(void);
void joyCheckStatusThreadSafe(void);
void joyDisablePoll(void);
void joyEnablePoll(void);
s32 joyGamePakProbe(void);
s32 joyGamePakRead(u32 address, u8* buffer);
s32 joyGamePakWrite(u32 address, u8* buffer);
s32 joyGamePakLongRead(u32 address, u8* buffer, u32 nbytes);
s32 joyGamePakLongWrite(u32 address, u8* buffer, u32 nbytes);
// 16 characters: "1" for a set bit, a blank for a clear one, most significant first.
void joy7000C430(char* buffer, u16 bits);
