// Stand-in for the texture table's boot conversion of sizes into running offsets.
#include "game/tex/tex.h"

#include "game/stage/standin_trace.h"

void image_entries_load(void) {
    standinNote("image_entries_load");
}
