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

s32 g_NumExplosionEntries = 0;
ExplosionRecord* g_ExplosionBuffer = nullptr;
s32 g_ExplosionBufferLen = 0;
SmokeRecord* g_SmokeBuffer = nullptr;
s32 g_SmokeBufferLen = 0;

s32 explosionTick(PropRecord* /*prop*/) {
    return TICKOP_NONE;
}
s32 explosionSmokeTick(PropRecord* /*prop*/) {
    return TICKOP_NONE;
}
s32 objTickPlayer(PropRecord* /*prop*/) {
    return TICKOP_NONE;
}
s32 weaponTickPlayer(PropRecord* /*prop*/) {
    return TICKOP_NONE;
}
void handle_alarm_gas_timer_calldamage(void) {
    standinNote("handle_alarm_gas_timer_calldamage");
}
void chrpropUpdateAutoaimTarget(void) {
    standinNote("chrpropUpdateAutoaimTarget");
}
Gfx_le* weaponRenderTracers(Gfx_le* gdl) {
    standinNote("weaponRenderTracers");
    return gdl;
}
void explosionUpdateFlyingParticles(void) {
    standinNote("explosionUpdateFlyingParticles");
}
Gfx_le* explosionRenderFlyingParticles(Gfx_le* gdl) {
    standinNote("explosionRenderFlyingParticles");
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
s32 chrobjTestPointPolygonCollision(coord3d* /*point*/, f32 /*radius*/, coord2d* /*polygon*/, s32 /*edges*/) {
    return 0;
}
s32 chrobjTestPolygonsTouchingOrOverlap2D(coord2d* /*first*/, s32 /*firstCount*/, coord2d* /*second*/,
                                          s32 /*secondCount*/) {
    return 0;
}
void something_with_generating_object(ChrRecord* /*chr*/, s32 model, s32 item, u32 propflags,
                                      void* /*weapon*/, void* /*itemmodel*/) {
    standinNoteArg("something_with_generating_object", model);
    standinNoteArg("something_with_generating_object item", item);
    standinNoteArg("something_with_generating_object flags", static_cast<s32>(propflags));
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
void explosionCreate(PropRecord* /*owner*/, coord3d* /*pos*/, StandTile* /*tile*/, s16 type, s32 /*flags*/,
                     s32 /*player*/, u8* rooms, s32 /*extra*/) {
    standinNoteArg("explosionCreate", type);
    standinNoteArg("explosionCreate room", rooms != nullptr ? rooms[0] : -1);
}
Gfx_le* explosionRenderScorchBuffer(Gfx_le* gdl) {
    return gdl;
}
void explosionScreenShake(coord3d* /*viewpos*/, coord3d* /*look*/, coord3d* out) {
    if (out) {
        *out = {{0.0f, 0.0f, 0.0f}};
    }
}
s32 is_clock_drawn_onscreen(void) {
    return 0;
}
void maybe_detonate_object_and_its_children(PropRecord* /*prop*/, f32 /*damage*/, coord3d* /*pos*/,
                                            s32 /*weapon*/, s32 /*owner*/) {}
void objDetach(PropRecord* prop) {
    // Only the unlinking: the model's attachment and the firing stop come with the object code.
    PropRecord* parent = prop->parent;
    if (parent == nullptr) {
        return;
    }
    chrpropDetach(prop);
    if ((parent->type == PROP_TYPE_CHR || parent->type == PROP_TYPE_VIEWER) && parent->chr != nullptr) {
        ChrRecord* chr = parent->chr;
        if (chr->handle_positiondata_hat == prop) {
            chr->handle_positiondata_hat = nullptr;
        }
        for (PropRecord*& held : chr->weapons_held) {
            if (held == prop) {
                held = nullptr;
            }
        }
    }
}
namespace {
PropRecord* standinCreate(ObjectRecord* obj, PROP_TYPE type) {
    PropRecord* prop = chrpropAllocate();
    if (prop) {
        prop->type = type;
        prop->obj = obj;
        obj->prop = prop;
    }
    return prop;
}

} // namespace

void projectileSetSticky(PropRecord* /*prop*/) {}
void setSixExplosionAndSmokeEntries(void) {
    standinNote("setSixExplosionAndSmokeEntries");
}
void sub_GAME_7F03FDA8(PropRecord* /*prop*/) {}
void sub_GAME_7F04F218(PropRecord* /*prop*/, s32 /*on*/) {}
PropRecord* sub_GAME_7F051DD8(WeaponObjRecord* weapon, ModelFileHeader* /*header*/) {
    return standinCreate(&weapon->base, PROP_TYPE_WEAPON);
}
void sub_GAME_7F052030(WeaponObjRecord* weapon, ChrRecord* /*chr*/) {
    standinNoteArg("sub_GAME_7F052030", tagGetCommandIndex(&weapon->base));
}
void hatAssignToChr(HatRecord* hat, ChrRecord* /*chr*/) {
    standinNoteArg("hatAssignToChr", tagGetCommandIndex(&hat->base));
}
void sub_GAME_7F056690(void) {}
void trigger_remote_mine_detonation(void) {}
void objFreeEmbedmentOrProjectile(PropRecord* /*prop*/) {}
void sub_GAME_7F050DE8(Model* /*model*/) {}
Gfx_le* explosionRenderPropExplosion(PropRecord* /*prop*/, Gfx_le* gdl, s32 withalpha) {
    standinNoteArg("explosionRenderPropExplosion", withalpha);
    return gdl;
}
Gfx_le* explosionRenderPropSmoke(PropRecord* /*prop*/, Gfx_le* gdl, s32 withalpha) {
    standinNoteArg("explosionRenderPropSmoke", withalpha);
    return gdl;
}

void chrRenderHeldWeapon(ChrRecord* /*chr*/, s32 /*hand*/, ModelHitEntry** /*list*/) {}
s32 get_hat_model(PropRecord* /*prop*/) {
    return 0;
}
Gfx_le* process_monitor_animation_microcode(Model* /*model*/, ModelNode* /*node*/, MonitorRecord* /*screen*/,
                                            Gfx_le* gdl, s32 depthMode, s32 /*opaqueFormat*/) {
    standinNoteArg("process_monitor_animation_microcode", depthMode);
    return gdl;
}
void sub_GAME_7F08BEEC(RenderPosView* matrices, s32 count) {
    standinNoteArg("sub_GAME_7F08BEEC", count);
    tolvviewTransformManyPosToViewMatrix(matrices, count);
}
void propobjSetDropped(PropRecord* /*prop*/, s32 droptype) {
    standinNoteArg("propobjSetDropped", droptype);
}
s32 objDrop(PropRecord* prop) {
    standinNote("objDrop");
    objDetach(prop);
    return 0;
}

ModelSkeleton skeleton_cctv = {};
void objBreakCCTVGlass(ObjectRecord* /*obj*/) {
    standinNote("objBreakCCTVGlass");
}
void objBounce(ObjectRecord* /*obj*/, coord3d* /*dir*/) {
    standinNote("objBounce");
}
void objApplyDamage(ObjectRecord* /*obj*/, f32 /*damage*/, coord3d* /*pos*/, s32 weapon, s32 /*player*/) {
    standinNoteArg("objApplyDamage", weapon);
}

PropRecord* g_PropBlockedStandIn = nullptr;

s32 objTestForInteract(PropRecord* /*prop*/) {
    return 1;
}
s32 propobjInteract(PropRecord* /*prop*/) {
    return TICKOP_NONE;
}

s32 sub_GAME_7F0448A8(PropRecord* prop) {
    return prop != g_PropBlockedStandIn;
}

// ---- what the object tick calls ----
s32 (*g_ObjMoveStandIn)(ObjectRecord* obj, coord3d* pos, coord3d* contact, coord3d* normal) = nullptr;
s32 objTryMovePropWithCollision(ObjectRecord* obj, coord3d* pos, coord3d* contact, coord3d* normal) {
    if (g_ObjMoveStandIn) {
        return g_ObjMoveStandIn(obj, pos, contact, normal);
    }
    obj->runtime_pos = *pos;
    if (obj->prop) {
        obj->prop->pos = *pos;
    }
    return 1;
}
void objSettle(ObjectRecord* obj, coord3d* /*prevXAxis*/) {
    standinNote("objSettle");
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE && obj->projectile) {
        static_cast<Projectile*>(obj->projectile)->flags &= ~PROJECTILEFLAG_AIRBORNE;
    }
}
void objFree(ObjectRecord* /*obj*/, s32 /*freeprop*/, s32 regen) {
    standinNoteArg("objFree", regen);
}
s32 objEmbed(PropRecord* /*prop*/, PropRecord* /*host*/, Model* /*model*/, ModelNode* /*node*/) {
    return 0;
}
void projectileFree(Projectile* /*proj*/) {
    standinNote("projectileFree");
}
s32 objGetOnscreenRenderBounds(PropRecord* /*prop*/, coord3d* /*pos*/, coord2d* /*min*/, coord2d* /*max*/) {
    standinNote("objGetOnscreenRenderBounds");
    return 0;
}
void detonate_proxmine_In_range(coord3d* /*pos*/) {}
void explosionCreateSmoke(coord3d* /*pos*/, StandTile* /*tile*/, s16 type, u8* /*rooms*/,
                          s32 /*fixedrooms*/) {
    standinNoteArg("explosionCreateSmoke", type);
}
void sub_GAME_7F0439B8(ObjectRecord* /*obj*/, coord3d* /*contact*/, StandTile* /*tile*/,
                       coord3d* /*normal*/) {}
s32 g_GlassOpacityStandIn = 255;
s32 glassCalculateOpacity(coord3d* /*pos*/, f32 /*nearDist*/, f32 /*farDist*/, f32 /*minAlpha*/) {
    return g_GlassOpacityStandIn;
}
void chrobjWeaponTick(PropRecord* /*prop*/) {}
void sub_GAME_7F04424C(PropRecord* /*child*/) {}
void sub_GAME_7F0442DC(PropRecord* /*child*/) {}
void objDropRecursively(PropRecord* /*prop*/) {}

namespace {
struct GunfireShown {
    PropRecord* prop;
    s32 firing;
};
GunfireShown s_gunfire[16] = {};
} // namespace

void weaponSetGunfireVisible(PropRecord* prop, s32 firing) {
    if (prop == nullptr) {
        return;
    }
    GunfireShown* free = nullptr;
    for (GunfireShown& g : s_gunfire) {
        if (g.prop == prop) {
            g = firing ? GunfireShown{prop, firing} : GunfireShown{};
            return;
        }
        if (g.prop == nullptr && free == nullptr) {
            free = &g;
        }
    }
    if (free != nullptr && firing) {
        *free = {prop, firing};
    }
}

s32 weaponIsGunfireVisible(PropRecord* prop) {
    for (const GunfireShown& g : s_gunfire) {
        if (prop != nullptr && g.prop == prop) {
            return g.firing;
        }
    }
    return 0;
}
