// Stand-in for the character services not built yet.
#include "game/chr/chrai.h"

#include "game/stage/standin_trace.h"

s32 sub_GAME_7F02D630(ChrRecord* /*chr*/, s32 /*hand*/, coord3d* /*out*/) {
    return 0;
}
