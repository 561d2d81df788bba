// Stand-in for the background.
#include "game/stage/bg.h"

#include "game/stage/standin_trace.h"

void bgInit(void) {
    standinNote("bgInit");
}
void load_bg_file(s32 stage) {
    standinNoteArg("load_bg_file", stage);
}
void cleanup_rooms(void) {
    standinNote("cleanup_rooms");
}
void bgRoomVisibilityRelated(void) {
    standinNote("bgRoomVisibilityRelated");
}
Gfx_le* bgLevelRender(Gfx_le* gdl) {
    standinNote("bgLevelRender");
    return gdl;
}
void updateRoomStatusFlags(void) {
    standinNote("updateRoomStatusFlags");
}
void sub_GAME_7F092E50(void) {
    standinNote("sub_GAME_7F092E50");
}
