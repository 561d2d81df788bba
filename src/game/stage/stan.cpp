// Stand-in for the stand tiles.
#include "game/stage/stan.h"

#include <cstring>

#include "game/stage/standin_trace.h"

namespace {
const char* s_tileName = nullptr;
StandTile* s_tile = nullptr;
} // namespace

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
Gfx_le* sub_GAME_7F0B3024(Gfx_le* gdl, StandTile* /*tile*/, u32 colour) {
    standinNoteArg("sub_GAME_7F0B3024", static_cast<s32>(colour));
    return gdl;
}
StandTile* stanMatchTileName(const char* name) {
    return s_tileName && name && std::strcmp(name, s_tileName) == 0 ? s_tile : nullptr;
}
void stanSetTileNameForTest(const char* name, StandTile* tile) {
    s_tileName = name;
    s_tile = tile;
}
