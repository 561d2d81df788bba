#pragma once
// Stand-in for the glass shards: the pool the teardown clears. No pool is allocated, so no
// shard moves or is drawn.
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

void alloc_shattered_window_pieces(void);
void update_broken_windows(void);
Gfx_le* glassRenderShards(Gfx_le* gdl);
