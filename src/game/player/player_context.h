#pragma once
// The players in play and the current one, as the host runtime asks about them: slot
// management, the frame's shuffled order and the current player's view values. Stand-in for
// the player module's record handling (the record is the stand-in of game/player/player.h).
#include "PR/gbi_types.h"
#include "types.h"

struct player;
struct player_data;

constexpr s32 kMaxPlayers = 4;

extern player* g_playerPointers[kMaxPlayers]; // null for an empty slot
extern player* g_CurrentPlayer;
extern player_data g_playerPlayerData[kMaxPlayers]; // statistics and options, never freed
extern player_data* g_playerPerm;                   // the current player's

// The number of players in play (1 to 4 once players are built): the non-null slots.
s32 getPlayerCount(void);

// Makes player `playernum` (0-3) current.
void set_cur_player(s32 playernum);
// Index 0-3 of the current player, the player whose pass is running.
s32 get_cur_playernum(void);

// Fills the first `count` slots (0 to 4) with stand-in records and empties the rest; player 0
// becomes current. Used where no player module builds the records.
void playerContextSetPlayerCount(s32 count);

// Boot: every player's perspective and height scale back to 1.
void default_player_perspective_and_height(void);
// Stage load: no players, no current player, shuffled order 0, 1, 2, 3.
void reset_play_data_ptrs(void);
// Stage load: one record per slot (at least one) from the stage bank; player 0 current. With
// 0 (the title stage) the record takes the video layer's current view rectangle.
void init_player_data_ptrs_construct_viewports(s32 playercount);
// Test seam: this frame's order of the four player ids.
void playerContextSetShuffledForTest(const s32 order[kMaxPlayers]);
// Shuffles the four player ids with the game random generator (this frame's order).
void shuffle_player_ids(void);
// The n-th occupied player in the frame's shuffled order (0 when there is none).
s32 get_nth_player_from_shuffled(s32 n);
// How many present players precede this one in the shuffled order.
s32 get_player_position_in_shuffled(s32 current_player_num);

// The current player's view values (no effect without a current player).
void currentPlayerSetScreenSize(f32 width, f32 height);
void currentPlayerSetScreenPosition(f32 left, f32 top);
void currentPlayerSetPerspective(f32 near, f32 fovy, f32 aspect);
void currentPlayerSetCameraScale(void);
void currentPlayerSetProjectionMatrix(Mtx* matrix);
void currentPlayerSetProjectionMatrixF(Mtxf* matrix);
