// Stand-in for the texture tables and pools.
#include "game/tex/tex.h"

#include "game/stage/standin_trace.h"

void image_entries_load(void) {
    standinNote("image_entries_load");
}
void texReset(void) {
    standinNote("texReset");
}
