// The solo watch menu's pages in the JP program.
#include "watch_draw_cases.h"
