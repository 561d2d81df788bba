// Glass shards: the pool, panes broken into grids, motion and drawing.
#include "game/stage/glass.h"

#include <cmath>
#include <cstdint>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "core/memp.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/posvolume.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "region.h"

// Runs a ring of glass shards from stage load to drawing. The allocator sets up the pool and has
// to come first, since a null pointer or zero length makes the other functions pass over the
// shards. Breaking a pane works out a grid and adds a shard per cell through glassCreateShard,
// which writes at the ring index whether or not that entry is still live. The update then ages and
// moves live entries and frees them by setting active to 0, which the draw pass skips.
s_shattered_window_piece* ptr_shattered_window_pieces = nullptr;
s32 SHATTERED_WINDOW_PIECES_BUFFER_LEN = 0;
s32 g_NextShardNum = 0;

namespace {

constexpr s32 kPoolShards = 200;
constexpr s16 kGlassSound = 71;
constexpr f32 kGravity = 0.1f;
constexpr f32 kHeightLimit = 30000.0f;

f32 rnd() {
    // Dividing by 2^32 maps a full 32-bit value to 0..1. Rounding to f32 can make the largest
    // values exactly 1, so don't use the result as an array index without a clamp.
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

using gbi::put;

using gbi::hostAddr;

f32 length(const coord3d& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

void alloc_shattered_window_pieces(void) {
    // The title stage has no players; the pool is then sized for one.
    const s32 players = getPlayerCount() > 0 ? getPlayerCount() : 1;
    // Four players get 200 / 4 = 50 entries, and the two halved stages then leave 25.
    s32 n = kPoolShards / players;
    const s32 stage = lvlGetCurrentStageToLoad();
    if (stage == LEVELID_STREETS || stage == LEVELID_DEPOT) {
        n /= 2;
    }
    auto* pool = static_cast<s_shattered_window_piece*>(
        mempAllocAlignedInBank(static_cast<u32>(n) * sizeof(s_shattered_window_piece), MEMPOOL_STAGE, 16));
    ptr_shattered_window_pieces = pool;
    // The length follows the allocation: a failed one gives 0, so loops and the shard maker see an
    // empty pool instead of a null array with a size.
    SHATTERED_WINDOW_PIECES_BUFFER_LEN = pool != nullptr ? n : 0;
    g_NextShardNum = 0;
    for (s32 i = 0; i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; i++) {
        pool[i] = {};
    }
}

void glassCreateShard(coord3d* pos, f32 angle, f32 size) {
    if (ptr_shattered_window_pieces == nullptr || SHATTERED_WINDOW_PIECES_BUFFER_LEN <= 0) {
        return;
    }
    // The index is a writable global, so it is brought back into range before it is used.
    if (g_NextShardNum < 0 || g_NextShardNum >= SHATTERED_WINDOW_PIECES_BUFFER_LEN) {
        g_NextShardNum = 0;
    }
    const bool pal = g_region.pal;
    // The PAL speeds are 1.2 times the others, the ratio of 60 to 50 frames a second.
    const f32 side = pal ? 1.8f : 1.5f, up = pal ? 3.6f : 3.0f, spin = pal ? 0.12f : 0.1f;
    // 1
    s_shattered_window_piece& s = ptr_shattered_window_pieces[g_NextShardNum];
    s.active = 1;
    s.pos = *pos;
    // 2
    s.velocity.x = (2.0f * rnd() - 1.0f) * side;
    // Mostly upward: with up at 3.0 the speed runs from -0.36 to 3.0 units a tick.
    s.velocity.y = (1.12f * rnd() - 0.12f) * up;
    s.velocity.z = (2.0f * rnd() - 1.0f) * side;
    // 3
    static const s8 kSigns[3][2] = {{1, 1}, {1, -1}, {-1, -1}};
    static const s8 kNormals[3][3] = {{5, 5, 126}, {5, -5, 126}, {-5, -5, 126}};
    for (int i = 0; i < 3; i++) {
        // Each corner lies 1 to 1.5 times size out on both axes, so a size of 10 gives 10 to 15.
        // The signs fill three of the four quadrants, which makes an uneven, roughly right-angled
        // triangle.
        const f32 x = (0.5f * rnd() + 1.0f) * size * kSigns[i][0];
        const f32 y = (0.5f * rnd() + 1.0f) * size * kSigns[i][1];
        s.vtx[i] = {};
        s.vtx[i].x = static_cast<s16>(x);
        s.vtx[i].y = static_cast<s16>(y);
        s.vtx[i].nx = kNormals[i][0];
        s.vtx[i].ny = kNormals[i][1];
        s.vtx[i].nz = kNormals[i][2];
        s.vtx[i].alpha = 255;
    }
    // 4
    s.rot.x = angle;
    s.rot.y = 0.0f;
    s.rot.z = rnd() * 6.2831855f;
    s.angvel.x = rnd() * spin;
    s.angvel.y = rnd() * spin;
    s.angvel.z = rnd() * spin;
    // 5
    g_NextShardNum = g_NextShardNum + 1 < SHATTERED_WINDOW_PIECES_BUFFER_LEN ? g_NextShardNum + 1 : 0;
}

void sub_GAME_7F0A1DA0(coord3d* pos, coord3d* xaxis, coord3d* yaxis, coord3d* zaxis, f32 xmin, f32 xmax,
                       f32 ymin, f32 ymax) {
    // 1
    const f32 angle = std::atan2(zaxis->x, zaxis->z);
    const f32 xl = length(*xaxis), yl = length(*yaxis);
    const f32 width = (xmax - xmin) * xl, height = (ymax - ymin) * yl;
    // 2
    const s32 half = SHATTERED_WINDOW_PIECES_BUFFER_LEN / 2;
    // Aims at one shard per cell for half the pool, so a second pane can break before the ring
    // comes round. With 200 entries, a 200 by 100 pane gives sqrt(20000 / 100) = 14.1.
    const f32 cell = half > 0 ? std::sqrt(width * height / static_cast<f32>(half)) : 0.0f;
    // 3
    ALSoundState* h = sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kGlassSound, nullptr);
    chrobjSndCreatePostEventDefault(h, pos);
    // 4: the grid divides by the whole cell, so a cell under 1 (or sizes that are no numbers)
    // leave the pane without shards.
    if (!std::isfinite(width) || !std::isfinite(height) || !(cell >= 1.0f && cell < 2147483648.0f)) {
        return;
    }
    const s32 u = static_cast<s32>(cell);
    const f32 columnsF = width / static_cast<f32>(u), rowsF = height / static_cast<f32>(u);
    // Written as a negation so that negative sizes are turned away too: two reversed bounds give a
    // positive area but negative counts.
    if (!(columnsF >= 1.0f) || !(rowsF >= 1.0f)) {
        return;
    }
    // Partial cells are dropped. The 200 by 100 pane with u = 14 has 14 columns and 7 rows, 98
    // shards. Because the cell is cut to a whole number, small cells can give far more than half
    // the pool, and the ring then overwrites earlier shards.
    const s32 columns = static_cast<s32>(columnsF), rows = static_cast<s32>(rowsF);
    // 5
    const coord3d ux = {{xaxis->x / xl, xaxis->y / xl, xaxis->z / xl}};
    const coord3d uy = {{yaxis->x / yl, yaxis->y / yl, yaxis->z / yl}};
    const f32 hh = static_cast<f32>(u / 2);
    // The bounds are in units of the axes, so they are multiplied by the axis lengths before use
    // with the unit vectors. Adding half a cell puts the first shard in the middle of its cell.
    const f32 sx = xmin * xl + hh, sy = ymin * yl + hh;
    const coord3d start = {
        {pos->x + ux.x * sx + uy.x * sy, pos->y + ux.y * sx + uy.y * sy, pos->z + ux.z * sx + uy.z * sy}};
    for (s32 i = 0; i < rows; i++) {
        for (s32 j = 0; j < columns; j++) {
            const f32 dx = static_cast<f32>(j) * static_cast<f32>(u),
                      dy = static_cast<f32>(i) * static_cast<f32>(u);
            coord3d at = {{start.x + ux.x * dx + uy.x * dy, start.y + ux.y * dx + uy.y * dy,
                           start.z + ux.z * dx + uy.z * dy}};
            // Sizes run from 0.1 to 0.8 of the unrounded cell, so neighbouring shards differ.
            const f32 size = (0.7f * rnd() + 0.1f) * cell;
            glassCreateShard(&at, angle, size);
        }
    }
}

void update_broken_windows(void) {
    // Clamped to 0..15 ticks: a long frame can't throw shards far in one step, and a timer at or
    // below zero leaves them still.
    s32 t = g_ClockTimer < kShardTickCap ? g_ClockTimer : kShardTickCap;
    t = t > 0 ? t : 0;
    const f32 ft = static_cast<f32>(t);
    for (s32 i = 0; ptr_shattered_window_pieces && i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; i++) {
        s_shattered_window_piece& s = ptr_shattered_window_pieces[i];
        if (s.active == 0) {
            continue;
        }
        s.active += t;
        s.rot.x += s.angvel.x * ft;
        s.rot.y += s.angvel.y * ft;
        s.rot.z += s.angvel.z * ft;
        s.pos.x += s.velocity.x * ft;
        s.pos.z += s.velocity.z * ft;
        // Height is stepped tick by tick because gravity changes the speed between ticks; a single
        // multiplication would make the path depend on the frame rate. Starting at 3.0, 15 ticks
        // rise 45 - 10.5 = 34.5 units.
        for (s32 k = 0; k < t; k++) {
            s.pos.y += s.velocity.y;
            s.velocity.y -= kGravity;
        }
        // A new shard has active 1, so it is freed after 149 ticks or more. The height test is
        // negated so that a NaN height frees the entry as well.
        if (s.active >= kShardLifetime || !(s.pos.y >= -kHeightLimit && s.pos.y <= kHeightLimit)) {
            s.active = 0;
        }
    }
}

Gfx_le* glassRenderShards(Gfx_le* gdl) {
    // 1
    texSelect(&gdl, glassoverlayimage != nullptr ? &glassoverlayimage[1] : nullptr, 4, ZBUF_SURFACE, 0);
    // 2
    gdl = put(gdl, 0xBB001001u, 0x0D800D80u);
    gdl = put(gdl, 0xBA001402u, 0x00100000u);
    gdl = put(gdl, 0xBA001001u, 0x00010000u);
    gdl = put(gdl, 0xB6000000u, 0x3000u);
    gdl = put(gdl, 0xBA000C02u, 0x2000u);
    gdl = put(gdl, 0xB7000000u, 0x60000u);
    gdl = put(gdl, 0x01030040u, hostAddr(get_TOLVdata_field_10E0()));
    // 3
    const coord3d origin = g_CurrentPlayer != nullptr ? g_CurrentPlayer->current_model_pos : coord3d{};
    for (s32 i = 0; ptr_shattered_window_pieces && i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; i++) {
        s_shattered_window_piece& s = ptr_shattered_window_pieces[i];
        if (s.active == 0) {
            continue;
        }
        Mtx* fixed = dynAllocateMatrix();
        // Leaves the loop but not the function: shards already added stay in the list, and the
        // closing commands must still run to undo the drawing state.
        if (fixed == nullptr) {
            break;
        }
        Mtxf m;
        matrix_4x4_set_position_and_rotation_around_xyz(&s.pos, &s.rot, &m);
        // Makes the translation relative to the player's model position, in floating point before
        // the conversion to fixed point.
        m.m[3][0] -= origin.x;
        m.m[3][1] -= origin.y;
        m.m[3][2] -= origin.z;
        matrix_4x4_f32_to_s32(m.m, fixed->m);
        gdl = put(gdl, 0x01020040u, hostAddr(fixed));
        gdl = put(gdl, 0x04200030u, hostAddr(s.vtx));
        // Corner numbers are stored times ten: 0x00, 0x0A and 0x14 are corners 0, 1 and 2 of the
        // shard just loaded.
        gdl = put(gdl, 0xBF000000u, 0x00000A14u);
    }
    // 4
    gdl = put(gdl, 0xB6000000u, 0x60000u);
    gdl = put(gdl, 0x01030040u, hostAddr(currentPlayerGetProjectionMatrix()));
    gdl = put(gdl, 0x01020040u, hostAddr(currentPlayerGetMatrix10C8()));
    return gdl;
}
