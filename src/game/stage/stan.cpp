// Stand-in for the stand tiles.
#include "game/stage/stan.h"

#include "game/stage/standin_trace.h"

void stanInit(void) {
    standinNote("stanInit");
}
void debugStanView(s8 /*stickx*/, s8 /*sticky*/, u16 buttons) {
    standinNoteArg("debugStanView", buttons);
}
Gfx_le* stanRenderDebugStanView(Gfx_le* gdl) {
    standinNote("stanRenderDebugStanView");
    return gdl;
}
Gfx_le* sub_GAME_7F0B303C(Gfx_le* gdl) {
    standinNote("sub_GAME_7F0B303C");
    return gdl;
}
Gfx_le* sub_GAME_7F0B3034(Gfx_le* gdl) {
    standinNote("sub_GAME_7F0B3034");
    return gdl;
}
Gfx_le* sub_GAME_7F0B312C(Gfx_le* gdl, u32 /*colour*/) {
    standinNote("sub_GAME_7F0B312C");
    return gdl;
}
Gfx_le* sub_GAME_7F0B3024(Gfx_le* gdl, StandTile* /*tile*/, u32 /*colour*/) {
    standinNote("sub_GAME_7F0B3024");
    return gdl;
}
StandTile* stanMatchTileName(const char* /*name*/) {
    return nullptr;
}
