#pragma once
// The HD level's own records and steps, shared by its build (klg_build.cpp), its geometry and
// door passes (klg_geometry.cpp) and its hooks (klg_hooks.cpp); tests call the steps directly.
// One HD level at a time, game thread only.
#include "PR/gbi_types.h"
#include "kelm/level/kld_doors.h"
#include "kelm/level/klm_leaf.h"
#include "kelm/level/klm_tri.h"
#include "kelm/level/klmv_deal.h"
#include "types.h"

struct BoundPadRecord;
struct KlCaff;

namespace klg {

// A stage of the HD stage table.
struct KlgRow {
    s32 stage;
    const char* dir; // folder under the edition's "new/background"
    f32 scale;       // mesh positions into background units
    f32 offset[3];   // added after scaling
    f64 uvscale;     // the UV scale expected (decides the level of the UV-scale line)
};
constexpr s32 kRowCount = 26;
extern const KlgRow s_rows[kRowCount];
// The first row of the stage, or -1.
s32 rowFor(s32 stage);

// One HD room record; index 0 stays empty.
struct KlgRoom {
    u8 served; // drawn from its HD lists
    u8 hidden; // no HD triangles and the edition removed it: drawn empty
    KlmVtx* vtx;
    u32 nvtx;
    Gfx_le* pri;
    u32 npri;
    Gfx_le* sec;
    u32 nsec;
    f32 vs; // vertex scale, a power of two 1..256
};

// The game's own room triangles in reading order.
struct KlgFileTris {
    f32 (*tri)[3][3];
    s32* room;
    s32 n, cap;
    s32* pfirst; // per room: first triangle of its primary list
    s32* pcount; // and how many the primary list gave
    s32 oom;     // a growth failed
};

// What the build keeps for the geometry passes.
struct KlgKeep {
    s32 valid, row, n, num, ntex, nkeyed;
    u32 meshTris;
    KlmTri* tris;
    // per picture, ntex + 1 entries
    void** stand;
    u8* alpha;
    u8* soft;
    u8* clampV;
    s16* clampShift;
    u8* edgeOk;
    u8* waterPic;
    s32* edgeFirst;
    s32* edgeLast;
    KlmvFile f;
    KlgFileTris ft;
};

// Level state.
extern s32 s_stage; // stage whose HD level is held; -2 at start
extern s32 s_built; // 1 built, -1 not, 0 before the first stage
extern s32 s_nrooms;
extern KlgRoom* s_rooms;
extern s32* s_fileSizes; // three compressed sizes per room, as the room table held them
extern Gfx_le* s_waterGdl;
extern const Gfx_le s_end[1];
extern KlgKeep s_keep;

// Published by the geometry pass for the hooks.
extern void** s_passTiles;
extern s32 s_npass;
extern f32 (*s_shellTri)[3][3];
extern s32* s_shellFirst;
extern s32* s_shellCount;
extern f32 (*s_shellMin)[3];
extern f32 (*s_shellMax)[3];
extern s32 s_shellRooms;

// The hooks' own state.
extern s32 s_cullOutside;
extern s32 s_firstTickLogged;

// The render modes of the room writer: opaque, cut-out, translucent, opaque decal, cut-out decal.
extern const u32 s_geModes[5];

// The steps.
s32 build(s32 row, const char* bgname);
// The build's steps after the container is open (it stays the caller's); build's result.
s32 buildContainer(s32 row, const char* bgname, const KlCaff* caff);
s32 geometry(const KldDoorIn* doors, s32 ndoors);
void applyRoomSizes(void);
void freeRooms(void);
void freeKeep(void);
// The UV scale of a container's ".gpu" section (gpu null or short: none); the literal counts.
s32 uvScaleOf(const u8* gpu, size_t len, const char* dir, s32* n128, s32* n256);
// Reads the file rooms of n rooms into keep->f and keep->ft; 0 on a failed allocation.
s32 readFileRooms(const char* bgname, s32 n, KlgKeep* keep);
// One room blob at segment offset `addr` of `csize` compressed bytes, inflated into `out` (at
// most cap bytes) through `cbuf` (cap bytes); its length, or 0 when it cannot be read.
u32 readBlob(const char* bgname, u32 addr, s32 csize, u8* cbuf, u8* out, u32 cap);
// Walks one console list of `len` bytes against a room's vertex blob; the triangles added.
s32 walkDl(const u8* dl, u32 len, const u8* vtx, u32 vlen, const f32 pos[3], s32 room, KlmvFile* f,
           KlgFileTris* ft);
// Fills the 9-command water list from the game's water scroll and phase.
void waterBuild(Gfx_le* gdl, f32 s, f32 t, f32 phase);
// The writer's bind callback; ctx is the keep record.
s32 bindStandin(void* ctx, KlmLeaf* leaf, s32 tex, s32 clampV, s32 alpha);
// Calls fn(arg, corners) for every file triangle of room r; ctx is the keep record.
void fileTrisOf(void* ctx, s32 r, KlmvTriFn fn, void* arg);
// Keeps the room table's compressed sizes in s_fileSizes (once per build), and forgets them.
void keepFileSizes(void);
void forgetFileSizes(void);
// A door from its bound pad: position and box divided by the world scale, the opening vector
// by its door type.
void fillDoor(const BoundPadRecord* bp, s32 doorType, f32 scale, KldDoorIn* d);
// Grows the blocks of the served rooms to their new need; the blocks grown.
s32 resetRoomLoads(s32* unloaded);

// Test aids: forget the level (the water list's allocation kept), and the hooks' own state.
void resetForTest(void);
void resetHooksForTest(void);

} // namespace klg
