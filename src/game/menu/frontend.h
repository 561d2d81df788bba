#pragma once
// Front-end state and calls other modules make. Stand-in for the front end: its globals with
// their boot values, the title-stage calls and the save entry points, which keep the selection
// and do nothing else. The demo calls are the demo module's; the multiplayer settings are the
// set-up pages'.
#include <atomic>

#include "PR/gbi_types.h"
#include "game/menu/menu.h"
#include "game/menu/mission_result.h"
#include "game/menu/mp_players.h"
#include "game/menu/mp_setup.h"
#include "game/menu/ramrom.h"
#include "game/menu/savefile.h"
#include "types.h"

extern u8 g_CheatActivated[75];

// The values the front end starts with (also set again by the boot initialiser).
void frontendSetBootValues(void);

s32 get_selected_difficulty(void);

