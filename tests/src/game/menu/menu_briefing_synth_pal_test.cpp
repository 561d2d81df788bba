// The solo pages' synthetic files in the PAL program.
#include "menu_briefing_synth_cases.h"
