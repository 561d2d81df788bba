#pragma once
// Glass shards: the stage's pool of small spinning triangles that windows, screens and shot
// lights burst into, their motion under gravity and their drawing. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct s_shattered_window_piece {
    s32 active; // 0 free, else the age in ticks plus 1
    coord3d pos;
    coord3d rot;
    coord3d velocity;
    coord3d angvel;
    struct {
        s16 x, y, z, flag, s, t;
        s8 nx, ny, nz;
        u8 alpha;
    } vtx[3];
};
static_assert(sizeof(s_shattered_window_piece) == 100);

extern s_shattered_window_piece* ptr_shattered_window_pieces;
extern s32 SHATTERED_WINDOW_PIECES_BUFFER_LEN;
extern s32 g_NextShardNum; // the ring's next entry

constexpr s32 kShardLifetime = 150; // ticks
constexpr s32 kShardTickCap = 15;   // ticks a frame moves shards at most

// Stage load: the pool from the stage bank, 200 shards shared by the players, half of that on
// the two busiest stages.
void alloc_shattered_window_pieces(void);
// One shard at `pos` (world units) turned by `angle` about x; `size` scales its corners. A full
// ring takes its oldest entry.
void glassCreateShard(coord3d* pos, f32 angle, f32 size);
// Shatters the pane [xmin, xmax] × [ymin, ymax] of the frame at `pos` whose axes are `xaxis`,
// `yaxis`, `zaxis` (their lengths scale the bounds) into a grid of shards, with the glass sound.
void sub_GAME_7F0A1DA0(coord3d* pos, coord3d* xaxis, coord3d* yaxis, coord3d* zaxis, f32 xmin, f32 xmax,
                       f32 ymin, f32 ymax);
// The logic tick's motion: this frame's ticks, 15 at most.
void update_broken_windows(void);
// Draws the live shards for the current player; returns the new end.
Gfx_le* glassRenderShards(Gfx_le* gdl);
