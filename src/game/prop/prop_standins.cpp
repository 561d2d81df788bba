// Stand-in for the parts of the props, objects and effects not built yet.
#include "game/prop/prop_standins.h"

#include "game/chr/chrlv_action.h"
#include "game/chr/chrrecord.h"
#include "game/prop/chrprop.h"
#include "game/prop/hitscan.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/prop/projectile.h"
#include "game/player/gun_projectiles.h"
#include "game/model/model.h"

#include "game/stage/bg_rooms.h"
#include "game/stage/setup.h"
#include "game/stage/standin_trace.h"
#include "game/player/tolvcam.h"

#include <utility>

void sub_GAME_7F08BEEC(RenderPosView* matrices, s32 count) {
    standinNoteArg("sub_GAME_7F08BEEC", count);
    tolvviewTransformManyPosToViewMatrix(matrices, count);
}

ModelSkeleton skeleton_cctv = {};
