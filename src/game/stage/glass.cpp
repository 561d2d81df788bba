// Stand-in for the glass shards.
#include "game/stage/glass.h"

#include "game/stage/standin_trace.h"

s_shattered_window_piece* ptr_shattered_window_pieces = nullptr;
s32 SHATTERED_WINDOW_PIECES_BUFFER_LEN = 0;

void alloc_shattered_window_pieces(void) {
    standinNote("alloc_shattered_window_pieces");
    ptr_shattered_window_pieces = nullptr;
    SHATTERED_WINDOW_PIECES_BUFFER_LEN = 0;
}
void update_broken_windows(void) {
    standinNote("update_broken_windows");
}
Gfx_le* glassRenderShards(Gfx_le* gdl) {
    standinNote("glassRenderShards");
    return gdl;
}
