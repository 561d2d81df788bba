// The heads-up display in the 50 Hz program.
#include "hud_cases.h"
