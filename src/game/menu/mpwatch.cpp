// Stand-in for the multiplayer pause and score overlay.
#include "game/menu/mpwatch.h"

#include "game/stage/standin_trace.h"

namespace {
s32 s_paused = 0;
} // namespace

void mpwatchUnpauseGame(void) {
    standinNote("mpwatchUnpauseGame");
    s_paused = 0;
}
void mpwatchMenuTick(void) {
    standinNote("mpwatchMenuTick");
}
Gfx_le* mp_watch_menu_display(Gfx_le* gdl) {
    standinNote("mp_watch_menu_display");
    return gdl;
}
s32 checkGamePaused(void) {
    return s_paused;
}
void mpwatchSetPausedForTest(s32 paused) {
    s_paused = paused;
}
