#pragma once
// Stand-tile walks and collision tests: the line walk over linked tiles, the radius search,
// line and volume tests against walls and prop outlines, breadth-first tile searches, the
// collision record of the last obstruction, and the planar and swept-circle helpers.
// Coordinates passed in are world x and z; the walk and the radius search scale them to file
// units. Game thread only.
#include "game/math/matrix_types.h"
#include "game/stage/stan.h"
#include "types.h"

struct PropRecord;

enum StanCollisionResult : s32 {
    STAN_COLLISION_NONE = -2,
    STAN_COLLISION_FOUND = 2,
    STAN_COLLISION_TRAVERSAL_LIMIT = 5,
};

struct StandTileWalkCallbackRecord {
    s32* roomBuf; // next slot to write
    s32 count;
    s32 bufMax;
    s32 lastRoom; // -1 at start
};

struct StandTileLocusCallbackRecord {
    union {
        s32* rooms;
        s32 field0; // the special-tile query's flag word
    };
    s32 count;
    s32 bufMax;
    s32 nearEdgeCount;
};

typedef void (*StanWalkCallback)(StandTile* tile, StandTile* prev, StandTileWalkCallbackRecord* data);
typedef void (*StanLocusTileCallback)(StandTile* tile, StandTileLocusCallbackRecord* record);
// Non-zero makes a near edge block.
typedef s32 (*StanLocusEdgeCallback)(StandTile* tile, s32 edge, f32 dist, f32 distA, f32 distB,
                                     StandTileLocusCallbackRecord* record);
// 1 lets the search go on past a blocking edge; also called once when the search completes.
typedef s32 (*StanLocusDoneCallback)(StandTile** list, s32 count, StandTileLocusCallbackRecord* record);

// The collision record: the last obstruction a query found.
extern StandTile* stanSavedColl_tile;
extern s32 stanSavedColl_pointI;
extern s32 D_800413BC; // the record holds an edge given by two points
extern coord2d stanSavedColl_pntA;
extern coord2d stanSavedColl_pntB;
extern PropRecord* stanSavedColl_posData;
extern f32 stanSavedColl_someMin;
extern StandTile* dword_CODE_bss_8007BA0C; // the linked special tile the player query found
extern StandTile* bfsTileStack[352];

// ---- walking ----
// Walks from the start tile along the line to dest: true when dest is reached (*tile then
// holds the tile there), false at a wall or after 501 steps (*tile the last tile reached;
// the collision record names it and the edge crossed). A null *tile is reported as reached.
bool sub_GAME_7F0B0914(StandTile** tile, f32 sx, f32 sz, f32 dx, f32 dz, StanWalkCallback callback,
                       StandTileWalkCallbackRecord* data);
bool walkTilesBetweenPoints_NoCallback(StandTile** tile, f32 sx, f32 sz, f32 dx, f32 dz);
// The walk noting the rooms crossed (each when it differs from the one before, at most max).
bool sub_GAME_7F0B0C24(StandTile** tile, f32 sx, f32 sz, f32 dx, f32 dz, s32* rooms, s32* count, s32 max);
void noteTileRoomIfDifferentToPrev(StandTile* tile, StandTile* prev, StandTileWalkCallbackRecord* data);
void noteTileRoomIfDifferentToPrev_2(StandTile* tile, StandTile* prev, StandTileWalkCallbackRecord* data);
// The number of rooms between the tile and the destination (0: blocked or another tile).
s32 sub_GAME_7F0B0D0C(StandTile* tile, f32 sx, f32 sz, StandTile** destTile, f32 dx, f32 dz, s32* rooms,
                      s32 max);
// The prop of the kinds whose outline the segment crosses first, or null.
PropRecord* sub_GAME_7F0B1410(StandTile* tile, f32 sx, f32 sz, f32 ex, f32 ez, u32 cdtypes);

// ---- line and volume tests ----
// 1 when the line is clear of walls and of the outlines of props of the kinds (within the
// height band when startTop >= startBottom), else 0. *tile receives the tile at the end of
// the clear part.
s32 stanTestLineUnobstructed(StandTile** tile, f32 x, f32 z, f32 dx, f32 dz, u32 cdtypes, f32 startTop,
                             f32 startBottom, f32 endTop, f32 endBottom);
s32 sub_GAME_7F0B3138(StandTile* tile, StandTile** pTile, f32 x, f32 z, f32 dx, f32 dz, u32 cdtypes,
                      f32 startTop, f32 startBottom);
StanCollisionResult stanTestVolume(StandTile** tile, f32 x, f32 z, f32 radius, u32 cdtypes, f32 top,
                                   f32 bottom);
StanCollisionResult sub_GAME_7F0B31A4(s32 n, StandTile** tile, f32 x, f32 z, f32 radius, u32 cdtypes, f32 top,
                                      f32 bottom);

// ---- radius searches ----
StanCollisionResult sub_GAME_7F0B1DDC(StandTile** start, f32 x, f32 z, f32 radius,
                                      StanLocusTileCallback callbackA, StanLocusEdgeCallback callbackB,
                                      StanLocusDoneCallback callbackC, StandTileLocusCallbackRecord* record);
StanCollisionResult sub_GAME_7F0B20D0(StandTile** tile, f32 x, f32 z, f32 radius);
s32 sub_GAME_7F0B21B0(StandTile** tile, f32 x, f32 z, f32 radius, s32* rooms, s32* count, s32 max);
void stanLocusAddTileRoomIfNew(StandTile* tile, StandTileLocusCallbackRecord* record);
s32 incrNearEdgeCount(StandTile** list, s32 count, StandTileLocusCallbackRecord* record);
s32 stanLocusEdgeIsAboveY(StandTile* tile, s32 edge, f32 dist, f32 distA, f32 distB,
                          StandTileLocusCallbackRecord* record);
StanCollisionResult stanTestLocusEdgeAboveY(StandTile** tile, f32 x, f32 z, f32 radius, f32 y);
// The player's special-tile query: record field 0 is 1 when a tile of flag 0x02 is touched;
// count 1 when a linked tile of flag 0x40 was found (kept in dword_CODE_bss_8007BA0C).
StanCollisionResult stanTileDistanceRelated(StandTile** tile, f32 x, f32 z, f32 radius,
                                            StandTileLocusCallbackRecord* record);
void stanIsSpecialBit1Set(StandTile* tile, StandTileLocusCallbackRecord* record);
s32 stanCheckLinkedSpecialTile(StandTile* tile, s32 edge, f32 dist, f32 distA, f32 distB,
                               StandTileLocusCallbackRecord* record);
s32 stanGetLocusField0(StandTileLocusCallbackRecord* record);
s32 stanGetLocusCount(StandTileLocusCallbackRecord* record);
void stanGetMoveTolvCollisionTiles(StandTile** tile1, StandTile** tile2, coord3d coords[4]);

// ---- breadth-first searches ----
StandTile* stanFillSearch(StandTile* start, s32 (*predicate)(StandTile*));
// Sets bit 15 of the name word of every tile reached over linked edges to targetbit; returns
// how many of them have non-zero area. stack holds one entry per tile of the file.
s32 stanFillin(StandTile* start, u8 targetbit, StandTile** stack);

// ---- the collision record ----
void stanResetHits(void);
StandTile* sub_GAME_7F0B1CE0(void);
s32 sub_GAME_7F0B1CEC(void);
bool getCollisionEdge_maybe(coord3d* a, coord3d* b);

// ---- planar helpers (x-z; coord2d y holds z) ----
s32 getRotationalDirectionBetween(f32 ux, f32 uz, f32 vx, f32 vz);
bool sub_GAME_7F0B07BC(const coord2d* a, const coord2d* b, const coord2d* p, const coord2d* q, bool passable);
bool doSegmentsIntersect(f32 s1x, f32 s1z, f32 e1x, f32 e1z, f32 s2x, f32 s2z, f32 e2x, f32 e2z);
f32 calculateSegmentIntersectionFraction(const coord2d* start1, const coord2d* end1, const coord2d* start2,
                                         const coord2d* end2);
f32 stanGetSignedPointLineDistance(const coord2d* a, const coord2d* b, const coord2d* p);
f32 distBetweenPoints2d(const coord2d* o, const coord2d* p);
bool stanPointProjectsOntoEdge(const coord2d* a, const coord2d* b, const coord2d* p);
// Swept circles; the circle is (radius, centre x, centre z).
f32 pointLineDistanceWithRadius(const coord3d* circle, const coord2d* dir, const coord2d* point);
f32 calculateRayToSegmentIntersectionNormalized(const coord3d* circle, const coord2d* a, const coord2d* b,
                                                const coord2d* move);

// Where prop outlines come from: the prop services, or a test's fake. `prop` turns a number of
// the lookup list into its prop.
struct StanPropSource {
    void (*getProps)(const s16* rooms);
    s16* (*list)(void);
    PropRecord* (*prop)(s16 index);
    s32 (*isOfCdType)(PropRecord* prop, u32 kinds);
    void (*bounds)(PropRecord* prop, coord2d** outline, s32* count, f32* top, f32* bottom);
};
// Null restores the prop services.
void stanSetPropSourceForTest(const StanPropSource* source);
