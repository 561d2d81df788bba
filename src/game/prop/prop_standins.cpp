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

namespace {
WeaponObjRecord s_twinObjects[kTwinObjectCount];
Model s_twinModels[kTwinObjectCount];
Projectile s_twinProjectiles[kTwinObjectCount];
s32 s_twinsTaken = 0;
} // namespace
bool g_CreateObjectStandInFull = false;
void createObjectStandInReset(void) {
    s_twinsTaken = 0;
    g_CreateObjectStandInFull = false;
}
WeaponObjRecord* createObjectStandInTwin(s32 i) {
    return i >= 0 && i < s_twinsTaken ? &s_twinObjects[i] : nullptr;
}
ObjectRecord* create_new_item_instance_of_model(s32 model, s32 item) {
    standinNoteArg("create_new_item_instance_of_model", model);
    standinNoteArg("create_new_item_instance_of_model item", item);
    if (g_CreateObjectStandInFull || s_twinsTaken >= kTwinObjectCount) {
        return nullptr;
    }
    PropRecord* prop = chrpropAllocate();
    if (prop == nullptr) {
        return nullptr;
    }
    const s32 i = s_twinsTaken++;
    WeaponObjRecord* w = &s_twinObjects[i];
    *w = WeaponObjRecord{};
    w->base.header.type = PROPDEF_COLLECTABLE;
    w->base.obj = static_cast<s16>(model);
    w->weaponnum = static_cast<u8>(item);
    w->LinkedWeaponType = -1;
    w->timer = -1;
    s_twinModels[i] = Model{};
    s_twinModels[i].scale = kTwinModelScale;
    w->base.model = &s_twinModels[i];
    s_twinProjectiles[i] = Projectile{};
    w->base.projectile = &s_twinProjectiles[i];
    w->base.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
    prop->type = PROP_TYPE_WEAPON;
    prop->weapon = w;
    w->base.prop = prop;
    return &w->base;
}

void sub_GAME_7F08BEEC(RenderPosView* matrices, s32 count) {
    standinNoteArg("sub_GAME_7F08BEEC", count);
    tolvviewTransformManyPosToViewMatrix(matrices, count);
}

ModelSkeleton skeleton_cctv = {};
