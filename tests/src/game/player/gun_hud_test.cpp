// The heads-up counters and sight in the 60 Hz program.
#include "gun_hud_cases.h"
