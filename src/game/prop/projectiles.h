#pragma once
// The stage-wide pools of flight and embedment records that objects borrow while they move on
// their own or sit stuck in a model, and the operations that hand them to objects. Both pools
// are emptied at stage set-up. Game thread only.
#include "game/math/matrix_types.h"
#include "game/prop/projectile.h"
#include "types.h"

struct PropRecord;

// How an object leaves its parent (the drop code reads it from the projectile).
enum DROPTYPE : s32 {
    DROPTYPE_DEFAULT = 1,
    DROPTYPE_SURRENDER = 2,
    DROPTYPE_THROWGRENADE = 3,
    DROPTYPE_HAT = 4,
};

// An object stuck into a model: its pose relative to the node, and the projectile it takes
// when it comes loose.
struct Embedment {
    s32 flags; // bit 0: free
    Mtxf matrix;
    Projectile* projectile;
};
constexpr s32 EMBEDMENT_FREE = 0x1;

constexpr s32 kProjectileCount = 20;
constexpr s32 kEmbedmentCount = 40;

extern Projectile g_Projectiles[kProjectileCount]; // free: PROJECTILEFLAG_FREE
extern Embedment g_Embedments[kEmbedmentCount];

// A ready projectile: the first free one, or, with none free, the one of the earliest launch
// taken from its object (which is then removed at its next tick). Null only when no entry
// belongs to an object.
Projectile* projectileAllocate(void);
// Gives the allocation's field values to `proj` (the spin, quaternions, sounds and rooms keep
// theirs).
void projectileReset(Projectile* proj);
// Stops the flight sounds of a launching projectile and frees it.
void projectileFree(Projectile* proj);
// The first free embedment, taken (flags 0, no projectile); null when all are in use.
Embedment* embedmentAllocate(void);
void embedmentFree(Embedment* embedment);

// Frees the object's projectile or embedment (and the embedment's projectile) and clears the
// slot; nothing for an object that has neither.
void objFreeEmbedmentOrProjectile(PropRecord* prop);
// Makes the object's projectile stick where it lands, in the room of the prop's stand tile.
void projectileSetSticky(PropRecord* prop);
// Ensures the object has a projectile (for an embedded one: the embedment's, replaced).
void sub_GAME_7F03FDA8(PropRecord* prop);
// For a prop with a parent: ensures a projectile and records how it leaves the parent.
void propobjSetDropped(PropRecord* prop, s32 droptype);
// The object's projectile (the embedment's for an embedded object), or null.
Projectile* objGetProjectile(ObjectRecord* obj);
