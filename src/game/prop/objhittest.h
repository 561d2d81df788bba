#pragma once
// Rays against objects: triangle by triangle in a model's display lists, against an object's
// floor polygon, a character's hit model and a bounding sphere; the search of the props along
// a segment; the flight step of a sticky projectile; a hit-scan shot against an object. Game
// thread only. Region code (reads model files).
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct ObjectRecord;
struct ChrRecord;
struct Model;
struct ModelNode;
struct ShotData;

// Collision types of a prop search (`cdtypes`).
constexpr u32 CDTYPE_HIT_OBJS = 0x1;
constexpr u32 CDTYPE_HIT_DOORS = 0x2;
constexpr u32 CDTYPE_HIT_PLAYERS = 0x4;
constexpr u32 CDTYPE_HIT_CHRS = 0x8;
constexpr u32 CDTYPE_HIT_ALL = 31;

// A list walk reads at most this many commands: a list without its end stops here.
constexpr s32 kObjHitMaxCommands = 0x4000;

// What one triangle walk may read: the vertex block's vertices and each list's commands.
struct ObjHitBounds {
    s32 numVertices;
    s32 gdlCommands = kObjHitMaxCommands;
    s32 gdl2Commands = kObjHitMaxCommands;
};

// 1 when the ray from `start` along `dir` (through `end`) hits a triangle of `gdl`, then of
// `gdl2` when given; `hit` holds the nearest. Vertex loads address `vertices`; a load or a
// triangle reaching past the block's vertices is skipped.
s32 bgTestHitOnObj(coord3d* start, coord3d* end, coord3d* dir, Gfx_le* gdl, Gfx_le* gdl2, Vertex* vertices,
                   HitThing* hit, const ObjHitBounds& bounds);

// 1 when the camera-space ray hits a display list below `startNode` (the first node hit in tree
// order); the node's matrix index and the node come back, `hit` in the node's space.
s32 propobjFindHit(Model* model, ModelNode* startNode, coord3d* rayPos, coord3d* rayDir, HitThing* hit,
                   s32* mtxIndexOut, ModelNode** nodeOut);

// The camera-space ray against the object's model: 1 with the world hit position and normal.
s32 projectileLineTestModel(ObjectRecord* obj, coord3d* rayOrigin, coord3d* rayDir, coord3d* hitPos,
                            coord3d* hitNormal, Model** hitModel, ModelNode** hitNode);

s32 projectileTestObjectCollision(ObjectRecord* obj, coord3d* worldStart, coord3d* worldEnd,
                                  coord3d* worldDir, f32 maxDist, coord3d* camStart, coord3d* camDir,
                                  coord3d* hitPos, coord3d* hitNormal, f32* hitDist, Model** hitModel,
                                  ModelNode** hitNode);
// The object and its on-screen children: 1 when one is hit nearer than `bestHitDist`, which
// then holds the nearest, recorded as the last hit.
s32 projectileTestObjectCollisionRecursive(ObjectRecord* obj, coord3d* worldStart, coord3d* worldEnd,
                                           coord3d* worldDir, f32 maxDist, coord3d* camStart, coord3d* camDir,
                                           coord3d* bestHitPos, coord3d* bestHitNormal, f32* bestHitDist);

// 1 when the ray passes within `radius` of `centre` ahead of `origin`.
s32 projectileTestPropBoundingSphere(coord3d* origin, coord3d* dir, coord3d* centre, f32 radius);

// The segment against the prop's floor polygon: 1 when nearer than `hitDist` (updated).
s32 sub_GAME_7F041400(PropRecord* prop, coord3d* start, coord3d* end, coord3d* dir, coord3d* hitPos,
                      coord3d* hitNormal, f32* hitDist);
// The ray against the character's hit model: 1 when nearer than `hitDist` (updated).
s32 sub_GAME_7F041BB8(ChrRecord* chr, coord3d* start, coord3d* dir, f32 maxDist, coord3d* camStart,
                      coord3d* camDir, coord3d* hitPos, coord3d* hitNormal, f32* hitDist);

// 1 when a prop of `rooms` (ended by a negative value) lies on the segment, other than
// `ignoreProp`, with the nearest hit.
s32 projectileFindCollidingProp(PropRecord* ignoreProp, coord3d* worldStart, coord3d* worldEnd, u32 cdtypes,
                                coord3d* outHitPos, coord3d* outHitNormal, s16* rooms);

// Results of a flight step.
enum FLIGHTSTEP : s32 {
    FLIGHTSTEP_STOPPED = 0,
    FLIGHTSTEP_MOVED = 1,
    FLIGHTSTEP_STUCK = 2,
};
// Room caps of a flight step.
constexpr s32 kFlightCrossedRooms = 20;
constexpr s32 kFlightVisibleRooms = 100;
constexpr s32 kFlightStoredRooms = 7;
// The projectile's flag for a prop that has lost its tile. The object tick reads the same bit
// as stop-on-contact (PROJECTILEFLAG_STOPONCONTACT): one bit, read both ways.
constexpr u32 PROJECTILEFLAG_LOSTTILE = 0x8;

// The flight step of a sticky projectile from `runtime_pos` to `target` (FLIGHTSTEP); in probe
// mode nothing moves.
s32 handles_projectile_motion(ObjectRecord* obj, coord3d* target, coord3d* outPos, coord3d* outNormal,
                              s32 stick, s32 probe);
// 1 when the way from `from` to `to` meets what a flight step would meet there: a wall of the
// rooms it crosses from the object's own or of those drawn this frame, or a prop other than the
// object's own (then the last hit; else none). Nothing moves.
s32 projectileWayIsBlocked(ObjectRecord* obj, coord3d* from, coord3d* to);
// The flight step of any object: the sticky one above, any other the object's own motion.
s32 sub_GAME_7F042EB4(ObjectRecord* obj, coord3d* target, coord3d* outPos, coord3d* outNormal, s32 stick,
                      s32 probe);

// A hit-scan shot against an object, door or weapon prop: hits are recorded in the shot.
void sub_GAME_7F04E9BC(PropRecord* prop, ShotData* shot);
void sub_GAME_7F04E720(PropRecord* prop, ShotData* shot);

// What the last search hit (null: nothing), its model and node, the body part (0 a polygon,
// -1 a model) and the segment's direction in world and camera space.
extern PropRecord* D_80030B0C;
extern Model* g_CurrentProjectileModel;
extern ModelNode* dword_CODE_bss_80075B74;
extern s32 bodypartshot;
extern coord3d flt_CODE_bss_80075B78;
extern coord3d flt_CODE_bss_80075B88;
