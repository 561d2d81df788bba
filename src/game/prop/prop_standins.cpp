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

s32 objTickPlayer(PropRecord* /*prop*/) {
    return TICKOP_NONE;
}
void handle_alarm_gas_timer_calldamage(void) {
    standinNote("handle_alarm_gas_timer_calldamage");
    g_RemoteMineOwnerTriggerFlag = 0;
}
void chrpropUpdateAutoaimTarget(void) {
    standinNote("chrpropUpdateAutoaimTarget");
}
Gfx_le* weaponRenderTracers(Gfx_le* gdl) {
    standinNote("weaponRenderTracers");
    return gdl;
}
void init_ejected_cartridges(void) {
    standinNote("init_ejected_cartridges");
    cartridges_eject = 0;
    g_gunDebKeyframeIndex = 0;
}
void alarmActivate(void) {
    standinNote("alarmActivate");
}
void alarmDeactivate(void) {
    standinNote("alarmDeactivate");
}
s32 alarmIsActive(void) {
    return alarm_timer > 0 ? 1 : 0;
}
void check_deactivate_gas_sound(void) {
    standinNote("check_deactivate_gas_sound");
}
void objFreePermanently(ObjectRecord* obj, s32 freeprop) {
    // The record type, so a trace shows which records went.
    standinNoteArg("objFreePermanently", reinterpret_cast<const u8*>(obj)[3] * 10 + freeprop);
}

void add_ammo_to_inventory(s32 /*kind*/, s32 /*amount*/, s32 /*showText*/, s32 /*playSound*/) {}
void set_sound_effect_for_weapontype_collection(s32 item) {
    standinNoteArg("set_sound_effect_for_weapontype_collection", item);
}
void display_text_for_weapon_in_lower_left_corner(s32 item) {
    standinNoteArg("display_text_for_weapon_in_lower_left_corner", item);
}
void sub_GAME_7F04F244(PropRecord* prop, coord2d** outline, s32* count, f32* top, f32* bottom) {
    ObjectRecord* obj = prop->obj;
    collision_data* cd = obj ? obj->ptr_allocated_collisiondata_block : nullptr;
    if (cd == nullptr || obj->header.state & PROPSTATE_NO_OBSTACLE) {
        return;
    }
    *outline = cd->polygon;
    *count = cd->edges;
    *top = cd->top;
    *bottom = cd->bottom;
}
f32 chrpropBBOXGetYmin(ModelRoData_BoundingBoxRecord* /*box*/) {
    return 0.0f;
}
void chrpropGetCollisionBounds(PropRecord* /*prop*/, f32* radius, f32* height, f32* floorOffset) {
    if (radius) {
        *radius = 0.0f;
    }
    if (height) {
        *height = 0.0f;
    }
    if (floorOffset) {
        *floorOffset = 0.0f;
    }
}
void countdownTimerSetVisible(s32 bits, bool show) {
    standinNoteArg(show ? "countdownTimerSetVisible on" : "countdownTimerSetVisible off", bits);
}
namespace {
f32 s_countdownValue = 0.0f;
bool s_countdownRunning = false;
} // namespace
void countdownTimerSetValue(f32 ticks) {
    s_countdownValue = ticks;
    standinNoteArg("countdownTimerSetValue", static_cast<s32>(ticks));
}
void countdownTimerSetRunning(bool running) {
    s_countdownRunning = running;
    standinNoteArg("countdownTimerSetRunning", running ? 1 : 0);
}
bool countdownTimerIsRunning(void) {
    return s_countdownRunning;
}
f32 countdownTimerGetValue(void) {
    return s_countdownValue;
}
void init_trigger_toxic_gas_effect(coord3d* /*pos*/) {
    standinNote("init_trigger_toxic_gas_effect");
}
Gfx_le* countdownTimerRender(Gfx_le* gdl) {
    standinNote("countdownTimerRender");
    return gdl;
}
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
void deactivate_alarm_sound_effect(void) {}
void drop_inventory(void) {}
s32 is_clock_drawn_onscreen(void) {
    return 0;
}

void sub_GAME_7F03D058(PropRecord* /*prop*/, s32 /*on*/) {}
void sub_GAME_7F04F218(PropRecord* /*prop*/, s32 /*on*/) {}
void sub_GAME_7F050DE8(Model* /*model*/) {}

Gfx_le* process_monitor_animation_microcode(Model* /*model*/, ModelNode* /*node*/, MonitorRecord* /*screen*/,
                                            Gfx_le* gdl, s32 depthMode, s32 /*opaqueFormat*/) {
    standinNoteArg("process_monitor_animation_microcode", depthMode);
    return gdl;
}
void sub_GAME_7F08BEEC(RenderPosView* matrices, s32 count) {
    standinNoteArg("sub_GAME_7F08BEEC", count);
    tolvviewTransformManyPosToViewMatrix(matrices, count);
}
void modelGetXYExtents(Model* /*model*/, f32* xmax, f32* xmin, f32* ymax, f32* ymin) {
    *xmax = *xmin = *ymax = *ymin = 0.0f;
}

ModelSkeleton skeleton_cctv = {};
ModelSkeleton skeleton_console_one_screen = {};
ModelSkeleton skeleton_console_four_screen = {};
void modelGetAxisExtents(Model* /*model*/, f32* max, f32* min, s32 /*axis*/) {
    *max = -1.0f;
    *min = 1.0f;
}

s32 objTestForInteract(PropRecord* /*prop*/) {
    return 1;
}
s32 propobjInteract(PropRecord* /*prop*/) {
    return TICKOP_NONE;
}

// ---- what the object tick calls ----
void objFree(ObjectRecord* /*obj*/, s32 /*freeprop*/, s32 regen) {
    standinNoteArg("objFree", regen);
}
s32 objGetOnscreenRenderBounds(PropRecord* /*prop*/, coord3d* /*pos*/, coord2d* /*min*/, coord2d* /*max*/) {
    standinNote("objGetOnscreenRenderBounds");
    return 0;
}
void projectRectCornersTo2D(coord3d* /*centre*/, coord2d* ext1, coord2d* ext2, coord2d* out1, coord2d* out2) {
    standinNote("projectRectCornersTo2D");
    *out1 = *ext1;
    *out2 = *ext2;
}
