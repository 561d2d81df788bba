#pragma once
// The game's video settings: screen mode and size, frame buffers, the current view rectangle,
// field of view and clip distances, double-buffered (built for the next frame / on screen) and
// swapped once a frame. Emits the per-player viewport and projection, the split-screen layout
// and fills into the display list, and runs the screen shake on every retrace.
#include <atomic>

#include "PR/gbi_types.h"
#include "PR/os_hw.h"
#include "types.h"

struct VideoSettings {
    u8 mode; // 0, 1 or 2
    s8 unk01, unk02, unk03;
    s16 x, y; // screen size
    f32 fovy; // degrees
    f32 aspect;
    f32 znear;
    f32 zfar;
    s16 bufx, bufy; // frame buffer size
    s16 viewx, viewy;
    s16 viewleft, viewtop;
    s32 usezbuf;
    u8* framebuf; // in console memory
};

extern VideoSettings g_ViDataArray[2];
extern VideoSettings* g_ViBackData;  // being built; every setter writes it
extern VideoSettings* g_ViFrontData; // on screen
extern u8 g_ViBackIndex;
extern u8 g_ViFrontIndex;
extern s32 g_viColorOutputMode; // 1 16-bit colour, 0 32-bit
extern Mtx g_viProjectionMatrix;
extern Mtxf g_viProjectionMatrixF;
extern u16 g_viPerspNorm;
extern std::atomic<s32> g_ViShakeIntensity; // 0 to 14
extern std::atomic<u32> g_ViShakeTimer;     // retraces left
extern s32 g_viVstartSign;
extern std::atomic<s32> g_ViUnblackTimer; // retraces until the video is un-blanked
extern s32 g_viHorizontalOffset;
extern s32 D_800232A0; // vertical start offset
extern u32 g_viOriginalHstart, g_viOriginalVstart0, g_viOriginalVstart1;
// Published per frame for the scheduler (two alternating slots).
extern f32 g_ViXScales[2];
extern f32 g_ViYScales[2];
extern OSViMode g_ViModes[2];
extern OSViMode* g_ViModePtrs[2];
extern s32 g_ViChangeVideoModes[2];

// Console addresses of the two 16-bit frame buffers and their size in this region.
u32 viFrameBufBytes(void);
u32 viFrameBufAddr(s32 index);

// ---- boot and frame ----
void viInitVideoSettings(void);
void viInitBuffers(void); // stage start: free the depth buffer, clear both frame buffers
void video_related_8(void);
// The colour frame buffer of the frame just swapped (for its graphics task).
u8* viGetTaskFrameBuf(void);

// ---- scheduler side ----
void viVsyncRelated(void);  // every retrace: shake and the video registers
void viSchedInitMode(void); // scheduler creation: remember the mode's start registers
void viSchedSwap(void);     // a swap-buffer task completed: apply the frame's mode, flip
void viSchedBlankForReset(void);

// ---- setters and getters (back settings) ----
void viSetVideoMode(s32 m);
void viSetColorMode16Bit(void);
void viSetColorMode32Bit(void);
void viSetBuf(s16 x, s16 y);
void viSetXY(s16 x, s16 y);
void viSetViewSize(s16 x, s16 y);
void viSetViewPosition(s16 left, s16 top);
void viSetFovY(f32 fovy);
void viSetAspect(f32 aspect);
void viSetFov(f32 fovx, f32 fovy);
void viSetZRange(f32 near, f32 far);
void viSetUseZBuf(s32 usezbuf);
void viSetFrameBuf2(u8* buf);
u8* viGetFrameBuf2(void);
u8* viGetFrameBuf1(void);
s16 viGetBufX(void);
s16 viGetBufY(void);
s16 viGetX(void);
s16 viGetY(void);
// The two above on the calling thread only, while set (0, 0 clears): the options overlay's
// text, drawn on the renderer's thread, measures against its own screen this way and never
// reads or changes the game's settings.
void viSetThreadScreenSize(s16 x, s16 y);
// The width and height of the frame last handed to the renderer; safe from any thread (the
// two above are the game thread's).
void viGetSizeAnyThread(s16* x, s16* y);
s16 viGetViewWidth(void);
s16 viGetViewHeight(void);
s16 viGetViewLeft(void);
s16 viGetViewTop(void);
f32 viGetFovY(void);
void viGetZRange(f32* zrange);
u16 viGetPerspNorm(void);
void viSetHorizontalOffset(s32 v);
s32 viGetHorizontalOffset(void);
void viSet800232A0(s32 v);
s32 viGet800232A0(void);
void viShake(f32 intensity);

// ---- display-list builders: each returns the advanced write position ----
Gfx_le* viSetupCurrentPlayerView(Gfx_le* gdl);
Gfx_le* viClearZBufCurrentPlayer(Gfx_le* gdl);
Gfx_le* viSetupScreensForNumPlayers(Gfx_le* gdl);
Gfx_le* viFillScreen(Gfx_le* gdl);
Gfx_le* viSetFillColor(Gfx_le* gdl, s32 r, s32 g, s32 b);

// Development-host frame grabs: the link is inert on the PC, so they have no effect.
void indyGrabJpg16bit(void);
void indyGrabJpg32bit(void);
void indyGrabRgb16bit(void);
void indyGrabRgb32bit(void);
