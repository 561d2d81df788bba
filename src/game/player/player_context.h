#pragma once
// The players in play and the current one, as the host runtime asks about them. The player
// records themselves belong to the player module; here they are only counted and selected.
#include "types.h"

struct player;

constexpr s32 kMaxPlayers = 4;

extern player* g_playerPointers[kMaxPlayers]; // null for an empty slot
extern player* g_CurrentPlayer;

// The number of players in play (1 to 4 once players are built): the non-null slots.
s32 getPlayerCount(void);

// Makes player `playernum` (0-3) current.
void set_cur_player(s32 playernum);
// Index 0-3 of the current player, the player whose pass is running.
s32 get_cur_playernum(void);

// Fills the first `count` slots (0 to 4) with stand-in records and empties the rest; player 0
// becomes current. Used where no player module builds the records.
void playerContextSetPlayerCount(s32 count);
