// Stand-in for the watch: noted only.
#include "game/player/tolvwatch.h"

#include "game/stage/standin_trace.h"

void trigger_solo_watch_menu(s32 forceClose) {
    standinNoteArg("trigger_solo_watch_menu", forceClose);
}
void tolvviewWatchAnimationTick(void) {
    standinNote("tolvviewWatchAnimationTick");
}
void tolvviewTriggerWatchZoom(f32 /*fovy*/) {}
void tolvviewUpdateWatchZoomIn(void) {}
void tolvviewPlayerStopAudioForPause(void) {
    standinNote("tolvviewPlayerStopAudioForPause");
}
