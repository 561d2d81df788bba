#pragma once
// The multiplayer radar in each player's view: the radar picture near the view's top right,
// the player's own dot in the middle and a dot for every other living player, by direction
// and distance.
#include "PR/gbi_types.h"
#include "types.h"

// The current player's radar; nothing with one player, while its overlay is open, while it is
// dead or under the no-radar cheat.
Gfx_le* display_red_blue_on_radar(Gfx_le* gdl);
