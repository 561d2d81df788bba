#pragma once
// Stand tiles: the floor mesh of a stage. Loading and checking the tile file, the room index,
// tile names, single-tile queries and the searches for the tile under a position. The walks,
// radius searches and collision tests are in stanwalk.h. Game thread only.
//
// Units: tile points are signed 16-bit file units; callers pass world units, which the queries
// multiply by `level_scale`, and lengths come back multiplied by `inv_level_scale`. Only x and
// z take part in the tile tests; y is height.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

// One point of a tile: x, y, z in file units and the link across the edge that starts here
// (above 15: the neighbour tile, standTileStart + 8 * link bytes; 15 or less: a wall).
struct StandTilePoint {
    s16 x, y, z;
    u16 link;
};
static_assert(sizeof(StandTilePoint) == 8);

// The 8-byte record header; the points follow it. Fields packed into words are read through
// the accessors below (shifts and masks, never bit-fields).
struct StandTile {
    u16 idhi; // bit 15: name letter p (0) or q (1); bits 0-14: the name's number
    u8 idlo;  // bits 3-7: letter index (a-z); bits 0-2: digit (0: none)
    u8 room;
    u16 mid;  // b (bits 0-3), g (4-7), r (8-11), special (12-15)
    u16 tail; // headerE (bits 0-3), headerD (4-7), headerC (8-11), pointCount (12-15)
};
static_assert(sizeof(StandTile) == 8);

inline StandTilePoint* stanPoints(StandTile* t) {
    return reinterpret_cast<StandTilePoint*>(reinterpret_cast<u8*>(t) + sizeof(StandTile));
}
inline s32 stanPointCount(const StandTile* t) {
    return t->tail >> 12;
}
inline s32 stanHeaderC(const StandTile* t) {
    return (t->tail >> 8) & 0xF;
}
inline s32 stanHeaderD(const StandTile* t) {
    return (t->tail >> 4) & 0xF;
}
inline s32 stanHeaderE(const StandTile* t) {
    return t->tail & 0xF;
}
inline s32 stanSpecial(const StandTile* t) {
    return t->mid >> 12;
}
// Ordered point n of the triple: 0 = C, 1 = D, 2 = E.
inline StandTilePoint* stanOrderedPoint(StandTile* t, s32 n) {
    const s32 index = n == 0 ? stanHeaderC(t) : n == 1 ? stanHeaderD(t) : stanHeaderE(t);
    return stanPoints(t) + index;
}

// The start of the file: a word nothing reads, then 8-byte pointer slots ended by a 0 slot.
struct StanPrefixRecord {
    s32 stanfile;
    s32 pad;
    StandTile* ptr_firstroom;
};
static_assert(sizeof(StanPrefixRecord) == 16);

struct StanRoomBounds {
    s16 minX, minY, minZ, maxX, maxY, maxZ;
};

constexpr s32 kStanMaxRooms = 512;

// Record sizes by point count; a record always reserves room for three points. No entry past
// 11 points, whose size is 0.
extern const u32 list_of_tilesizes[12];
// Flags by a tile's `special`: 0x02 the player may not enter, 0x40 the player collision
// reports the shared edge.
extern const u8 g_StanTileSpecialFlags[16];

extern f32 level_scale;
extern f32 inv_level_scale;
extern StanPrefixRecord* stan_prefix;
extern u8* standTileStart;     // first tile - 128 bytes
extern StandTile* stanTileEnd; // the last tile record
extern StandTile* ptr_firstroom_0;
extern s32 m_stanRegion;
extern StandTile* firststaninroom[kStanMaxRooms];
extern StanRoomBounds g_StanRoomBounds[kStanMaxRooms];
extern s32 dword_CODE_bss_8007B9DC; // the number of rooms: highest room with tiles + 1
extern s32 stanlinelog_flag;

// ---- loading ----
// The file is outside input. Runs once over the loaded file of `size` bytes before
// stanDetermineEOF and mends it so the loader and every query stay inside it: the prefix
// slots must lie in the file and the first must name the first record; records end at the
// 0 word, at the file's end, or at a record the size table cannot step over (more than 10
// points) or whose triple names a point outside it (one log line); links that name no
// record start become walls. Returns the number of records kept; a file that fails the
// prefix check keeps none and loads as an empty file.
s32 stanCheckFile(StanPrefixRecord* file, u32 size);
// Relocates the prefix slots by newBase - origBase (console addresses: the image window is
// translated into the executable image), finds the last record and keeps the file. A file
// that did not pass stanCheckFile, or whose relocated first slot is not its first record,
// loads as an empty file.
void stanDetermineEOF(StanPrefixRecord* file, s32 origBase, u32 newBase);
// Keeps the file, reads "-stanlinelog", builds the room index and sets both scales to 1.
void stanLoadFile(StanPrefixRecord* file);
// Room index: the first tile of each room and its bounds. A room whose tiles form two runs
// keeps only the last run.
void stanBuildRoomData(void);
void setLevelScale(f32 ls);
// Boot: registers "stan_c_debug" with the debug registry.
void stanInit(void);

// The number of records the loaded file holds.
s32 stanGetTileCount(void);
// The tile a link names, or null for a wall. Inline: the walks ask it at every edge they cross.
inline StandTile* stanLinkedTile(const StandTilePoint* point) {
    if (point->link <= 15 || !standTileStart) {
        return nullptr;
    }
    return reinterpret_cast<StandTile*>(standTileStart + 8u * point->link);
}
// The next record after `tile`, or null at the end of the records.
StandTile* stanNextTile(StandTile* tile);
StandTile* stanFirstTile(void);

// ---- names ----
// "p123b", "q7c2": p or q, a number up to 32767, a letter, an optional digit 1-7. Anything else
// gives 0xFFFF and 255.
void stanPackId(const char* name, u16* hi, u8* lo);
// The first tile in file order with that name; null for an empty string or an unknown name.
StandTile* stanMatchTileName(const char* name);
// Replaces the name pointer stored at ref by its tile (or null).
void sub_GAME_7F0B2F00(StandTilePoint** ref);
// The tile's name, in the next of eight rotating buffers.
char* sub_GAME_7F0AEF3C(StandTile* tile);
void sub_GAME_7F0AEFE0(StandTile* tile);

// ---- single-tile queries (world units unless stated) ----
s32 getTileRoom(StandTile* tile);
void getTileMidPoint(StandTile* tile, coord3d* out);
void getPointJustInsideOfTileTriple(StandTile* tile, s32 t, coord3d* out);
void stanGetTileOrderedPointWorldPos(StandTile* tile, s32 n, coord3d* out);
void getTileEdgePoints(StandTile* tile, s32 i, coord3d* a, coord3d* b);
f32 stanGetTileHeaderCMinY(StandTile* tile);
f32 stanGetTileHeaderCMinYWrapper(StandTile* tile);
void stanGetTileHeaderCYBounds(StandTile* tile, f32 out[2]);
void copy_tile_RGB_as_24bit(StandTile* tile, f32 x, f32 z, u8 rgb[3]);
bool stanTileHasZeroArea(StandTile* tile);
// The floor height at (x, z) on the tile's plane (extended past the tile).
f32 stanGetPositionYValue(StandTile* tile, f32 x, f32 z);
// Signed distances from the line through an edge; positive inside the tile.
f32 getShortest2dDispToInfTileEdge(StandTile* tile, s32 i, f32 px, f32 pz);         // file units
f32 getShortest2dDispToInfTileEdgeUnscaled(StandTile* tile, s32 i, f32 x, f32 z);   // world units
f32 getShortest2dDispToInfTripleEdge(StandTile* tile, s32 t, f32 px, f32 pz);       // file units
f32 getShortest2dDispToInfTripleEdgeUnscaled(StandTile* tile, s32 t, f32 x, f32 z); // world units
f32 sub_GAME_7F0B0400(StandTile* tile, s32 t, f32 px, f32 pz); // file units; 0 for a point edge
f32 distToTilePnt2D(StandTile* tile, s32 i, f32 px, f32 pz);   // file units
f32 sub_GAME_7F0B00C4(StandTile* tile, s32 i, f32 x, f32 z);   // world units
f32 stanPointDot2D(StandTile* tile, s32 i, f32 x, f32 z);
bool stanPointProjectsOntoTileEdge(StandTile* tile, s32 i, f32 px, f32 pz);
f32 sub_GAME_7F0AFB1C(const coord3d* a, const coord3d* b); // squared 3D distance
bool isPointInsideTriStandTile_Maybe(StandTile* tile, f32 px, f32 pz);
bool isPointInsideTriStandTileUnscaled_Maybe(StandTile* tile, f32 x, f32 z);
// Inside the triple with a tolerance of 2 file units.
bool stanTestPointWithinTileBoundsMaybe(StandTile* tile, f32 x, f32 z);

// ---- searches ----
// The tile under pos with the highest floor not above pos.y; rooms (up to four, ended by 255)
// restricts the rooms searched.
StandTile* stanFindTileBelowPos(coord3d* pos, u8* rooms, f32* yRtn);
StandTile* stanFindFloorTileBelowY(f32 x, f32 maxY, f32 z, f32 radius);
// The nearest spot to (x, y, z) where a circle of the radius touches no wall; written back.
StandTile* sub_GAME_7F0AFB78(f32* x, f32* y, f32* z, f32 radius);

// ---- debug hooks (no effect) ----
void sub_GAME_7F0AF630(s32 arg);
void debugStanView(s8 stickx, s8 sticky, u16 buttons);
Gfx_le* stanRenderDebugStanView(Gfx_le* gdl);
Gfx_le* sub_GAME_7F0B303C(Gfx_le* gdl);                              // problem markers
Gfx_le* sub_GAME_7F0B3034(Gfx_le* gdl);                              // begins a tile outline pass
Gfx_le* sub_GAME_7F0B312C(Gfx_le* gdl, u32 colour);                  // regions
Gfx_le* sub_GAME_7F0B3024(Gfx_le* gdl, StandTile* tile, u32 colour); // one tile outlined
s32 stanRemovedAnimationRoutine(s32 arg);
s32 stanBitwiseCastF32(f32 value);
// The background's value for the tile's room (its per-room float table); 0 for no tile.
f32 sub_GAME_7F0B2FE0(StandTile* tile);
// A debug pacing check: 1 while the frame's per-frame memory has room for 4,096 more, display-list
// commands (its current half, counted from its start: no position is passed) and vertex bytes
// alike; 0 otherwise or before the memory is set up.
s32 sub_GAME_7F0B3044(void);
