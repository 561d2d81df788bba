#pragma once
// Stand-in for the stage debug keys and the portal inspector: the debug menu is never open,
// so none of them acts. The texture detail-edit table lives in the stage bank and is
// forgotten at every stage load.
#include "PR/gbi_types.h"
#include "types.h"

extern u32* D_800483C8; // texture detail-edit table, null when none

// Input step with a null list, draw step otherwise.
Gfx_le* lvlPortalDebug7F0BDF10(Gfx_le* gdl);
// The debug steps after a game stage's tick.
void lvlDebugGameStageSteps(void);
// Debug modes 13, 56 and 12, on every stage.
void lvlDebugModes(void);
