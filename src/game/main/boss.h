#pragma once
// The game thread's life after boot: one-time initialisation of every game module, then an
// endless cycle of stages. Per stage: reset the stage memory, carve the stage heap, build the
// players, set up per-frame memory and load the stage; then run frames, each started by a
// retrace when the renderer is not behind, until another stage is requested.
#include "PR/gbi_types.h"
#include "core/sched.h"
#include "types.h"

extern s32 g_StageNum;                // the stage being run; starts at 90 (the title stage)
extern s32 g_MainStageNum;            // the stage requested next; -1 while none is requested
extern u32 g_CurentMaMallocValue;     // stage heap bytes ("-ma" KiB × 1,024)
extern u32 g_CurentMMallocValue;      // "-m" in bytes (stored only)
extern s32 g_DebugAndUpdateStageFlag; // memory tokens chosen per stage
extern OSScMsg g_bossGfxDoneMsg;
extern s32 g_BossIsDebugMenuOpen;
extern s32 g_ShowMemUseFlag;
extern s32 g_ShowMemBarsFlag;

struct memallocstringentry {
    s32 stage;
    const char* string;
};
constexpr s32 kMemAllocRows = 40;
extern memallocstringentry memallocstringtable[kMemAllocRows];

// bossInitMainthreadData, the graphics buffers, the music player, then bossMainloop.
[[noreturn]] void bossEntry(void);
void bossInitMainthreadData(void);
[[noreturn]] void bossMainloop(void);

void bossSetLoadedStage(s32 stage);
void bossRunTitleStage(void);
s32 bossGetStageNum(void);
void bossReturnTitleStage(void);
void bossEnableShowMemUseFlag(void);
void bossMemBarsFlagToggle(void);
s32 bossGetDebugParseFlag(void);
void bossInit(void);
void gameInit(void);

void reset_mem_bank_5(void);
void sub_GAME_7F0D1A7C(void);

// The memory-token row for a stage (the multiplayer row, stage + 400, when `multiplayer` and
// it exists; else the stage's row; else the default row).
const char* bossMemTokensForStage(s32 stage, bool multiplayer);
// Whether a retrace starts a frame: at least half a tick (rounded down) since the last frame
// start, fewer than two tasks pending and no stage change requested.
bool bossFrameGateOpen(u32 elapsed, s32 pendingGfx, bool changeRequested);

// A frame's world part, after the controllers are read: the match rules, each player's move
// step in the shuffled order (none on the title stage), then the render pass writing the list
// from `gdl`. Returns where the list goes on.
Gfx_le* bossWorldFrame(Gfx_le* gdl);

// One message of the frame cycle: what the cycle does with it. `pendingGfx` counts graphics
// tasks submitted and not yet done (the caller adds one per frame it starts); the cycle is left
// only once a stage change is requested and no task is pending.
enum class BossCycleAction { Wait, StartFrame, Leave };
BossCycleAction bossFrameCycleStep(s16 type, u32 elapsed, s32* pendingGfx, bool changeRequested);
