// Stand-in for the front end's services that the player and stage code call.
#include "game/menu/frontend_services.h"

#include "game/stage/standin_trace.h"

#include "game/menu/frontend.h"

s32 disablePlayerActionsWhenPausedOrInMpMenu(void) {
    return 1;
}
void mpCalculateAwards(s32 arg) {
    standinNoteArg("mpCalculateAwards", arg);
}
void mpwatchSetStopPlayFlag(void) {
    standinNote("mpwatchSetStopPlayFlag");
}
s32 get_points_for_mp_player(s32 /*player*/) {
    return 0;
}
s32 mpwatchShouldDisplayGauges(void) {
    return 0;
}

Gfx_le* draw_watch_current_page(Gfx_le* gdl, Mtx* /*at*/, s32 /*transitioning*/) {
    standinNote("draw_watch_current_page");
    return gdl;
}
void sub_GAME_7F0A69A8(void) {}
void sub_GAME_7F0A6A80(void) {}
