// The cast display of the PAL program (50 Hz constants).
#include "menu_cast_cases.h"
