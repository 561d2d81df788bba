#pragma once
// Destroying objects: the blast of the object's own type, the deformation of its vertices
// (repeatable: the object stream is seeded per vertex), its fall and the fall of what stood on
// it, knocks by shots, detaching and throwing children clear of their parents, breaking glass
// and camera glass, and freeing a deformed wreck when the vertex store runs short. Game thread.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct ObjectRecord;
struct Model;
struct ModelNode;
struct ModelFileHeader;

// One model's row: the blast type it makes when destroyed and its deformation seeds.
struct ExplosionDetailsRecord {
    s16 TypeID;
    s16 Seed[6];
};
static_assert(sizeof(ExplosionDetailsRecord) == 14);
constexpr s32 kExplosionDetailsCount = 341;
extern ExplosionDetailsRecord object_explosion_details[kExplosionDetailsCount];

// The blast type of a model number; 0 past the table.
s32 objExplosionDetailsType(s32 model);
// Seed word `k` of a model's row, read across row ends as one flat array; 0 past the table.
s32 objExplosionDetailsSeed(s32 model, s32 k);

// Destroys the object after a damaging hit at `pos`, or breaks it up further.
void objExplode(ObjectRecord* obj, coord3d* pos, s32 playernum);
// Deforms the object's vertices: level 1 at destruction, 2 and up for later stages.
void objDeform(ObjectRecord* obj, s32 level);
// Lets the object topple off (when it may fall and can have a projectile).
void objFall(ObjectRecord* obj, s32 playernum);
// Makes the objects resting on `tableprop` fall.
void objDestroySupportedObjects(PropRecord* tableprop, s32 playernum);
// Knocks an object with a shot along `dir` (camera space).
void objBounce(ObjectRecord* obj, coord3d* dir);
// Removes a prop from its parent (and out of a carrying character's hands or hat).
void objDetach(PropRecord* prop);
// Throws a child clear of its parent: 1 when it was, 0 without a parent or a projectile.
s32 objDrop(PropRecord* prop);
// Drops every descendant of the prop, deepest first.
void objDropRecursively(PropRecord* prop);
// Breaks a camera's glass.
void objBreakCCTVGlass(ObjectRecord* obj);
// Breaks a pane whose damage reached its strength.
void sub_GAME_7F04DCB4(ObjectRecord* obj);
// The vertex store found no room: frees one off-screen deformed wreck.
void sub_GAME_7F056690(void);
