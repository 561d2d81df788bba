// The end of a multiplayer match in the PAL program (its game-over countdown and title timer).
#include "mpwatch_awards_cases.h"
