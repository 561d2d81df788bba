// The solo pages' synthetic files in the JP program.
#include "menu_briefing_synth_cases.h"
