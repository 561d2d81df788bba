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
void* bullet_spark_create(coord3d* /*pos*/, s32 kind, f32 /*size*/, s32 room) {
    standinNoteArg("bullet_spark_create", kind);
    standinNoteArg("bullet_spark_create room", room);
    return nullptr;
}
