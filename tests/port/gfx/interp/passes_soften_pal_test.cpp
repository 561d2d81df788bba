// Late softening in the PAL program (see passes_soften.h).
#include "passes_soften.h"
