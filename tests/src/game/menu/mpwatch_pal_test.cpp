// The multiplayer overlay's input and flags in the PAL program (its countdown and timers).
#include "mpwatch_cases.h"
