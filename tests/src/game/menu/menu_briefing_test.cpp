// The briefing-family pages in the JP program.
#include "menu_briefing_cases.h"
