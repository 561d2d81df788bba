// The solo watch menu's pages in the PAL program (its lower positions).
#include "watch_draw_cases.h"
