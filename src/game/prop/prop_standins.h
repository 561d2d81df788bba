#pragma once
// Stand-in for the parts of the props, objects and effects not built yet: the explosion and
// smoke slots the teardown walks, the object services, the prop passes and the drawing of
// objects, explosions and smoke. No object, explosion or smoke is made.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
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
struct Embedment;
struct ModelRoData_BoundingBoxRecord;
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

void propsTick(void);
void propsTickPlayer(void);
void chrpropTick(void);
void chrpropUpdateAutoaimTarget(void);
// The current player's use action: nonzero when nothing was found to use.
s32 tolv_interact_object(void);
Gfx_le* weaponRenderTracers(Gfx_le* gdl);
void explosionUpdateFlyingParticles(void);
Gfx_le* explosionRenderFlyingParticles(Gfx_le* gdl);
void init_ejected_cartridges(void);

void alarmDeactivate(void);
void check_deactivate_gas_sound(void);
void objFreePermanently(ObjectRecord* obj, s32 freeprop);

// ---- further services the stage and player code call ----
extern s32 g_PitemZCount;

void add_ammo_to_inventory(s32 kind, s32 amount, s32 showText, s32 playSound);
void chraiGetCollisionBounds(PropRecord* prop, coord2d** outline, s32* count, f32* ymax, f32* ymin);
void chraiGetCollisionBoundsWithoutY(PropRecord* prop, coord2d** outline, s32* count);
void chraiGetPropRoomIds(PropRecord* prop, s32* rooms);
void chrobjApplySpeed(f32* value, f32 target, f32* speed, f32 accel, f32 decel, f32 maxspeed);
void chrobjCollisionRelated(ObjectRecord* obj);
void* chrobjGetBboxFromObjectRecord(ObjectRecord* obj);
void chrobjSndCreatePostEventDefault(ALSoundState* state, coord3d* pos);
s32 chrobjTestPointPolygonCollision(coord3d* point, f32 radius, coord2d* polygon, s32 edges);
s32 chrobjTestPolygonsTouchingOrOverlap2D(coord2d* first, s32 firstCount, coord2d* second, s32 secondCount);
f32 chrpropBBOXGetYmin(ModelRoData_BoundingBoxRecord* box);
void chrpropGetCollisionBounds(PropRecord* prop, f32* radius, f32* height, f32* floorOffset);
Gfx_le* chrpropsRenderPass(Gfx_le* gdl, s32 room, s32 pass);
s32 chrpropTestPointInPolygon(coord3d* point, coord2d* polygon, s32 edges);
void chrSetWeaponFlag4(ChrRecord* chr, s32 hand);
// Creates a held-weapon object of `model` for `item` in the character's hand (flag 0x10000000:
// the left hand).
void something_with_generating_object(ChrRecord* chr, s32 model, s32 item, u32 propflags, void* weapon,
                                      void* itemmodel);
void countdownTimerSetVisible(s32 bits, bool show);
Gfx_le* countdownTimerRender(Gfx_le* gdl);
ObjectRecord* create_new_item_instance_of_model(s32 model, s32 item); // null: none free
void deactivate_alarm_sound_effect(void);
void doorDeactivatePortal(DoorRecord* door);
void drop_inventory(void);
Gfx_le* explosionCallRenderBulletImpactOnProp(Gfx_le* gdl);
void explosionCreate(PropRecord* owner, coord3d* pos, StandTile* tile, s16 type, s32 flags, s32 player,
                     u8* rooms, s32 extra);
Gfx_le* explosionRenderScorchBuffer(Gfx_le* gdl);
void explosionScreenShake(coord3d* viewpos, coord3d* look, coord3d* out);
s32 is_clock_drawn_onscreen(void);
void maybe_detonate_object_and_its_children(PropRecord* prop, f32 damage, coord3d* pos, s32 weapon,
                                            s32 owner);
// Takes a prop off its parent (and out of a carrying character's hands or hat).
void objDetach(PropRecord* prop);
// The creators take a prop from the pool for the record (type object, or weapon for a weapon
// record) and note nothing else; null when the pool is empty.
PropRecord* objInitWithAutoModel(ObjectRecord* obj);
PropRecord* objInitWithModelDef(ObjectRecord* obj, ModelFileHeader* header);
s32 objIsHealthy(ObjectRecord* obj);
void objUpdateThrowKnifeSound(ObjectRecord* obj);
void projectileSetSticky(PropRecord* prop);
PropRecord* propFindForInteract(void);
s32 propIsOfCdType(PropRecord* prop, u32 kinds);
void propweaponSetDual(WeaponObjRecord* a, WeaponObjRecord* b);
void monitorSetImageByNum(MonitorRecord* monitor, s32 image);
Embedment* embedmentAllocate(void); // null: all taken
void setSixExplosionAndSmokeEntries(void);
void setupUpdateObjectRoomPosition(ObjectRecord* obj);
// Placing an object on the floor (or hanging, or on another object) and against a wall: the
// stand-ins set the prop's position and tile and note the call (see setupPlacementNotes).
void sub_GAME_7F04088C(ObjectRecord* obj, coord3d* pos, Mtxf* mtx, StandTile* tile, coord3d* floorpoint);
void sub_GAME_7F040BA0(ObjectRecord* obj, coord3d* pos, Mtxf* mtx, StandTile* tile, coord3d* floorpoint);

// What the placement stand-ins were given, in call order, for tests to see what went where.
struct PlacementNote {
    s32 index; // the record's index in the list
    s32 model;
    bool wall;
    coord3d pos;
    StandTile* tile;
    Mtxf mtx; // already scaled by the model scale
    coord3d floorpoint;
};
// Starts noting (clearing what was noted); placements are noted only while this is on.
void setupPlacementNotesOpen(void);
// Stops noting and hands over the notes.
std::vector<PlacementNote> setupPlacementNotesClose(void);
void sub_GAME_7F03D058(PropRecord* prop, s32 on);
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
Gfx_le* chrobjRenderProp(PropRecord* prop, Gfx_le* gdl, s32 withalpha);
Gfx_le* explosionRenderPropExplosion(PropRecord* prop, Gfx_le* gdl, s32 withalpha);
Gfx_le* explosionRenderPropSmoke(PropRecord* prop, Gfx_le* gdl, s32 withalpha);
