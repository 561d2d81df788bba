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
void setupUpdateObjectRoomPosition(ObjectRecord* obj);

// ---- what the character tick and drawing call ----
struct ModelHitEntry;

// ---- what the hit-scan and the hits on characters call ----
struct ShotData;
struct ModelNode;
// ---- what the doors call ----

// ---- what the object tick calls ----
struct Projectile;
