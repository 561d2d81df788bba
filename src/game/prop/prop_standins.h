#pragma once
// Stand-in for the parts of the props, objects and effects not built yet: the object services
// and the object ticks.
#include "game/prop/pickup.h"
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "game/prop/speedcurve.h"  // chrobjApplySpeed, which the player's ducking uses
#include "game/prop/obj_damage.h"  // the held weapons, which the services and the hits use
#include "game/prop/objmotion.h"   // the motion services the object code calls with these
#include "game/prop/projectiles.h" // the drop types and the projectile operations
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
struct ModelRoData_BoundingBoxRecord;
struct ModelNode;
union RenderPosView;
struct ALSoundState;

// The ticks the prop passes call by type: each returns a TICKOP.

// ---- further services the stage and player code call ----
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
void setupUpdateObjectRoomPosition(ObjectRecord* obj);

// ---- what the character tick and drawing call ----
struct ModelHitEntry;
// Converts a model's matrices drawn with the combined camera matrix; noted as
// "sub_GAME_7F08BEEC" with the count, then converted as plain view matrices.
void sub_GAME_7F08BEEC(RenderPosView* matrices, s32 count);

// ---- what the hit-scan and the hits on characters call ----
struct ShotData;
struct ModelNode;
struct ModelSkeleton;
// The CCTV camera's skeleton: no model uses it yet.
extern ModelSkeleton skeleton_cctv;
// ---- what the doors call ----

// ---- what the object tick calls ----
struct Projectile;
