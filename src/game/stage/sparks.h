#pragma once
// Stand-in for the bullet impact sparks: none are made, moved or drawn.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

void bullet_sparks_reset_all(void);
void bullet_sparks_update_all(void);
void bullet_sparks_render_all(Gfx_le** gdl, s32 arg);
void bullet_moving_sparks_update(Gfx_le** gdl); // the 50 Hz program's moving sparks
// Takes a spark for a bullet's impact; here noted as "bullet_spark_create" with the kind and
// the room, and none is made (null).
void* bullet_spark_create(coord3d* pos, s32 kind, f32 size, s32 room);
