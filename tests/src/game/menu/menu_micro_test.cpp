// The emulator menu of the JP program.
#include "menu_micro_cases.h"
