#pragma once
// Stand-in for the parts of the props, objects and effects not built yet: the object services
// and the object ticks.
#include "game/prop/pickup.h"
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "game/prop/speedcurve.h" // chrobjApplySpeed, which the player's ducking uses
#include "game/prop/obj_damage.h" // the held weapons, which the services and the hits use
#include "game/prop/objmotion.h"  // the motion services the object code calls with these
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
// Takes a prop off its parent (and out of a carrying character's hands or hat).
void objDetach(PropRecord* prop);
void setupUpdateObjectRoomPosition(ObjectRecord* obj);
void sub_GAME_7F056690(void);

// Gives a model's deformed nodes their undeformed vertices back.
void sub_GAME_7F050DE8(Model* model);

// ---- what the character tick and drawing call ----
struct ModelHitEntry;
// Converts a model's matrices drawn with the combined camera matrix; noted as
// "sub_GAME_7F08BEEC" with the count, then converted as plain view matrices.
void sub_GAME_7F08BEEC(RenderPosView* matrices, s32 count);
// Destroys or further breaks up a damaged object; noted as "objExplode" with its type, the
// object left as it is.
void objExplode(ObjectRecord* obj, coord3d* pos, s32 playernum);
// Breaks a pane whose damage reached its strength; noted as "sub_GAME_7F04DCB4", the pane marked
// destroyed with its counter restarted.
void sub_GAME_7F04DCB4(ObjectRecord* obj);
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
// ---- what the doors call ----


// ---- what the object tick calls ----
struct Projectile;
// The object's camera-space root position and its screen extents; 1 when it is on screen and
// in front of the camera. Here never.
s32 objGetOnscreenRenderBounds(PropRecord* prop, coord3d* pos, coord2d* min, coord2d* max);
void objDropRecursively(PropRecord* prop);
