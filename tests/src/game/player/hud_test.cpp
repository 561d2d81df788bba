// The heads-up display in the 60 Hz program.
#include "hud_cases.h"
