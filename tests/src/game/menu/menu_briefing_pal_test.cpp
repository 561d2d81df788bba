// The briefing-family pages in the PAL program (50 ticks a second, the timer scaled to 1/60 s).
#include "menu_briefing_cases.h"
