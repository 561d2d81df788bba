// Late softening in the JP program (see passes_soften.h).
#include "passes_soften.h"
