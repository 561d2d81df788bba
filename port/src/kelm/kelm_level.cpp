// Stand-in for the remastered edition's HD level.
#include "kelm/kelm_level.h"

#include "game/stage/sky.h"
#include "game/stage/standin_trace.h"

int kelmLevelRouteWanted(int) {
    return 0;
}
void kelmLevelDoorsReady(void) {
    standinNote("kelmLevelDoorsReady");
}
void kelmLevelFogRoom(s32 /*room*/, const u32* /*primary*/, s32 /*primaryLen*/, const u32* /*secondary*/,
                      s32 /*secondaryLen*/) {}
void kelmLevelLoad(const char* /*bgFileName*/) {}
Gfx_le* kelmLevelRoomCull(Gfx_le* gdl, s32 /*room*/) {
    return gdl;
}
void* kelmLevelRoomData(s32 /*room*/, s32 /*kind*/, s32* len) {
    if (len) {
        *len = 0;
    }
    return nullptr;
}
s32 kelmLevelRoomNeed(s32 /*room*/) {
    return 0;
}
s32 kelmLevelRoomSkip(s32 /*room*/) {
    return 0;
}
void kelmLevelTickCamera(s32 /*authored*/, const void* /*view*/, const void* /*projection*/, f32 /*scale*/) {}
void kelmLevelTickWater(void) {}
s32 kelmLevelTilePassesShots(u64 /*tileWord*/) {
    return 0;
}
Gfx_le* portKelmFogApply(Gfx_le* gdl) {
    return gdl;
}
s32 portKelmFogObj(f32 /*depth*/, f32* /*fraction*/, f32* /*rgb*/) {
    return -1;
}
s32 portKelmRoomCentreCon(s32 /*room*/, f32* /*out*/) {
    return 0;
}
s32 portKelmRoomsActive(void) {
    return 0;
}
Gfx_le* portKelmRoomsFogLine(Gfx_le* gdl, s32 /*min*/, s32 /*max*/) {
    return gdl;
}
void portKelmRoomsTickFar(void) {}
f32 portKelmRoomVtxScale(s32 /*room*/) {
    return 1.0f;
}
Gfx_le* portSkyRenderHook(Gfx_le* gdl) {
    return skyRender(gdl);
}
