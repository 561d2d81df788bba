// The cast display of the JP program.
#include "menu_cast_cases.h"
