// Tracer and laser beams: set-up, the streak's advance and the strip drawn for them.
#include "game/player/beam.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/random.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/player/items.h"
#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"

// Opaque white at the origin; each beam vertex starts as a copy of this, with position and texture
// coordinates filled in afterwards.
Vertex D_80035C98 = {{{0, 0, 0}}, 0, {{0, 0}}, {{255, 255, 255, 255}}};

namespace {

constexpr f32 kWatchLaserReach = 300.0f;
constexpr f32 kBeamReach = 10000.0f;
// Speeds and streak lengths are worked out from at least this distance, so a shot at a near wall
// still moves at a visible pace.
constexpr f32 kLeastLength = 500.0f;
constexpr f32 kLaserStreakMax = 3000.0f;
constexpr f32 kBodyBeamAngle = 0.08726647f; // 5 degrees

constexpr u32 kClearGeometryMode = 0xB6000000;
// Cleared before drawing, so the flat strip shows whichever way its triangles face.
constexpr u32 kCullBack = 0x2000;
constexpr u32 kLoadModelView = 0x01020040;
// The vertex count appears twice in these load words: as count - 1 in the high digit of the second
// byte, and as bytes in the low half. Eight vertices of 16 bytes give 0x70 and 0x80, four give
// 0x30 and 0x40.
constexpr u32 kLoadEightVertices = 0x04700080;
constexpr u32 kLoadFourVertices = 0x04300040;
constexpr u32 kCapTriangles = 0xB1000076;
constexpr u32 kCapIndexes = 0x5454;
constexpr u32 kStripTriangles = 0xB1000013;
constexpr u32 kStripIndexes = 0x3020;

f32 random01() {
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

bool validItem(s32 item) {
    return item >= 0 && item < ITEM_IDS_MAX;
}

coord3d sub(const coord3d& a, const coord3d& b) {
    return {{a.x - b.x, a.y - b.y, a.z - b.z}};
}
coord3d along(const coord3d& p, const coord3d& d, f32 t) {
    return {{p.x + d.x * t, p.y + d.y * t, p.z + d.z * t}};
}
coord3d cross(const coord3d& a, const coord3d& b) {
    return {{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}};
}
f32 length(const coord3d& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// v normalised and scaled to `size`; `fallback` when v has no length.
coord3d scaledTo(const coord3d& v, f32 size, const coord3d& fallback) {
    // Written as a negated test so that a NaN length takes the fallback too.
    const f32 len = length(v);
    if (!(len > 0.0f)) {
        return fallback;
    }
    const f32 k = size / len;
    return {{v.x * k, v.y * k, v.z * k}};
}

// Returns the next free command slot; callers must carry it on or the command is overwritten.
Gfx_le* put(Gfx_le* g, u64 w0, u64 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}
u64 addrWord(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// A vertex coordinate in the strip's tenth units; values a 16-bit coordinate cannot hold
// saturate and NaN gives 0.
s16 coordOf(f32 v) {
    // The matrix built in sub_GAME_7F061E18 scales by 0.1 to undo this. An offset of 12.34 is
    // stored as 123, and the 16-bit range reaches about 3,276 units from the strip's start.
    v *= 10.0f;
    if (!(v == v)) {
        return 0;
    }
    return static_cast<s16>(std::clamp(v, -32768.0f, 32767.0f));
}
void setVertex(Vertex& v, const Vertex& colour, const coord3d& rel, s32 s, s32 t) {
    v = colour;
    v.coord = {{coordOf(rel.x), coordOf(rel.y), coordOf(rel.z)}};
    v.s = static_cast<s16>(s);
    v.t = static_cast<s16>(t);
}
// Texture coordinates have 32 steps per texel, so an image 64 wide spans 2,048. A null image gives
// 0.
s32 texWidth(const sImageTableEntry* image) {
    return image ? image->width * 32 : 0;
}
s32 texHeight(const sImageTableEntry* image) {
    return image ? image->height * 32 : 0;
}

// The tracer's viewer: the current player's position, or the origin before there is one.
coord3d viewer() {
    coord3d* p = g_CurrentPlayer ? tolvviewGetCurrentPlayersPosition() : nullptr;
    return p ? *p : coord3d{{0, 0, 0}};
}

} // namespace

// Prepares a streak that slides along a line. unk1c is the distance it may cover, unk20 its
// advance per tick, unk24 its length and unk28 how far its tail is from `pos`; a negative unk00
// means finished. Later calls rely on `delta` being a unit vector, or zero when both points
// coincide.
void CapBeamLengthAndDecideIfRendered(BeamRecord* beam, s32 item, coord3d* from, coord3d* to) {
    beam->pos = *from;
    const coord3d d = sub(*to, *from);
    const f32 dist = length(d);
    beam->delta = dist > 0.0f ? coord3d{{d.x / dist, d.y / dist, d.z / dist}} : coord3d{{0, 0, 0}};
    if (!validItem(item)) {
        // No row of the item table: nothing to draw.
        beam->unk00 = -1;
        beam->item_id = 0;
        return;
    }
    beam->unk00 = 0;
    if (item == ITEM_WATCHLASER) {
        beam->item_id = ITEM_WATCHLASER;
        // At distance 120 this gives a reach of 120, a length of 500 and a speed of 1,000. The
        // speed is at least 1,000 and the reach at most 300, so the first advance of a full tick
        // ends the beam.
        beam->unk1c = std::min(dist, kWatchLaserReach);
        beam->unk24 = std::max(beam->unk1c, kLeastLength);
        beam->unk20 = 2.0f * beam->unk24;
        beam->unk28 = 0.0f;
    } else {
        beam->item_id = static_cast<s8>(item);
        beam->unk1c = std::min(dist, kBeamReach);
        const f32 l = std::max(beam->unk1c, kLeastLength);
        if (item == ITEM_LASER) {
            // For a distance of 1,000 the streak moves 250 per tick, is up to 600 long and starts
            // with its tail 100 to 400 behind the muzzle.
            beam->unk20 = 0.25f * l;
            beam->unk24 = std::min(0.6f * l, kLaserStreakMax);
            beam->unk28 = (-0.1f - 0.3f * random01()) * l;
        } else {
            // For a distance of 1,000 the speed and length are 200, and the tail starts anywhere
            // from 200 behind the muzzle to 200 past it.
            beam->unk20 = 0.2f * l;
            beam->unk24 = beam->unk20;
            beam->unk28 = (2.0f * random01() - 1.0f) * beam->unk20;
        }
    }
    // The random start may already lie past a close target: at distance 50 the tail can start as
    // far out as 100, and then nothing is drawn.
    if (beam->unk28 >= beam->unk1c) {
        beam->unk00 = -1;
    }
}

void gunCreateBeamForHand(s32 handIndex) {
    player* p = g_CurrentPlayer;
    if (!p || handIndex < 0 || handIndex > 1) {
        return;
    }
    hand& h = p->hands[handIndex];
    coord3d target = h.item_related;
    if (Mtxf* worldToView = camGetWorldToScreenMtxf()) {
        coord3d v;
        matrix_4x4_transform_vector(worldToView, &target, &v);
        // View space looks down negative z, so a larger z is closer to the eye: a target at -40
        // with the muzzle at -60 returns here and leaves the hand's beam record as it was.
        if (v.z > h.field_B64) {
            return; // the target is nearer the eye than the muzzle
        }
    }
    const s32 item = h.weaponnum;
    CapBeamLengthAndDecideIfRendered(&h.weapon_beam, item, &h.field_B58, &target);

    // The others see the tracer come from the body's gun when it points the same way.
    if (getPlayerCount() < 2 || !p->prop || !p->prop->chr) {
        return;
    }
    ChrRecord* chr = p->prop->chr;
    PropRecord* gun = chrGetEquippedWeaponProp(chr, handIndex);
    if (!gun) {
        return;
    }
    const coord3d a = sub(target, gun->pos);
    const coord3d b = sub(target, h.field_B58);
    const f32 la = length(a);
    const f32 lb = length(b);
    // Both lengths are divisors below, so a target exactly at either gun ends the work here.
    if (!(la > 0.0f) || !(lb > 0.0f)) {
        return;
    }
    // Rounding can push the cosine slightly past 1, where acos would give NaN.
    const f32 c = std::clamp((a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb), -1.0f, 1.0f);
    // The angle is measured at the target, between the lines to the body's gun and to the muzzle.
    // At 3 degrees the body gets its own beam to the same target; at 10 its record is left alone.
    if (std::acos(c) <= kBodyBeamAngle) {
        CapBeamLengthAndDecideIfRendered(&chr->beams[handIndex], item, &gun->pos, &target);
    }
}

void gunAdvanceBeamTimer(BeamRecord* beam) {
    if (beam->unk00 < 0) {
        return;
    }
    f32 ticks = static_cast<f32>(std::max(g_ClockTimer, 0));
    // Long frames count as 2 to 2.5 ticks, so the streak is not carried past unseen: at a speed of
    // 200, a timer of 6 moves it 400 to 500 instead of 1,200.
    if (g_ClockTimer > 2) {
        ticks = 2.0f + 0.5f * random01();
    }
    beam->unk28 += beam->unk20 * ticks;
    // Finished once the tail, not the front, has reached the end of the line.
    if (beam->unk28 >= beam->unk1c) {
        beam->unk00 = -1;
    } else if (beam->unk00 < 127) {
        // Counting stops short of the sign bit, which would read as finished.
        beam->unk00++;
    }
}

// Builds the strip afresh on each call from the record, which it does not change. It returns the
// list pointer unmoved when there is nothing to draw or no memory for the vertices or the matrix.
Gfx_le* sub_GAME_7F061E18(Gfx_le* gdl, BeamRecord* beam, s32 zbufmode) {
    if (beam->unk00 < 0 || !validItem(beam->item_id)) {
        return gdl;
    }
    // 1. Image, half-width and colour.
    const s32 item = beam->item_id;
    sImageTableEntry* image = flareimage3;
    f32 halfWidth = 30.0f;
    if (item == ITEM_LASER) {
        image = flareimage4;
        halfWidth = 50.0f;
    } else if (item == ITEM_WATCHLASER) {
        image = flareimage4;
        halfWidth = 10.0f;
    }
    Vertex colour = D_80035C98;
    if (item == ITEM_WATCHLASER) {
        // Alpha varies from 150 to 199 per draw. In about one draw of five, red and green drop
        // together to between 156 and 255 while blue stays full, which tints the beam blue.
        colour.a = static_cast<u8>(150 + randomGetNext() % 50);
        if (randomGetNext() % 5 == 0) {
            const u8 flicker = static_cast<u8>(255 - randomGetNext() % 100);
            colour.r = flicker;
            colour.g = flicker;
        }
    }

    // 2. The visible segment.
    coord3d start = beam->pos;
    f32 from = 0.0f;
    f32 visible = beam->unk24;
    // A tail past the muzzle moves the start forward; one behind it shortens the streak instead. A
    // length of 200 with the tail at -50 shows 150 units from the muzzle.
    if (beam->unk28 > 0.0f) {
        from = beam->unk28;
        start = along(beam->pos, beam->delta, from);
    } else {
        visible += beam->unk28;
    }
    // Cuts the front at the target: with a reach of 1,000 and the tail at 900, only 100 units
    // remain.
    if (from + visible > beam->unk1c) {
        visible = beam->unk1c - from;
    }
    coord3d end = along(start, beam->delta, visible);

    // 3. Side vector (and the laser's cap vector).
    const coord3d eye = viewer();
    // Perpendicular to both the beam and the line of sight, so the strip turns its width to the
    // viewer. Looking straight along the beam leaves no such direction, and the Y axis is used.
    const coord3d side = scaledTo(cross(sub(eye, end), beam->delta), halfWidth, {{0, halfWidth, 0}});
    coord3d capv = {{0, 0, 0}};
    if (item == ITEM_LASER) {
        // Perpendicular to the side and the beam, so the cap drawn with it stands across the beam
        // and stays visible when seen end on.
        capv = scaledTo(cross(side, beam->delta), halfWidth, {{0, 0, 0}});
    }

    // 4. The watch laser's end is pulled toward the eye when it would look too thin.
    Mtxf* worldToView = camGetWorldToScreenMtxf();
    if (item == ITEM_WATCHLASER && worldToView) {
        coord3d v;
        matrix_4x4_transform_vector(worldToView, &end, &v);
        if (v.z < 0.0f) {
            // The half-width is 10 here, so w is 1 / depth. An end deeper than 0.5 is scaled back
            // to depth 0.5: at depth 4, w is 0.25 and the factor 0.125. All three components
            // shrink together, so the point keeps its place on screen.
            const f32 w = (halfWidth / 10.0f) / -v.z;
            if (w < 2.0f) {
                for (f32& c : v.f) {
                    c *= w * 0.5f;
                }
                Mtxf back;
                matrix_4x4_invert_affine(worldToView, &back);
                matrix_4x4_transform_vector(&back, &v, &end);
            }
        }
    }

    // 5. Vertices relative to the start, and the strip's matrix.
    const bool laser = item == ITEM_LASER;
    auto* vtx = static_cast<Vertex*>(dynAllocateVertices(laser ? 8 : 4));
    Mtx* mtx = dynAllocateMatrix();
    // Checked before any command is written, so the list never refers to missing data.
    if (!vtx || !mtx) {
        return gdl;
    }
    // Offsets from the start keep the 16-bit coordinates small; the matrix position puts the start
    // back.
    const coord3d rel = sub(end, start);
    const s32 w = texWidth(image);
    const s32 h = texHeight(image);
    setVertex(vtx[0], colour, side, w, 0);
    setVertex(vtx[1], colour, {{-side.x, -side.y, -side.z}}, 0, 0);
    // The far end is drawn at 0.9 of the width, so a half-width of 30 narrows to 27.
    setVertex(vtx[2], colour, along(rel, side, 0.9f), w, h);
    setVertex(vtx[3], colour, along(rel, side, -0.9f), 0, h);
    if (laser) {
        // The cap sits on whichever end is closer to the viewer. Its corners lie on the two axes,
        // and the factor 1.4142 puts its edges one half-width from the centre; at the far end that
        // is multiplied by 0.9 to match the narrower strip.
        const bool nearEnd = length(sub(eye, start)) > length(sub(eye, end));
        const coord3d centre = nearEnd ? rel : coord3d{{0, 0, 0}};
        const f32 k = nearEnd ? 1.27278f : 1.4142f;
        const s32 cw = texWidth(flareimage5);
        const s32 ch = texHeight(flareimage5);
        setVertex(vtx[4], colour, along(centre, capv, k), 0, 0);
        setVertex(vtx[5], colour, along(centre, side, k), cw, 0);
        setVertex(vtx[6], colour, along(centre, capv, -k), cw, ch);
        setVertex(vtx[7], colour, along(centre, side, -k), 0, ch);
    }
    Mtxf place;
    matrix_4x4_set_identity(&place);
    place.m[0][0] = place.m[1][1] = place.m[2][2] = 0.1f;
    matrix_4x4_set_position(&start, &place);
    Mtxf full;
    if (worldToView) {
        // The placement applies first and the camera second. Without a camera matrix the placement
        // is used alone.
        matrix_4x4_multiply(worldToView, &place, &full);
    } else {
        full = place;
    }
    matrix_4x4_f32_to_s32(full.m, mtx->m);

    // 6. Commands.
    gdl = put(gdl, kClearGeometryMode, kCullBack);
    gdl = put(gdl, kLoadModelView, addrWord(mtx));
    // The laser loads all eight vertices once and draws its cap first; the strip then uses the
    // first four, still loaded, after its own image has been selected.
    if (laser) {
        texSelect(&gdl, flareimage5, 4, zbufmode, 0);
        gdl = put(gdl, kLoadEightVertices, addrWord(vtx));
        gdl = put(gdl, kCapTriangles, kCapIndexes);
        texSelect(&gdl, image, 4, zbufmode, 0);
    } else {
        texSelect(&gdl, image, 4, zbufmode, 0);
        gdl = put(gdl, kLoadFourVertices, addrWord(vtx));
    }
    return put(gdl, kStripTriangles, kStripIndexes);
}
