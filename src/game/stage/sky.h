#pragma once
// The background of a view, painted before its rooms: the sky colour, and with clouds the
// cloud and water planes found from the rays through the view's corners. The cloud scroll
// advances with the logic tick. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct EnvironmentRecord;

extern f32 g_SkyCloudOffset;
extern s32 g_SkyStageNum;

void skySetStageNum(s32 stage);
// Advances the cloud scroll (by whole ticks; by the frame's time step in the 50 Hz program).
void skyTick(void);
Gfx_le* skyRender(Gfx_le* gdl);

// The planes for four corner rays (world directions of the view's top-left, top-right,
// bottom-left and bottom-right corners) from `eye`: the corner pattern's cloud and water
// polygons, or nothing for a diagonal pattern. skyRender calls it with the view's rays.
Gfx_le* skyRenderCorners(Gfx_le* gdl, const coord3d rays[4], const coord3d* eye);
// The corner pattern of the last planes drawn: 8, 4, 2, 1 for corners 0..3 in the sky.
s32 skyLastCornerPattern(void);

// A plane vertex: world position scaled by the background's scale over 30, texture coordinates
// and colour.
struct SkyRelated18 {
    f32 x, y, z, s, t;
    u8 r, g, b, a;
};
// Its colour where the ray to it runs at `frac` (1 at the horizon, 0 when steep): per channel,
// with sky value S and plane colour P, trunc((1 - S / 255) x P x (1 - frac) + S), alpha 255. The
// plane colour is the cloud's or the water's of the environment in force (nothing without one).
void skyChooseCloudVtxColour(SkyRelated18* vertex, f32 frac);
void skyChooseWaterVtxColour(SkyRelated18* vertex, f32 frac);

// A plane vertex projected: screen x and y in quarter pixels, depth, w, texture s and t, and
// its colour.
struct SkyRelated38 {
    f32 sx, sy, depth, w, s, t;
    u8 r, g, b, a;
};
// The projection of plane vertex `v` (world position times `k`) through the current player's
// world-to-screen and projection matrices: screen x and y in quarter pixels clamped to the view,
// y raised by the environment's water concavity, depth 0 to 32767. With `nudge` (the water
// plane) a vertex more than one pixel inside the view moves one pixel up.
SkyRelated38 sub_GAME_7F097388(const SkyRelated18& v, f32 k, bool nudge, const EnvironmentRecord* e);
// The fold of the next polygon's texture coordinates, from its n vertices: the smallest s and
// t rounded down to a multiple of 2048. It holds until the polygon is drawn.
void skyPortBeginFan(const SkyRelated38* v, s32 n);
// n (3 or 4) vertices as the port's float vertices (command 0x47) in per-frame vertex memory,
// less the fold (their own when none is set), and their triangles: (0, 1, 2), or (0, 1, 3) and
// (3, 2, 0). Nothing for another n or without vertex memory.
Gfx_le* skyPortRenderPoly(Gfx_le* gdl, const SkyRelated38* const* v, s32 n);
// Two vertices less than a quarter-pixel unit apart on screen.
bool skyVerticesAreTheSame(const SkyRelated38& a, const SkyRelated38& b);
// One triangle, or nothing when two of its vertices lie less than a quarter-pixel unit apart or
// its area term is 0.
Gfx_le* skyRenderTri(Gfx_le* gdl, const SkyRelated38& a, const SkyRelated38& b, const SkyRelated38& c);
// One quad (a, b top; c, d below), or nothing when two of its vertices coincide or either of
// its triangles (a, b, d) and (d, c, a) has no area.
Gfx_le* skyRenderFull(Gfx_le* gdl, const SkyRelated38& a, const SkyRelated38& b, const SkyRelated38& c,
                      const SkyRelated38& d);

// World direction (length 100) through the view's point (left + x, top + y).
void skyGetWorldPosFromScreenPos(f32 x, f32 y, coord3d* out);
// Where a ray from the eye meets the cloud plane (false when it points down) and how close
// to the horizon it runs (frac 1 at the horizon, 0 steeper than about 26.6 degrees).
bool skyIsScreenCornerInSky(const coord3d* ray, coord3d* dst, f32* frac);
bool skyIsCornerInWater(const coord3d* ray, coord3d* dst, f32* frac);
// The point where the line from base to ref meets y = 0, with y set to exactly 0 (the middle of
// the two when they lie at the same height).
void skyCalculateEdgeVertex(const coord3d* base, const coord3d* ref, coord3d* out);

// Small helpers of the sky's arithmetic. skyClamp: v within [min, max]; skyRound: trunc(v + 0.5).
f32 skyClamp(f32 v, f32 min, f32 max);
f32 skyRound(f32 v);
// A float as 16.16 fixed point, truncated toward zero and saturating: above 32767.9 it gives
// 0x7FFFE680, below -32767.9 0x80001980 (the bounds themselves converted); not a number gives 0.
s32 sub_GAME_7F094298(f32 v);
