#pragma once
// The front end's services that the player and stage code call: it brings in the watch menu's,
// the multiplayer pages' and the overlay's headers for its callers.
#include "PR/gbi_types.h"
#include "game/menu/game_settings.h"
#include "game/menu/mission_result.h"
#include "game/menu/mp_players.h"
#include "game/menu/mpradar.h"
#include "game/menu/mpwatch.h"
#include "game/menu/ramrom.h"
#include "game/menu/savefile.h"
#include "game/menu/watch.h"
#include "game/menu/watch_draw.h"
#include "types.h"

