#pragma once
// Stand-in for the parts of the props, objects and effects not built yet: the explosion and
// smoke slots the teardown walks, the object services, the object and effect ticks and the drawing of
// explosions and smoke. No explosion or smoke is made.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "game/prop/speedcurve.h" // chrobjApplySpeed, which the player's ducking uses
#include "game/prop/obj_damage.h" // the held weapons, which the services and the hits use
#include "types.h"

#include <vector>

struct PropRecord;
struct ObjectRecord;
struct ChrRecord;
struct StandTile;
struct DoorRecord;
struct WeaponObjRecord;
struct HatRecord;
struct Model;
struct ModelFileHeader;
struct MonitorRecord;
struct ModelRoData_BoundingBoxRecord;
struct ModelNode;
union RenderPosView;
struct ALSoundState;

struct ExplosionRecord {
    PropRecord* prop;
};
struct SmokeRecord {
    PropRecord* prop;
};

extern s32 g_NumExplosionEntries; // the explosion screen-shake countdown
extern ExplosionRecord* g_ExplosionBuffer;
extern s32 g_ExplosionBufferLen;
extern SmokeRecord* g_SmokeBuffer;
extern s32 g_SmokeBufferLen;

// The ticks the prop passes call by type: each returns a TICKOP.
s32 explosionTick(PropRecord* prop);
s32 explosionSmokeTick(PropRecord* prop);
s32 objTickPlayer(PropRecord* prop);
s32 weaponTickPlayer(PropRecord* prop);
// The alarm, gas and countdown-timer update, once a frame.
void handle_alarm_gas_timer_calldamage(void);
void chrpropUpdateAutoaimTarget(void);
Gfx_le* weaponRenderTracers(Gfx_le* gdl);
void explosionUpdateFlyingParticles(void);
Gfx_le* explosionRenderFlyingParticles(Gfx_le* gdl);
void init_ejected_cartridges(void);

// Raises the alarm; here it only notes the call.
void alarmActivate(void);
void alarmDeactivate(void);
// Whether the alarm sounds (its timer runs).
s32 alarmIsActive(void);
void check_deactivate_gas_sound(void);
void objFreePermanently(ObjectRecord* obj, s32 freeprop);

// ---- further services the stage and player code call ----
void add_ammo_to_inventory(s32 kind, s32 amount, s32 showText, s32 playSound);
// The pickup sound and the HUD's pickup text of a weapon; here each only notes the item.
void set_sound_effect_for_weapontype_collection(s32 item);
void display_text_for_weapon_in_lower_left_corner(s32 item);
// The collision outline of an object or door and its heights; here its collision block as it
// stands (none for an object that is no obstacle).
void sub_GAME_7F04F244(PropRecord* prop, coord2d** outline, s32* count, f32* top, f32* bottom);
s32 chrobjTestPointPolygonCollision(coord3d* point, f32 radius, coord2d* polygon, s32 edges);
s32 chrobjTestPolygonsTouchingOrOverlap2D(coord2d* first, s32 firstCount, coord2d* second, s32 secondCount);
// Creates a held-weapon object of `model` for `item` in the character's hand (flag 0x10000000:
// the left hand).
void something_with_generating_object(ChrRecord* chr, s32 model, s32 item, u32 propflags, void* weapon,
                                      void* itemmodel);
void countdownTimerSetVisible(s32 bits, bool show);
// The HUD countdown's value in ticks and whether it runs: kept as set, noted as
// "countdownTimerSetValue" and "countdownTimerSetRunning"; it never counts here.
void countdownTimerSetValue(f32 ticks);
void countdownTimerSetRunning(bool running);
bool countdownTimerIsRunning(void);
f32 countdownTimerGetValue(void);
// Starts the toxic gas at a position; noted.
void init_trigger_toxic_gas_effect(coord3d* pos);
Gfx_le* countdownTimerRender(Gfx_le* gdl);
// Notes the model and the item ("create_new_item_instance_of_model" and "... item") and hands
// back a twin weapon record (weapon, timer -1) with a prop from the pool, a model of scale
// kTwinModelScale without a file, and a projectile; any model number is taken. Null once
// kTwinObjectCount twins are out (until createObjectStandInReset), while
// g_CreateObjectStandInFull is set, or when no prop is free.
ObjectRecord* create_new_item_instance_of_model(s32 model, s32 item);
inline constexpr s32 kTwinObjectCount = 4;
inline constexpr f32 kTwinModelScale = 0.5f;
extern bool g_CreateObjectStandInFull;
void createObjectStandInReset(void);
WeaponObjRecord* createObjectStandInTwin(s32 i); // the i-th handed out, or null
void deactivate_alarm_sound_effect(void);
void drop_inventory(void);
void explosionCreate(PropRecord* owner, coord3d* pos, StandTile* tile, s16 type, s32 flags, s32 player,
                     u8* rooms, s32 extra);
Gfx_le* explosionRenderScorchBuffer(Gfx_le* gdl);
void explosionScreenShake(coord3d* viewpos, coord3d* look, coord3d* out);
s32 is_clock_drawn_onscreen(void);
void maybe_detonate_object_and_its_children(PropRecord* prop, f32 damage, coord3d* pos, s32 weapon,
                                            s32 owner);
// Takes a prop off its parent (and out of a carrying character's hands or hat).
void objDetach(PropRecord* prop);
void projectileSetSticky(PropRecord* prop);
void setSixExplosionAndSmokeEntries(void);
void setupUpdateObjectRoomPosition(ObjectRecord* obj);
void sub_GAME_7F03FDA8(PropRecord* prop);
void sub_GAME_7F04F218(PropRecord* prop, s32 on);
PropRecord* sub_GAME_7F051DD8(WeaponObjRecord* weapon, ModelFileHeader* header);
void sub_GAME_7F052030(WeaponObjRecord* weapon, ChrRecord* chr);
void hatAssignToChr(HatRecord* hat, ChrRecord* chr);
void sub_GAME_7F056690(void);
void trigger_remote_mine_detonation(void);

// Frees an object's projectile or embedment, if it has one.
void objFreeEmbedmentOrProjectile(PropRecord* prop);
// Gives a model's deformed nodes their undeformed vertices back.
void sub_GAME_7F050DE8(Model* model);
Gfx_le* explosionRenderPropExplosion(PropRecord* prop, Gfx_le* gdl, s32 withalpha);
Gfx_le* explosionRenderPropSmoke(PropRecord* prop, Gfx_le* gdl, s32 withalpha);

// ---- what the character tick and drawing call ----
struct ModelHitEntry;
enum DROPTYPE : s32 {
    DROPTYPE_DEFAULT = 1,
    DROPTYPE_SURRENDER = 2,
    DROPTYPE_THROWGRENADE = 3,
    DROPTYPE_HAT = 4,
};
// Computes the weapon in that hand's matrices and adds it to the hit list; here nothing.
void chrRenderHeldWeapon(ChrRecord* chr, s32 hand, ModelHitEntry** list);
// The hat kind of a hat prop; here 0.
s32 get_hat_model(PropRecord* prop);
// A monitor screen's script run and draw on a model node; noted as
// "process_monitor_animation_microcode" with the depth mode, nothing drawn.
Gfx_le* process_monitor_animation_microcode(Model* model, ModelNode* node, MonitorRecord* screen, Gfx_le* gdl,
                                            s32 depthMode, s32 opaqueFormat);
// Converts a model's matrices drawn with the combined camera matrix; noted as
// "sub_GAME_7F08BEEC" with the count, then converted as plain view matrices.
void sub_GAME_7F08BEEC(RenderPosView* matrices, s32 count);
void propobjSetDropped(PropRecord* prop, s32 droptype);
// Throws a child clear of its parent; 1 when it was. Here it only detaches it.
s32 objDrop(PropRecord* prop);

// ---- what the hit-scan and the hits on characters call ----
struct ShotData;
struct ModelNode;
struct ModelSkeleton;
// The CCTV camera's skeleton: no model uses it yet.
extern ModelSkeleton skeleton_cctv;
// Breaks a CCTV camera's glass; noted as "objBreakCCTVGlass".
void objBreakCCTVGlass(ObjectRecord* obj);
// Knocks a shot object along the shot; noted as "objBounce".
void objBounce(ObjectRecord* obj, coord3d* dir);
// Damages an object; noted as "objApplyDamage" with the weapon.
void objApplyDamage(ObjectRecord* obj, f32 damage, coord3d* pos, s32 weapon, s32 player);
// ---- what the doors call ----
// 1 when the prop's collision outline is free of other props; here free unless it is the prop
// tests name as blocked.
s32 sub_GAME_7F0448A8(PropRecord* prop);
extern PropRecord* g_PropBlockedStandIn;
// The muzzle flash of a weapon's model: remembered for a few props at a time, not drawn.
void weaponSetGunfireVisible(PropRecord* prop, s32 firing);
s32 weaponIsGunfireVisible(PropRecord* prop);

// An object or weapon offered to the use button: 0 when it became the target; here never.
s32 objTestForInteract(PropRecord* prop);
// The use button on an object; here nothing.
s32 propobjInteract(PropRecord* prop);

// ---- what the object tick calls ----
struct Projectile;
// Moves a non-sticky object to `pos`: 1 moved, 0 stopped by a wall (contact point and wall
// normal out), 2 stuck to something. Here the hook decides; without one the object moves freely.
s32 objTryMovePropWithCollision(ObjectRecord* obj, coord3d* pos, coord3d* contact, coord3d* normal);
extern s32 (*g_ObjMoveStandIn)(ObjectRecord* obj, coord3d* pos, coord3d* contact, coord3d* normal);
// The object leaves flight for the ground stage; here it only clears the airborne bit.
void objSettle(ObjectRecord* obj, coord3d* prevXAxis);
// Frees the object (or starts its regeneration); noted as "objFree".
void objFree(ObjectRecord* obj, s32 freeprop, s32 regen);
// Hangs the prop on what it hit; 1 when it did. Here never.
s32 objEmbed(PropRecord* prop, PropRecord* host, Model* model, ModelNode* node);
void projectileFree(Projectile* proj);
// The object's camera-space root position and its screen extents; 1 when it is on screen and
// in front of the camera. Here never.
s32 objGetOnscreenRenderBounds(PropRecord* prop, coord3d* pos, coord2d* min, coord2d* max);
void detonate_proxmine_In_range(coord3d* pos);
void explosionCreateSmoke(coord3d* pos, StandTile* tile, s16 type, u8* rooms, s32 fixedrooms);
// Lays a stuck object against the surface it hit.
void sub_GAME_7F0439B8(ObjectRecord* obj, coord3d* contact, StandTile* tile, coord3d* normal);
// Glass opacity 0..255 for the current viewer; here the answer below.
s32 glassCalculateOpacity(coord3d* pos, f32 nearDist, f32 farDist, f32 minAlpha);
extern s32 g_GlassOpacityStandIn;
void chrobjWeaponTick(PropRecord* prop);
void sub_GAME_7F04424C(PropRecord* child);
void sub_GAME_7F0442DC(PropRecord* child);
void objDropRecursively(PropRecord* prop);
