// Stand-in for the bullet impact sparks.
#include "game/stage/sparks.h"

#include "game/stage/standin_trace.h"

void bullet_sparks_reset_all(void) {
    standinNote("bullet_sparks_reset_all");
}
void bullet_sparks_update_all(void) {
    standinNote("bullet_sparks_update_all");
}
void bullet_sparks_render_all(Gfx_le** /*gdl*/, s32 /*arg*/) {
    standinNote("bullet_sparks_render_all");
}
void bullet_moving_sparks_update(Gfx_le** /*gdl*/) {
    standinNote("bullet_moving_sparks_update");
}
