// The mission result in the PAL program (50 ticks a second, the timer scaled to 1/60 s).
#include "mission_result_cases.h"
