#pragma once
// The motion services objects, doors, guns, vehicles and characters share: moving along the
// floor with wall collision, settling a landed object, standing it on a surface, sticking it
// into a model and carrying it along, the fuse and trigger timers of thrown explosives, the
// blast at an object, the floor-plane polygon tests, the blocked test of a moving door or
// vehicle, a vehicle's tilt to the ground and the fade of tinted glass. Game thread only.
#include "game/math/matrix_types.h"
#include "game/prop/speedcurve.h" // chrobjApplySpeed and its angle form belong here too
#include "types.h"

struct PropRecord;
struct ObjectRecord;
struct StandTile;
struct Model;
struct ModelNode;

// What the last movement or hit test hit (null: nothing), its model and node and the body part
// (kept by the flight step's module).
extern PropRecord* D_80030B0C;
extern Model* g_CurrentProjectileModel;
extern ModelNode* dword_CODE_bss_80075B74;
extern s32 bodypartshot;
// Bit n: player n fired the remote-mine trigger this frame (owned by the object damage; cleared
// by the alarm update).
extern s32 g_RemoteMineOwnerTriggerFlag;

// Moves a flying object to `target` along the floor: 1 when it got there (or had nothing to
// do), 0 when a wall stopped it, with `stop` where the line meets the wall and `normal` the
// wall's horizontal normal; a stopped object slides along the wall as far as it can and takes
// the target's height either way.
s32 objTryMovePropWithCollision(ObjectRecord* obj, coord3d* target, coord3d* stop, coord3d* normal);

// Starts a landed object's turn back to rest; `prevXAxis` is its matrix's first column one
// tick earlier. A door just drops its projectile.
void objSettle(ObjectRecord* obj, coord3d* prevXAxis);
// The rotation that stands an object on a surface of the given normal.
void sub_GAME_7F043838(coord3d* normal, Mtxf* matrix);
// Places the object at `pos` on `tile`, stood on the surface of `normal` with its base on it.
void sub_GAME_7F0439B8(ObjectRecord* obj, coord3d* pos, StandTile* tile, coord3d* normal);
// Sticks the object into `node` of `model` (the model of `parent`, which must be on screen
// this frame); 1 when it did, 0 when the parent is off screen or no embedment is free.
s32 objEmbed(PropRecord* prop, PropRecord* parent, Model* model, ModelNode* node);

// The object tick's pass over a prop's children: embedded children ride on their node's
// matrix; every child runs its explosive timers; removed children are freed.
void sub_GAME_7F0442DC(PropRecord* prop);
// The same for children of a prop that is not drawn: nothing rides, only timers and removal.
void sub_GAME_7F04424C(PropRecord* prop);

// The explosive timers of a thrown item or an ammo box, once a frame (only in the call of
// the first player of the frame's shuffled order).
void chrobjWeaponTick(PropRecord* prop);
// An explosion of `explosionType` at the object; the result of explosionCreate (0: none made).
s32 propExplode(PropRecord* prop, s32 explosionType);

// Floor-plane polygon tests; points are (x, z) pairs along the outline, in either winding.
// 1 when a circle of `radius` at `point` touches the polygon.
s32 chrobjTestPointPolygonCollision(coord3d* point, f32 radius, coord2d* polygon, s32 edges);
// 1 when an edge of U has every vertex of V on its far side or on its line.
s32 chrobjSeparatingAxisTheorem(coord2d* u, s32 nu, coord2d* v, s32 nv);
// 1 when the polygons touch (a shared edge or corner counts) or overlap.
s32 chrobjTestPolygonsTouchingOrOverlap2D(coord2d* u, s32 nu, coord2d* v, s32 nv);

// 1 when the collision outline of a moving door or vehicle is free of other props, 0 when a
// character, object or door stands in it (a character pressed by a door learns of it).
s32 sub_GAME_7F0448A8(PropRecord* prop);
// Tilts a vehicle to the ground under its four wheels; 1 when all four found the floor.
s32 sub_GAME_7F044B38(ObjectRecord* obj);
// The alpha (0 to 255) of tinted glass at `pos` seen from the current player: the minimum up
// to `xludist`, opaque beyond `opadist`, linear between.
s32 glassCalculateOpacity(coord3d* pos, f32 xludist, f32 opadist, f32 minAlpha);
