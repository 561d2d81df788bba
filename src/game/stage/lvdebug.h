#pragma once
// The stage's debug keys and the portal inspector: they act only once the debug menu has
// selected a debug mode or switched a flag (never in the PAL program, whose menu is compiled
// out). The texture detail-edit table lives in the stage bank and is forgotten at every stage
// load. Game thread.
#include "PR/gbi_types.h"
#include "types.h"

// One entry of the texture detail-edit table, one per texture number; the texture loader reads
// and fills it.
struct LvlMpUnknown {
    u8 override; // 0xFF: the texture has no override
    u8 bits;     // top three bits, then three more; the low two belong to the loader
    u8 b2, b3;
};
static_assert(sizeof(LvlMpUnknown) == 4);
constexpr s32 kLvlDetailEditEntries = 3000;
constexpr u32 kLvlDetailEditBytes = 12288;

extern LvlMpUnknown* D_800483C8; // texture detail-edit table, null when none

extern s16 g_DebugMpGameSoundFxIndex; // the sound test's effect; wraps as 16 bits
extern s32 g_DebugPortalIndex;        // the inspected portal
// The inspector's remembered button states: the first holds whether A was held at the last
// drawn frame; the others are kept for the inspector and nothing brings them up to date.
extern s32 g_DebugPortalsInputBuffer, g_DebugPortalsInputBuffer1, g_DebugPortalsInputBuffer2,
    g_DebugPortalsInputBuffer3, g_DebugPortalsInputBuffer4;

// The portal inspector: the input step with a null list (returns null), else the draw step
// (returns gdl unchanged). With no portals on the stage the index stays 0 and nothing changes.
Gfx_le* lvlPortalDebug7F0BDF10(Gfx_le* gdl);
// After a game stage's tick: the detail-edit table, the inspector's input and debug modes 4
// and 8.
void lvlDebugGameStageSteps(void);
// Debug modes 13 (sound test), 56 (screen position) and 12 (music test), on every stage.
void lvlDebugModes(void);

// The room renderer's portal highlight hook: told the inspected portal (-1 for none). Empty.
void bgRemoved7F0B9DF4(s32 portal);
