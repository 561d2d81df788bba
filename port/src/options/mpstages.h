#pragma once
// The multiplayer stage list in use: the game's 12 stages and, while "Game.CutContent" is on,
// the two left-out ones. Also the settings-cycle freeze and the animation watchdog, which
// are stand-ins (the screenshot test never runs; the watchdog logs nothing).
#include "game/menu/mp_stages.h"
#include "types.h"

void mpStagesRebuild(void);
mp_stage_setup* mpStagesTable(void);
s32 mpStagesCount(void);

s32 optionsSettingsCycleFreeze(void);
void d318WatchdogTick(void);
// Test seam: the settings-cycle freeze.
void optionsSetSettingsCycleFreezeForTest(s32 on);
