#pragma once
// Stand-in for the audio manager and music calls the main loop, the scheduler and the stage
// load make; each does nothing until the audio module replaces this file.
#include "audio/music.h"
#include "audio/sfx.h"
#include "types.h"

// Audio start-up after the game's initialisation (heap, banks, the audio thread and its
// every-other-retrace scheduler client).
// Steps the music fade volumes; the scheduler calls it at every retrace.
// Stage load: the effect volume scale, the three music track volumes and the timed slots.
void sub_GAME_7F0C1364(void);
// The stage's music start state.
void sub_GAME_7F0C11FC(s32 stage);
// Stage unload: mission music state 0, all tracks stopped.
void set_missionstate_zero(void);
