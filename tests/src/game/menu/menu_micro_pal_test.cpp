// The emulator menu of the PAL program, which has none.
#include "menu_micro_cases.h"
