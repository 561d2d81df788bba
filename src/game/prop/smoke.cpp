// Smoke clouds, scorch decals, flying debris and the view shake.
#include "game/prop/smoke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "base/random.h"
#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/explosions.h"
#include "game/prop/proppasses.h"
#include "game/prop/propvis.h"
#include "game/prop/roomblocks.h"
#include "game/stage/bg.h"
#include "game/stage/bg_draw.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_vis.h"
#include "game/stage/lv.h"
#include "game/stage/roommtx.h"
#include "game/stage/stage_init.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "region.h"

// Keeps a pool of smoke clouds, a ring of scorch decals and a ring of debris pieces, and writes
// their quads to the display list. explosionCreateSmoke ties a free pool slot to a new prop,
// explosionSmokeTick ages the cloud and its puffs and gives the slot back, and
// explosionRenderPropSmoke draws the puffs. Scorches and debris have no prop: each new one takes
// the next ring entry, whatever it still holds. The view shake is separate: it weighs the
// explosions by distance and runs down two shared counters that setSixExplosionAndSmokeEntries
// starts.
Smoke* g_SmokeBuffer = nullptr;
s32 g_SmokeBufferLen = 0;

namespace {

using Types = std::array<s_smoketype, kSmokeTypes>;

// The row index is the smoke type, and the times are in ticks at 60 a second: a duration of 480
// lets a cloud give off puffs for eight seconds.
constexpr Types kTypes60 = {{
    {1, 60, 99, 0, 0.0f, 128, 128, 128, 0.3f, 180},
    {480, 60, 45, 60, 0.02f, 80, 80, 96, 0.3f, 180},
    {480, 60, 50, 20, 0.01f, 128, 128, 128, 0.3f, 180},
    {640, 60, 120, 100, 0.01f, 192, 192, 192, 0.3f, 180},
    {640, 60, 60, 80, 0.02f, 64, 64, 64, 0.3f, 180},
    {770, 60, 50, 190, 0.15f, 64, 64, 64, 0.3f, 180},
    {900, 60, 70, 300, 0.01f, 64, 64, 64, 0.3f, 180},
    {60, 60, 8, 15, 0.03f, 255, 255, 255, 0.3f, 180},
    {20, 1, 6, 30, 0.03f, 255, 255, 255, 2.0f, 30},
    {25, 1, 7, 16, 0.03f, 224, 224, 224, 3.0f, 30},
    {900, 60, 70, 900, 0.01f, 64, 64, 64, 0.3f, 180},
}};

// The 50 Hz program's tick counts: duration, rateappear, ratedissolve, propagated_clouds.
constexpr s16 kPal[kSmokeTypes][4] = {
    {1, 50, 99, 150},   {400, 50, 37, 150}, {400, 50, 42, 150}, {525, 50, 100, 150},
    {525, 50, 50, 150}, {640, 50, 42, 150}, {750, 50, 58, 150}, {50, 50, 7, 150},
    {17, 1, 5, 25},     {21, 1, 6, 25},     {750, 50, 58, 150},
};

// Swaps in the 50 Hz tick counts at compile time and leaves size, spin, colour and fade per tick
// alone. The counts are mostly about five sixths of the others, so real time stays close: 480
// ticks at 60 Hz and 400 at 50 Hz are both eight seconds.
constexpr Types regionTypes() {
    Types t = kTypes60;
    if constexpr (kRegion.pal) {
        for (s32 i = 0; i < kSmokeTypes; i++) {
            t[i].duration = kPal[i][0];
            t[i].rateappear = kPal[i][1];
            t[i].ratedissolve = kPal[i][2];
            t[i].propagated_clouds = kPal[i][3];
        }
    }
    return t;
}
constexpr Types kTypes = regionTypes();

constexpr f32 kTwoPi = 6.2831855f;
// Upper bound on the ticks simulated in one call. Time beyond it is dropped, so after a very long
// frame smoke and debris fall behind the clock instead of costing a long loop.
constexpr s32 kMostSubSteps = 15;
// 55 texels in units of 1/32 texel, which gives 1760.
constexpr s16 kPuffTexels = 55 * 32;
constexpr f32 kFarthestPuff = 30000.0f;
// Kept below the 32767 that a signed 16-bit vertex coordinate can hold.
constexpr f32 kVertexReach = 30000.0f;
constexpr f32 kDebrisFallLimit = -3.75f;
constexpr f32 kDebrisGravity = 0.2f;
constexpr f32 kDebrisReach = 20000.0f;

// Scales a random draw to the range 0 to 1. A draw close to 2^32 rounds up when converted to
// float, so exactly 1 can come out.
f32 rnd() {
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

using gbi::put;
using gbi::hostAddr;

// Must pass before g_BgRoomTable is indexed: it covers a missing table, a negative room and both
// upper limits.
bool drawableRoom(s32 room) {
    return g_BgRoomTable != nullptr && room >= 0 && room < g_MaxNumRooms && room < bgRoomTableRows();
}

// Saturates first, because converting a float outside the 16-bit range has no defined result.
s16 clampCoord(f32 v) {
    return static_cast<s16>(std::clamp(v, -32768.0f, 32767.0f));
}

// A texture's span in the console's 10.5 texel units (0 without a texture).
s16 spanS(const sImageTableEntry* image) {
    return image != nullptr ? static_cast<s16>(image->width * 32) : 0;
}
s16 spanT(const sImageTableEntry* image) {
    return image != nullptr ? static_cast<s16>(image->height * 32) : 0;
}

// The pull towards the viewer that flames use too, so near walls do not cut a puff.
f32 pullFactor(f32 d) {
    if (d == 0.0f) {
        return 0.0f;
    }
    return d * 0.5f > 100.0f ? (d - 100.0f) / d : 0.5f;
}

Scorch* scorches() {
    return reinterpret_cast<Scorch*>(g_ScorchBuffer);
}
FlyingParticles* particles() {
    return reinterpret_cast<FlyingParticles*>(g_FlyingParticlesBuffer);
}

// Plain decals: the smoke texture's first picture for scorch marks, the generic one for debris.
sImageTableEntry* scorchImage() {
    return explosion_smokeimages;
}
sImageTableEntry* debrisImage() {
    return genericimage;
}

// Paces the shake to at most one step per call. Two or more ticks count as a step; a single tick
// counts only when it brings g_GlobalTimer to an even value. Going from 9 to 10 steps (4 becomes
// 5), from 10 to 11 does not.
bool frameAdvances() {
    if (g_ClockTimer > 1) {
        return true;
    }
    return (g_GlobalTimer / 2) != ((g_GlobalTimer - g_ClockTimer) / 2);
}

} // namespace

// Every row is named because a std::array cannot initialise a plain array. A row added to kTypes
// must be added here as well, or it stays zero.
const s_smoketype g_SmokeTypes[kSmokeTypes] = {
    kTypes[0], kTypes[1], kTypes[2], kTypes[3], kTypes[4],  kTypes[5],
    kTypes[6], kTypes[7], kTypes[8], kTypes[9], kTypes[10],
};

// Starts a cloud at pos, or does nothing when no slot or prop is free. The slot is claimed last,
// so a failed prop allocation leaves it free. A null rooms pointer gives an empty room list.
void explosionCreateSmoke(coord3d* pos, StandTile* stan, s16 smoke_type, u8* rooms, s32 fixedrooms) {
    if (smoke_type < 0 || smoke_type >= kSmokeTypes) {
        return; // a type outside the table would read past it
    }
    // 1
    const bool several = getPlayerCount() > 1;
    Smoke* slot = nullptr;
    for (s32 i = 0; g_SmokeBuffer != nullptr && i < g_SmokeBufferLen; i++) {
        Smoke& s = g_SmokeBuffer[i];
        if (s.prop == nullptr) {
            slot = &s;
            break;
        }
        // With several players, the clouds passed on the way to a free slot are moved to the end
        // of their duration. They give off no more puffs and free their slots once the present
        // ones fade. Types 7 to 9 are spared.
        if (several && (s.smoke_type < 7 || s.smoke_type > 9) && s.smoke_type >= 0 &&
            s.smoke_type < kSmokeTypes) {
            s.duration = g_SmokeTypes[s.smoke_type].duration;
        }
    }
    if (slot == nullptr) {
        return;
    }
    // 2
    PropRecord* prop = chrpropAllocate();
    if (prop == nullptr) {
        return;
    }
    // 3
    prop->type = PROP_TYPE_SMOKE;
    prop->smoke = slot;
    prop->flags |= PROPFLAG_ONSCREEN;
    if (fixedrooms) {
        prop->flags |= PROPFLAG_FIXEDROOMS;
    }
    prop->stan = stan;
    prop->pos = *pos;
    s32 n = 0;
    // Stops one entry short of the array so the end marker always fits.
    for (; rooms != nullptr && n < kPropRoomsLen - 1 && rooms[n] != kPropRoomsEnd; n++) {
        prop->rooms[n] = rooms[n];
    }
    prop->rooms[n] = kPropRoomsEnd;
    chrpropActivateThisFrame(prop);
    chrpropEnable(prop);
    // 4
    slot->prop = prop;
    // Age 0 makes the first simulated step age 1, which is when the first puff is due.
    slot->duration = 0;
    slot->smoke_type = smoke_type;
}

// Advances the cloud one tick at a time, then refits the prop's rooms and decides whether the
// cloud is over. TICKOP_FREE is returned only after the slot has let go of the prop, so the slot
// can be reused at once.
s32 explosionSmokeTick(PropRecord* prop) {
    Smoke* s = prop->smoke;
    const s32 t = g_ClockTimer;
    if (s == nullptr || t <= 0) {
        return TICKOP_NONE;
    }
    const s32 n = t >= kMostSubSteps ? kMostSubSteps : t;
    // A type outside the table falls back to row 0, here and when drawing.
    const s_smoketype& T =
        g_SmokeTypes[s->smoke_type >= 0 && s->smoke_type < kSmokeTypes ? s->smoke_type : 0];
    // 1
    for (s32 step = 0; step < n; step++) {
        s->duration++;
        for (SmokePart& p : s->parts) {
            // Size 0 marks a part as free; there is no other flag.
            if (p.size == 0.0f) {
                continue;
            }
            p.size += 0.15f;
            p.pos.y += 0.3f;
            // fg_rotrate serves as the opacity lost per tick. At 0.3, a puff that starts at 110
            // drops below 4 and is freed after about 354 ticks.
            p.alpha -= T.fg_rotrate;
            p.count++;
            p.rot += p.deltarot;
            // The two phases advance at slightly different random rates, so the sway that
            // explosionSmokeRenderPart takes from them does not repeat in step.
            p.offset1 += 0.02f + 0.01f * rnd();
            p.offset2 += 0.02f + 0.01f * rnd();
            if (p.alpha < 4.0f) {
                p.size = 0.0f;
            }
        }
        const s32 age = s->duration;
        // A puff is due each time the age is one past a multiple of ratedissolve. With a duration
        // of 480 and a rate of 45 that means ages 1, 46, 91 and so on to 451. If no part is free,
        // that puff is skipped.
        if (age < T.duration && T.ratedissolve != 0 && age % T.ratedissolve == 1) {
            for (SmokePart& p : s->parts) {
                if (p.size != 0.0f) {
                    continue;
                }
                p.size = (1.0f + 0.5f * rnd()) * T.size;
                p.alpha = static_cast<f32>(110 + randomGetNext() % 70);
                p.count = 0;
                p.rot = kTwoPi * rnd();
                p.deltarot = (0.5f - rnd()) * T.bg_rotrate;
                p.pos = prop->pos;
                p.offset1 = 0.5f * rnd();
                p.offset2 = 0.5f * rnd();
                // Puffs born near the end start fainter, so the cloud thins out instead of
                // stopping abruptly. With duration 480 and propagated_clouds 180 this begins after
                // age 300; at age 406 the factor is 74 / 180, about 0.41.
                if (age > T.duration - T.propagated_clouds && T.propagated_clouds != 0) {
                    p.alpha *= static_cast<f32>(T.duration - age) / T.propagated_clouds;
                }
                break;
            }
        }
    }
    // 2
    coord3d lo = {{prop->pos.x - 1.0f, prop->pos.y - 1.0f, prop->pos.z - 1.0f}};
    coord3d hi = {{prop->pos.x + 1.0f, prop->pos.y + 1.0f, prop->pos.z + 1.0f}};
    bool live = false;
    for (const SmokePart& p : s->parts) {
        if (p.size == 0.0f) {
            continue;
        }
        live = live || p.size > 0.0f;
        for (s32 a = 0; a < 3; a++) {
            const f32 v = p.pos.f[a] - p.size;
            lo.f[a] = std::min(lo.f[a], v);
            hi.f[a] = std::max(hi.f[a], v);
        }
    }
    f32 radius = 0.0f;
    // Only the x and z axes count towards the radius; height reaches the room update through lo
    // and hi.
    for (s32 a : {0, 2}) {
        radius = std::max({radius, hi.f[a] - prop->pos.f[a], prop->pos.f[a] - lo.f[a]});
    }
    chrpropUpdateRoomList(prop, &lo, &hi, radius);
    // 3
    if (s->duration > T.ratedissolve && !live) {
        s->prop = nullptr;
        return TICKOP_FREE;
    }
    return TICKOP_NONE;
}

s32 explosionChrpropSmokeTick(PropRecord* prop) {
    prop->zDepth = depthKey(prop->pos);
    return 0;
}

// Draws one puff as a quad facing the viewer. The early returns come before any command is
// written, so a puff that is dropped leaves the display list as it was.
Gfx_le* explosionSmokeRenderPart(Smoke* smoke, SmokePart* part, Gfx_le* gdl, coord3d* roomorigin) {
    const s_smoketype& T =
        g_SmokeTypes[smoke->smoke_type >= 0 && smoke->smoke_type < kSmokeTypes ? smoke->smoke_type : 0];
    const coord3d* eye = tolvviewGetCurrentPlayersPosition();
    const Mtxf* v2w = currentPlayerGetViewToWorldMtxf();
    if (eye == nullptr || v2w == nullptr) {
        return gdl;
    }
    // 1
    f32 shown = part->alpha;
    // Fades a new puff in: at count 15 with rateappear 60 it shows a quarter of its opacity.
    if (part->count < T.rateappear && T.rateappear > 0) {
        shown = part->alpha * part->count / T.rateappear;
    }
    // 2
    coord3d c = part->pos;
    // Sways the drawn centre by up to 7 units on x and z; the stored position is not changed.
    c.x += 7.0f * std::sin(part->offset1);
    c.z += 7.0f * std::sin(part->offset2);
    coord3d rel = {{c.x - eye->x, c.y - eye->y, c.z - eye->z}};
    const f32 d = std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
    if (d > kFarthestPuff) {
        return gdl;
    }
    const f32 f = pullFactor(d);
    // 3
    const f32 k = part->size * f;
    const f32 cr = std::cos(part->rot), sr = std::sin(part->rot);
    // Rows 0 and 1 of the view-to-world matrix are the camera's right and up axes in world space.
    // Turning them by the puff's angle keeps the quad flat to the screen while it spins.
    const f32* r = v2w->m[0];
    const f32* u = v2w->m[1];
    coord3d a1, a2;
    for (s32 a = 0; a < 3; a++) {
        a1.f[a] = (r[a] * cr + u[a] * sr) * k;
        a2.f[a] = (-r[a] * sr + u[a] * cr) * k;
    }
    // 4
    const f32 scale = get_room_data_float1();
    const f32 sign[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const s16 st[4][2] = {{0, 0}, {kPuffTexels, 0}, {kPuffTexels, kPuffTexels}, {0, kPuffTexels}};
    f32 corner[4][3];
    for (s32 i = 0; i < 4; i++) {
        for (s32 a = 0; a < 3; a++) {
            const f32 world = eye->f[a] + rel.f[a] * f + a1.f[a] * sign[i][0] + a2.f[a] * sign[i][1];
            // Converts to room units relative to the room's origin, then to tenths, so that
            // integer vertices keep one decimal place. The 0.1 matrix from
            // explosionRenderPropSmoke undoes the factor.
            corner[i][a] = (world * scale - roomorigin->f[a]) * 10.0f;
        }
    }
    for (s32 a = 0; a < 3; a++) {
        // Only the first corner is tested; the others are clamped when stored. Writing the test as
        // a negation also rejects a NaN.
        if (!(corner[0][a] > -kVertexReach && corner[0][a] < kVertexReach)) {
            return gdl;
        }
    }
    auto* v = static_cast<Vertex*>(dynAllocateVertices(4));
    if (v == nullptr) {
        return gdl;
    }
    const u8 alpha = static_cast<u8>(std::clamp(shown, 0.0f, 255.0f));
    for (s32 i = 0; i < 4; i++) {
        v[i] = {};
        for (s32 a = 0; a < 3; a++) {
            v[i].coord.s[a] = clampCoord(corner[i][a]);
        }
        v[i].s = st[i][0];
        v[i].t = st[i][1];
        v[i].r = T.r;
        v[i].g = T.g;
        v[i].b = T.b;
        v[i].a = alpha;
    }
    gdl = put(gdl, 0x04300040u, hostAddr(v));
    return put(gdl, 0xB1000032u, 0x00002010u);
}

// Smoke is drawn only in the pass with alpha, relative to the first room in the prop's list. The
// matrix is allocated before anything is written, so a failure there leaves no half-finished state
// in the display list.
Gfx_le* explosionRenderPropSmoke(PropRecord* prop, Gfx_le* gdl, s32 withalpha) {
    if (!withalpha) {
        return gdl;
    }
    Smoke* s = prop->smoke;
    const s32 room = prop->rooms[0];
    if (s == nullptr || room == kPropRoomsEnd || !drawableRoom(room)) {
        return gdl;
    }
    Mtx* tenth = dynAllocateMatrix();
    if (tenth == nullptr) {
        return gdl;
    }
    bbox2d box{};
    // An empty or missing room box falls back to the player's whole view.
    if (getPropCombinedRoomsBBox2D(prop, &box) && box.minx < box.maxx && box.miny < box.maxy) {
        gdl = bgScissorCurrentPlayerViewF(gdl, box.minx, box.miny, box.maxx, box.maxy);
    } else {
        gdl = bgScissorCurrentPlayerViewDefault(gdl);
    }
    gdl = put(gdl, 0xB7000000u, 0x2000u);
    gdl = put(gdl, 0x01030040u, hostAddr(get_TOLVdata_field_10E0()));
    gdl = applyRoomMatrixToDisplayList(gdl, room);
    Mtxf m;
    matrix_4x4_set_identity(&m);
    // Scales x, y and z by a tenth, matching the factor of 10 in the vertices.
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 0.1f;
    matrix_4x4_f32_to_s32(m.m, tenth->m);
    gdl = put(gdl, 0x01040040u, hostAddr(tenth)); // pushed, multiplied onto the room's
    texSelect(&gdl, explosion_smokeimages, 4, ZBUF_SURFACE, 0);
    coord3d origin = g_BgRoomTable[room].pos;
    for (SmokePart& p : s->parts) {
        if (p.alpha > 0.0f) {
            gdl = explosionSmokeRenderPart(s, &p, gdl, &origin);
        } else {
            p.alpha = 0.0f;
        }
    }
    gdl = put(gdl, 0xBD000000u, 64);
    // Puts the player's projection matrix back in place of the one loaded before the puffs, so
    // later drawing does not inherit it.
    return put(gdl, 0x01030040u, hostAddr(currentPlayerGetProjectionMatrix()));
}

// Rounds halves away from zero, since the cast alone cuts towards zero: 2.5 gives 3 and -2.5 gives
// -3.
s32 explosionRoundFloat(f32 value) {
    return static_cast<s32>(value < 0.0f ? value - 0.5f : value + 0.5f);
}

// Writes one flat, randomly turned decal into the ring, in single player only. The caller's pos is
// overwritten with the room-relative position, so it must not be used as a world position
// afterwards.
void explosionScorchTick(coord3d* pos, f32 explosion_size, s32 room) {
    if (getPlayerCount() != 1 || g_ScorchBuffer == nullptr || !drawableRoom(room)) {
        return;
    }
    // 1
    const f32 a = kTwoPi * rnd();
    const f32 scale = get_room_data_float1();
    // The explosion's size counts up to 200, then shrinks at random to between 80 and 100 percent.
    const f32 s = (0.8f + 0.2f * rnd()) * std::min(explosion_size, 200.0f) * scale;
    const coord3d& origin = g_BgRoomTable[room].pos;
    for (s32 i = 0; i < 3; i++) {
        pos->f[i] = pos->f[i] * scale - origin.f[i];
    }
    // 2
    const s32 at = g_NumScorchEntries >= 0 && g_NumScorchEntries < kScorchDecals ? g_NumScorchEntries : 0;
    Scorch& d = scorches()[at];
    d.roomid = static_cast<s16>(room);
    d.pos = *pos;
    d.explosion_size = s;
    // The size is folded into the sine and cosine, so each corner needs only the rotation. Corners
    // lie s times the square root of 2 from the centre.
    const f32 ca = std::cos(a) * s, sa = std::sin(a) * s;
    const f32 corner[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    const s16 w = spanS(scorchImage()), h = spanT(scorchImage());
    const s16 st[4][2] = {{w, h}, {w, 0}, {0, 0}, {0, h}};
    // One height for all four corners keeps the decal level. Adding 0.5 before rounding never puts
    // it below the point: 12.2 becomes 12.7 and then 13.
    const s16 y = clampCoord(static_cast<f32>(explosionRoundFloat(pos->y + 0.5f)));
    for (s32 i = 0; i < 4; i++) {
        Vertex& v = d.vertex_list[i];
        v = {};
        const f32 x = corner[i][0], z = corner[i][1];
        v.coord.s[0] = clampCoord(pos->x + x * ca - z * sa);
        v.coord.s[1] = y;
        v.coord.s[2] = clampCoord(pos->z + x * sa + z * ca);
        v.s = st[i][0];
        v.t = st[i][1];
        const u8 grey = static_cast<u8>(randomGetNext() % 50);
        v.r = v.g = v.b = grey;
    }
    // One opacity from 176 to 255 is shared by the whole decal, while the dark grey differs from
    // corner to corner.
    const u8 alpha = static_cast<u8>(255 - randomGetNext() % 80);
    for (Vertex& v : d.vertex_list) {
        v.a = alpha;
    }
    // 3
    g_NumScorchEntries = at + 1 >= kScorchDecals ? 0 : at + 1;
}

// Skips entries with a negative room and rooms not being rendered. The room matrix is loaded again
// only when the room differs from the last decal drawn, as neighbouring entries often share one.
Gfx_le* explosionRenderScorchBuffer(Gfx_le* gdl) {
    if (getPlayerCount() > 1 || g_ScorchBuffer == nullptr) {
        return gdl;
    }
    texSelect(&gdl, scorchImage(), 2, ZBUF_DECAL, 0);
    s32 last = -1;
    for (s32 i = 0; i < kScorchDecals; i++) {
        Scorch& d = scorches()[i];
        if (d.roomid < 0 || !drawableRoom(d.roomid) || !getROOMID_isRendered(d.roomid)) {
            continue;
        }
        if (d.roomid != last) {
            gdl = applyRoomMatrixToDisplayList(gdl, d.roomid);
            last = d.roomid;
        }
        gdl = put(gdl, 0x04300040u, hostAddr(d.vertex_list));
        gdl = put(gdl, 0xB1000032u, 0x00002010u);
    }
    return gdl;
}

void explosionInitFlyingParticles(coord3d* spawnpos, f32 spawn_rand_scale, f32 spawn_horiz_drift_scale,
                                  f32 spawn_vert_drift_scale, f32 spawn_tex_scale) {
    if (g_FlyingParticlesBuffer == nullptr || max_particles <= 0) {
        return;
    }
    const s32 at =
        g_NumParticleEntries >= 0 && g_NumParticleEntries < max_particles ? g_NumParticleEntries : 0;
    FlyingParticles& p = particles()[at];
    // Nonzero marks the piece as live and also counts its age in ticks.
    p.unk00 = 1;
    const f32 j1 = 2.0f * rnd() - 1.0f;
    // The vertical factor runs from -0.12 to 1, so most pieces start upwards. The same three
    // factors set both offset and drift, which makes pieces fly away from the spawn point.
    const f32 j2 = 1.12f * rnd() - 0.12f;
    const f32 j3 = 2.0f * rnd() - 1.0f;
    p.position = {{spawnpos->x + j1 * spawn_rand_scale, spawnpos->y + j2 * spawn_rand_scale,
                   spawnpos->z + j3 * spawn_rand_scale}};
    p.position_drift = {
        {j1 * spawn_horiz_drift_scale, j2 * spawn_vert_drift_scale, j3 * spawn_horiz_drift_scale}};
    const f32 quadrant[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    const u32 cell = randomGetNext() % 16;
    // Picks one of 16 cells in a 4 by 4 grid with a pitch of 8 texels, and uses 7 of them. Cell 6
    // is column 2, row 1, so s runs from 512 to 736 and t from 256 to 480.
    const s16 s0 = static_cast<s16>((cell % 4) * 8 * 32), t0 = static_cast<s16>((cell / 4) * 8 * 32);
    const s16 st[4][2] = {{static_cast<s16>(s0 + 7 * 32), static_cast<s16>(t0 + 7 * 32)},
                          {static_cast<s16>(s0 + 7 * 32), t0},
                          {s0, t0},
                          {s0, static_cast<s16>(t0 + 7 * 32)}};
    for (s32 i = 0; i < 4; i++) {
        Vertex& v = p.vertex_list[i];
        v = {};
        // Each corner is pushed out by its own 0.75 to 1.5 times the scale, giving ragged shapes.
        // Local y stays 0, so the piece is flat.
        v.coord.s[0] = clampCoord(quadrant[i][0] * (0.75f + 0.75f * rnd()) * spawn_tex_scale);
        v.coord.s[2] = clampCoord(quadrant[i][1] * (0.75f + 0.75f * rnd()) * spawn_tex_scale);
        v.s = st[i][0];
        v.t = st[i][1];
        // Grey is either 192 to 255 or 0 to 63, never in between, so pieces look clearly light or
        // dark.
        const u8 grey = (randomGetNext() & 1) ? static_cast<u8>(255 - (randomGetNext() & 63))
                                              : static_cast<u8>(randomGetNext() & 63);
        v.r = v.g = v.b = grey;
        v.a = 220;
    }
    for (s32 a = 0; a < 3; a++) {
        p.rotation.f[a] = kTwoPi * rnd();
    }
    for (s32 a = 0; a < 3; a++) {
        p.rotation_drift.f[a] = 0.1f * rnd();
    }
    g_NumParticleEntries = at + 1 >= max_particles ? 0 : at + 1;
}

void explosionUpdateFlyingParticles(void) {
    if (g_FlyingParticlesBuffer == nullptr || g_ClockTimer <= 0) {
        return;
    }
    const s32 n = g_ClockTimer >= kMostSubSteps ? kMostSubSteps : g_ClockTimer;
    for (s32 i = 0; i < max_particles; i++) {
        FlyingParticles& p = particles()[i];
        if (p.unk00 == 0) {
            continue;
        }
        p.unk00 += n;
        for (s32 a = 0; a < 3; a++) {
            p.rotation.f[a] += n * p.rotation_drift.f[a];
        }
        p.position.x += n * p.position_drift.x;
        p.position.z += n * p.position_drift.z;
        // Height is stepped tick by tick because the speed changes on the way; the other axes have
        // constant speed and take one multiplication.
        for (s32 k = 0; k < n; k++) {
            p.position.y += p.position_drift.y;
            // Gravity up to a falling speed.
            if (p.position_drift.y > kDebrisFallLimit) {
                // The limit is tested before the subtraction, so the final speed can pass it by
                // less than one step. From rest it goes to -3.6, then -3.8, and stays there.
                p.position_drift.y -= kDebrisGravity;
            }
        }
        // Past 100 ticks a piece has a one in 32 chance of vanishing at each call, so a burst
        // thins out gradually.
        if ((p.unk00 > 100 && (randomGetNext() & 31) == 0) || p.unk00 == 300) {
            p.unk00 = 0;
        } else if (!(p.position.y > -30000.0f && p.position.y < 30000.0f)) {
            p.unk00 = 0;
        }
    }
}

// Each piece gets its own matrix, placement first and world to screen after it. Running out of
// matrices ends the loop and keeps the pieces already written.
Gfx_le* explosionRenderFlyingParticles(Gfx_le* gdl) {
    Mtxf* w2s = camGetWorldToScreenMtxf();
    if (g_FlyingParticlesBuffer == nullptr || w2s == nullptr) {
        return gdl;
    }
    texSelect(&gdl, debrisImage(), 2, ZBUF_SURFACE, 0);
    for (s32 i = 0; i < max_particles; i++) {
        FlyingParticles& p = particles()[i];
        if (p.unk00 == 0) {
            continue;
        }
        Mtxf place, full;
        matrix_4x4_set_position_and_rotation_around_xyz(&p.position, &p.rotation, &place);
        matrix_4x4_multiply(w2s, &place, &full);
        // Tested before the conversion to fixed point, whose whole part is a signed 16-bit number
        // and would overflow on larger translations.
        if (std::fabs(full.m[3][0]) >= kDebrisReach || std::fabs(full.m[3][1]) >= kDebrisReach ||
            std::fabs(full.m[3][2]) >= kDebrisReach) {
            continue;
        }
        Mtx* m = dynAllocateMatrix();
        if (m == nullptr) {
            break;
        }
        matrix_4x4_f32_to_s32(full.m, m->m);
        gdl = put(gdl, 0x01020040u, hostAddr(m));
        gdl = put(gdl, 0x04300040u, hostAddr(p.vertex_list));
        gdl = put(gdl, 0xB1000032u, 0x00002010u);
    }
    return gdl;
}

// Works out the view offset and the screen shake for this frame. When the explosion counter is 0
// it returns early and leaves result untouched, so the caller must have set it beforehand.
void explosionScreenShake(coord3d* source_pos, coord3d* source_mag, coord3d* result) {
    // 1
    s32 S = g_NumExplosionEntries;
    if (S == 0) {
        viShake(0.0f);
        return;
    }
    // 2: the view's horizontal direction turned by 0.8 radians.
    const f32 s1 = source_mag->x, s3 = source_mag->z;
    const f32 D1 = s1 * 0.6967067f - s3 * 0.7173561f;
    const f32 D3 = s1 * 0.7173561f + s3 * 0.6967067f;
    // 3
    f32 A = 0.0f;
    for (s32 i = 0; g_ExplosionBuffer != nullptr && i < g_ExplosionBufferLen; i++) {
        const Explosion& e = g_ExplosionBuffer[i];
        if (e.prop == nullptr) {
            continue;
        }
        const coord3d& q = e.prop->pos;
        const f32 dx = q.x - source_pos->x, dy = q.y - source_pos->y, dz = q.z - source_pos->z;
        f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Keeps the division below finite when the viewer stands exactly at the explosion.
        if (d == 0.0f) {
            d = 0.0001f;
        }
        const s32 t = e.explosion_type >= 0 && e.explosion_type < kExplosionTypes ? e.explosion_type : 0;
        // Strength falls off with distance: size 100 at 500 units adds 15 * 100 / 500 = 3. Several
        // explosions add up.
        A += 15.0f * g_ExplosionTypes[t].explosion_size / d;
    }
    // 4
    const bool advance = frameAdvances();
    // Adds a fixed amount while this counter lasts, so the view shakes even with no explosion in
    // the buffer.
    if (g_NumSmokeEntries > 0) {
        A += 1.0f;
        if (advance) {
            g_NumSmokeEntries--;
        }
    }
    if (advance) {
        S--;
    }
    g_NumExplosionEntries = S;
    // 5
    const f32 sigma = (S & 2) ? -1.0f : 1.0f;
    *result = {{D1 * sigma * A, -sigma * A, D3 * sigma * A}};
    // Multiplying by S makes the screen shake die away as the counter runs down, reaching 0 on the
    // last step. The offset in result has no such factor.
    viShake(S * sigma * A);
}

// Starts or restarts a shake of six steps. Each call to explosionScreenShake that advances takes
// one from both counters, so they run out together.
void setSixExplosionAndSmokeEntries(void) {
    g_NumExplosionEntries = 6;
    g_NumSmokeEntries = 6;
}
