#pragma once
// The player's heads-up overlay: everything drawn over the 3D view at the end of a player's
// render pass (guns, watch, health and armour arcs, death sequence, messages, sight, counters,
// tint, credits), the arcs' geometry, the watch's clock hands and cuffs, and the watch-face
// geometry builders. Game thread only; works on the current player.
#include "PR/gbi_types.h"
#include "game/player/player.h"
#include "types.h"

struct Model;
struct ModelFileHeader;

enum CUFF_TYPES : s32 {
    CUFF_BLUE = 0,
    CUFF_FERRISH = 1,
    CUFF_JUNGLE = 2,
    CUFF_BOILER = 3,
    CUFF_SNOW = 4,
    CUFF_QUARRICK = 5,
    CUFF_OSBARTH = 6,
    CUFF_VORLISH = 7,
    CUFF_FOLDER = 8,
};

constexpr s32 kGaugeSegments = 23;
constexpr s32 kGaugeVertices = 2 * kGaugeSegments;

// The whole overlay of the current player; returns the advanced list.
Gfx_le* maybe_mp_interface(Gfx_le* gdl);

// ---- health and armour arcs ----
// Fills `count` / 2 vertex pairs of an arc for `value` (0..1); isArmour is 1 for the armour arc
// and -1 for the health arc, which is its mirror image.
// A model's animation has played to its end frame (or its last); true without an
// animation, never for a looping one.
bool tolvviewAnimAtEnd(Model* m);
void hudMakeDamageSegments(damage_display_parent* segs, s32 count, s32 isArmour, f32 value);
// The arc's list: vertex loads of consecutive pairs from `vtxaddr` (a console address), the
// visible quads' triangles, then the end command.
Gfx_le* buildGaugeBarDL(Gfx_le* gdl, u32 vtxaddr, s32 count);
// Rebuilds both arcs from the apparent values and draws them in their own projection.
Gfx_le* tolvviewRenderGaugeBars(Gfx_le* gdl);

// ---- the watch ----
// The clock hands' angles (radians in [0, 2pi)) for a time of `ticks` 60ths of a second.
void tolvviewWatchHandAngles(f32 ticks, f32* hours, f32* minutes, f32* seconds);
// Of six consecutive switches from `switchindex`, shows the one of the player's body type.
void tolvviewSelectCuff(Model* model, ModelFileHeader* header, s32 switchindex);
// The raised watch (only while the watch is up and the pause holds).
Gfx_le* tolvviewRenderWatch(Gfx_le* gdl);

// ---- watch-face geometry ----
// A ring of vertex pairs (an optional centre vertex first) of radius 520 × scale, shaded green
// by height.
void sub_GAME_7F0A33F8(WatchVertex* vtx, s32 count, f32 scale, s32 centre);
// The ring as a fan around its centre (drawFan) or as a strip of quads, then the end command.
Gfx_le* draw_watch_background(Gfx_le* gdl, WatchVertex* verts, s32 ignored, s32 drawFan);
// A green rectangle's four vertices; returns the vertex after them.
WatchVertex* setup_watch_rectangles(WatchVertex* vtx, s32 x, s32 z, s32 width, s32 height, s32 dx, s32 dz);
// Loads four vertices and draws their quad.
Gfx_le* sub_GAME_7F0A3B40(Gfx_le* gdl, u32 vtxaddr);
