// Stand-in for the audio manager and music calls: no sound is made yet.
#include "audio/music_standin.h"

void sub_GAME_7F0C1364(void) {}
void sub_GAME_7F0C11FC(s32 /*stage*/) {}
void set_missionstate_zero(void) {}
