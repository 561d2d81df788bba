// The heads-up counters and sight in the 50 Hz program (its number rows sit lower).
#include "gun_hud_cases.h"
