#pragma once
// Hit-scan shots: one ray from the gun against the background (room triangles, found through
// the stand tiles and the room graph) and the on-screen characters and objects, up to 10 prop
// hits kept nearest first with penetration and blocking, then the marks left on the
// background. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct ModelNode;
struct Model;

// Surface classes of a texture's `hitTexture`.
enum HIT_TYPE : s32 {
    HIT_DEFAULT = 0,
    HIT_STONE = 1,
    HIT_WOOD = 2,
    HIT_METAL = 3,
    HIT_GLASS = 4,
    HIT_WATER = 5,
    HIT_SNOW = 6,
    HIT_DIRT = 7,
    HIT_MUD = 8,
    HIT_TILE = 9,
    HIT_METALOBJ = 10,
    HIT_CHR = 11,
    HIT_GLASS_XLU = 12,
};

struct BulletHit {
    f32 dist;         // depth along the view
    PropRecord* prop; // null: a free slot
    s32 hitpart;
    ModelNode* node;
    HitThing hit;
    s32 room;
    ModelNode* unk44;
    Model* model;
    s32 countsAsPenetration; // the bullet goes on through this prop
};

constexpr s32 kShotHits = 10;
constexpr f32 kShotReachAll = 4294967296.0f; // 2^32

struct ShotData {
    coord3d viewOrigin;
    coord3d viewDir;
    s32 weapon;     // ITEM_IDS
    coord3d gunpos; // world
    coord3d dir;    // world
    f32 maxdist;    // view depth beyond which prop hits do not count
    BulletHit hits[kShotHits];
};

// Records a hit found by a character or object hit test (see the source for the penetration
// and blocking rules); dropped when every slot is taken.
void chrpropAddBulletHit(ShotData* shot, PropRecord* prop, f32 dist, s32 hitpart, ModelNode* node,
                         HitThing* hit, s32 room, s32 unk44, Model* model, s32 countsAsPenetration,
                         s32 blocksFurtherHits);

// Background searches for the segment from → to (direction `dir`, `scaled` the start in room
// units for the room-box tests). `visited` holds one byte per room of the stage (at least
// getMaxNumRooms()). Each returns the room hit (0 none) with `hit` filled.
s32 chrpropFindFirstBgHitInConnectedRooms(s32 startroom, coord3d* from, coord3d* to, coord3d* dir,
                                          coord3d* scaled, u8* visited, HitThing* hit);
s32 chrpropFindClosestBgHitRoom(s32 room, coord3d* from, coord3d* to, coord3d* dir, coord3d* scaled,
                                u8* visited, HitThing* hit);
// May replace `besthit` (world units) by a closer hit in a room drawn this frame.
// Whether `hit` lies from `start` towards `best` and short of it on every axis on which the
// shot moves; an axis where `best` is level with `start` (a level shot's y) does not decide.
bool chrpropBgHitIsCloser(const coord3d* start, const coord3d* hit, const coord3d* best);
s32 chrpropFindCloserBgHitInVisibleRooms(coord3d* from, coord3d* to, coord3d* dir, coord3d* scaled,
                                         u8* visited, HitThing* besthit, s32 bestroom);
// 0 for a room without geometry, else whether the ray meets the room's box.
s32 chrpropRayIntersectsRoomBbox(s32 room, coord3d* start, coord3d* dir);
// Marks (1) each unmarked room from 1 up that has no geometry or whose box the ray misses.
void chrpropFlagRoomsFromRayTest(s32 ignored, coord3d* from, coord3d* to, u8* rooms, s32 count);

// One hit-scan ray of the current player's hand, the aim taken from the gun.
void chraiDefaultWeaponFireHandler(s32 hand);
// The same with the aim ray given in view space (spread included).
void chraiFireHitScanRay(s32 hand, coord3d* viewOrigin, coord3d* viewDir);

// Once per player and frame: the right hand's held item, then the left's.
void chraiCheckUseHeldItems(void);
// Uses the item in the hand when the hand fires this frame: shots, punches, stabs and the few
// items with their own action.
void chraiCheckUseHeldItem(s32 hand);
// What firing `item` from the hand does (the part after the firing test).
void chraiUseHeldItem(s32 hand, s32 item);
// A punch or stab at every character in reach in front of the current player.
void chraiFistAttackHandler(s32 hand, s32 item);
