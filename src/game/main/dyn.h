#pragma once
// Per-frame display-list memory: the master display list and the vertices, matrices and
// lights it points at, double-buffered. The game fills one half while the render worker
// draws the other; the halves swap after each frame is submitted.
#include "PR/gbi_types.h"
#include "types.h"

constexpr u32 DYN_GFX_COMMAND_BYTES = 16;   // one display-list command in console memory
constexpr u32 DYN_VTX_HALF_BYTES = 0x60000; // one half of the vertex pool
constexpr s32 DYN_STAGE_HEADROOM_DEFAULT = 0x20000;

// Console-era sizes in bytes for 1 to 4 players; "-mgfx" / "-mvtx" (KiB) replace the entry for
// the current player count.
extern s32 g_GfxSizesByPlayerCount[4];
extern s32 g_VtxSizesByPlayerCount[4];

extern u8* g_GfxBuffers[3]; // start of half 0, start of half 1 (end of half 0), end of half 1
extern u8* g_VtxBuffers[3]; // the vertex pool halves just after the banks, the same way
extern u8* g_GfxMemPos;     // next free byte of the current vertex half
extern u8 g_GfxActiveBufferIndex;
extern s32 g_GfxRequestedDisplayList; // the game took the master list this frame

void dynInit(void);

// Sizes and allocates the halves for the current stage and player count.
void dynInitMemory(void);

// Start of the current display-list half; notes that the list was requested.
void* dynGetMasterDisplayList(void);

// Commands left between gdl and the end of the current half (negative past it).
s32 dynGetFreeGfx(const void* gdl);
// The same, reporting once per set-up a list that ran past its half.
s32 dynGetFreeGfx2(const void* gdl);

// Bytes from the current vertex half, valid until the same half comes round again. A request
// that does not fit in the half is refused: null and a log line.
void* dynAllocateVertices(s32 count); // count × 16 bytes
Mtx* dynAllocateMatrix(void);         // one fixed-point matrix
Light* dynAllocateLights(s32 count);  // count × 16 bytes
void* dynAllocate(s32 size);          // rounded up to a multiple of 16

// Bytes left in the current vertex half.
s32 dynGetFreeVtx(void);

// Reports the frame's vertex use and switches both halves.
void dynSwapBuffers(void);

// The base display-list half in bytes for the player count ("-mgfx" × 2,048 when given).
s32 portGfxHalfCon(void);
// Stage-bank bytes the enlarged halves of an HD-level stage may take; 0 on other stages.
s32 portDynGfxReserve(void);
// Stage-bank bytes to keep free for the HD level load; remembered for dynInitMemory.
s32 portDynStageHeadroom(s32 maAuthored);

// Console-era memory-bar hooks; they do nothing.
void dynRemovedFunc(void);
s32 dynCalculateMembarLength(void);
void* dynDrawMembars(void* gdl);

// Test seam: the question whether a stage uses the HD level. Null restores the real one.
void dynSetHdStageQueryForTest(int (*query)(int stage));
