#pragma once
// Stand-in for the animated water texture effect: nothing moves.
#include "types.h"

void sub_GAME_7F092E50(void); // advances the phases once a frame
