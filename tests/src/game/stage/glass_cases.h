/*
 * Holds the bodies of the glass tests as inline functions, so that each test program can run them
 * under its own names and pass in the numbers that depend on its frame rate. Most of them place a
 * Pool behind the game's global pointer, length and next index, call one game function, then read
 * back the shard records and the sounds collected in g_glassSounds. The pool size test lets the
 * game allocate instead, and the drawing test walks the display list that comes back. Cases that
 * change the clock or the current stage put the old value back at their end, because later tests
 * share those globals.
 */
#pragma once
// Glass shards, shared by both programs' tests: the pool's size by players and stage, one shard
// from the generator's numbers, the ring, panes and the panes that make no shards, motion with
// the tick cap, lifetime and the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "audio/sfx.h"
#include "base/random.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/glass.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/tex/texselect.h"
#include "players.h"
#include "region.h"

// Sounds the shards asked for.
inline std::vector<s16> g_glassSounds;
// Takes the place of the game's sound call. It is not inline, so only one source file of a program
// may include this header, or the linker finds two definitions.
ALSoundState* sndPlaySfx(ALBankAlt_s* /*bank*/, s16 soundIndex, ALSoundState** /*pending*/) {
    g_glassSounds.push_back(soundIndex);
    return nullptr;
}

namespace glasstest {

// A pool of `n` shards of the test's own.
struct Pool {
    // Sized once and never grown, so the pointer handed to the game stays valid for the Pool's
    // lifetime.
    std::vector<s_shattered_window_piece> shards;
    explicit Pool(s32 n) : shards(static_cast<size_t>(n)) {
        ptr_shattered_window_pieces = shards.data();
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = n;
        // Shards fill from slot 0, which lets the tests name a shard by its order of creation.
        g_NextShardNum = 0;
        g_glassSounds.clear();
    }
    // Runs before the vector frees its memory, so the game is not left with a dangling pointer.
    // The globals are cleared, not restored, so two Pools must not overlap.
    ~Pool() {
        ptr_shattered_window_pieces = nullptr;
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = 0;
    }
    s32 live() const {
        s32 n = 0;
        for (const auto& s : shards) {
            // A live shard's active field also counts its ticks, so the test is for nonzero, not
            // for 1.
            n += s.active != 0;
        }
        return n;
    }
};

inline coord3d v3(f32 x, f32 y, f32 z) {
    return {{x, y, z}};
}

// The generator's value `ahead` draws from now, over 2^32.
inline f32 peek(int ahead) {
    // Works on a copy of the seed, so looking ahead does not move the generator. An `ahead` of 0
    // gives the very next draw.
    u64 s = g_randomSeed;
    u32 v = 0;
    for (int i = 0; i <= ahead; i++) {
        v = randomGetNextFrom(&s);
    }
    return static_cast<f32>(v) * (1.0f / 4294967296.0f);
}

inline void poolSizes() {
    tst::setUpMemoryBanks();
    // The expected length is 200 over the players, truncated, and halved on the STREETS and DEPOT
    // stages: 3 players give 66, or 33 on STREETS.
    struct Case {
        s32 players, stage, len;
    } cases[] = {
        {1, LEVELID_BUNKER1, 200}, {2, LEVELID_BUNKER1, 100}, {2, LEVELID_STREETS, 50},
        {1, LEVELID_DEPOT, 100},   {3, LEVELID_BUNKER1, 66},  {3, LEVELID_STREETS, 33},
        {4, LEVELID_DEPOT, 25},    {0, LEVELID_TITLE, 200}, // no players: sized for one
    };
    const s32 savedStage = g_CurrentStageToLoad;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, stage " << c.stage);
        tst::usePlayers(c.players);
        g_CurrentStageToLoad = c.stage;
        // A stale index, so that the check for 0 below proves the allocation resets it.
        g_NextShardNum = 7;
        // The stage bank hands out bytes: an odd block before the pool leaves the bank unaligned.
        ASSERT_NE(mempAllocBytesInBank(3, MEMPOOL_STAGE), nullptr);
        alloc_shattered_window_pieces();
        ASSERT_NE(ptr_shattered_window_pieces, nullptr);
        EXPECT_EQ(
            reinterpret_cast<uintptr_t>(ptr_shattered_window_pieces) % alignof(s_shattered_window_piece), 0u);
        EXPECT_EQ(SHATTERED_WINDOW_PIECES_BUFFER_LEN, c.len);
        EXPECT_EQ(g_NextShardNum, 0);
        for (s32 i = 0; i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; i++) {
            EXPECT_EQ(ptr_shattered_window_pieces[i].active, 0) << i;
        }
    }
    g_CurrentStageToLoad = savedStage;
    // The last pool lies in the stage bank, so it is dropped here before another test reuses that
    // memory.
    ptr_shattered_window_pieces = nullptr;
    SHATTERED_WINDOW_PIECES_BUFFER_LEN = 0;
}

// Velocities 1.5 and 3 (1.8 and 3.6 at 50 Hz), spin 0.1 (0.12).
inline void oneShard(f32 side, f32 up, f32 spin) {
    Pool pool(4);
    randomSetSeed(0x1234);
    // One shard takes 13 draws in a fixed order: 3 for velocity, 6 for the corners, 1 for the roll
    // and 3 for spin. They must be read before the call, which advances the generator.
    f32 r[13];
    for (int i = 0; i < 13; i++) {
        r[i] = peek(i);
    }
    coord3d at = v3(1, 2, 3);
    glassCreateShard(&at, 0.5f, 10.0f);
    const s_shattered_window_piece& s = pool.shards[0];
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.pos.x, 1.0f);
    EXPECT_EQ(s.pos.z, 3.0f);
    // 2r - 1 spreads a draw over -1 to 1, so sideways motion has no preferred direction.
    EXPECT_FLOAT_EQ(s.velocity.x, (2 * r[0] - 1) * side);
    // 1.12r - 0.12 runs from -0.12 to 1, so most shards start upwards: with `up` at 3 the range is
    // -0.36 to 3.
    EXPECT_FLOAT_EQ(s.velocity.y, (1.12f * r[1] - 0.12f) * up);
    EXPECT_FLOAT_EQ(s.velocity.z, (2 * r[2] - 1) * side);
    // (+, +), (+, -), (-, -), each coordinate (0.5 r + 1) × 10 truncated.
    const s32 sign[3][2] = {{1, 1}, {1, -1}, {-1, -1}};
    const s8 normal[3][3] = {{5, 5, 126}, {5, -5, 126}, {-5, -5, 126}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        // Corner i uses draws 3 + 2i and 4 + 2i. A draw of 0.5 gives 1.25 × 10 = 12.5, cut to 12
        // before the sign; the size of 10 bounds each coordinate to 10 to 15.
        EXPECT_EQ(s.vtx[i].x, sign[i][0] * static_cast<s32>((0.5f * r[3 + 2 * i] + 1) * 10));
        EXPECT_EQ(s.vtx[i].y, sign[i][1] * static_cast<s32>((0.5f * r[4 + 2 * i] + 1) * 10));
        EXPECT_EQ(s.vtx[i].z, 0);
        EXPECT_EQ(s.vtx[i].s, 0);
        EXPECT_EQ(s.vtx[i].t, 0);
        EXPECT_EQ(s.vtx[i].nx, normal[i][0]);
        EXPECT_EQ(s.vtx[i].ny, normal[i][1]);
        EXPECT_EQ(s.vtx[i].nz, normal[i][2]);
        EXPECT_EQ(s.vtx[i].alpha, 255);
    }
    // Only the tilt about x comes from the caller. The roll about z is a random part of a full
    // turn.
    EXPECT_EQ(s.rot.x, 0.5f);
    EXPECT_EQ(s.rot.y, 0.0f);
    EXPECT_FLOAT_EQ(s.rot.z, r[9] * 6.2831855f);
    EXPECT_FLOAT_EQ(s.angvel.x, r[10] * spin);
    EXPECT_FLOAT_EQ(s.angvel.y, r[11] * spin);
    EXPECT_FLOAT_EQ(s.angvel.z, r[12] * spin);
    EXPECT_EQ(g_NextShardNum, 1);
    // Over many shards the factors bound the velocities.
    for (int i = 0; i < 200; i++) {
        glassCreateShard(&at, 0, 10);
        // Adding 3 modulo 4 steps back one slot, to the shard just made: a next index of 0 gives
        // slot 3.
        const s_shattered_window_piece& n = pool.shards[static_cast<size_t>((g_NextShardNum + 3) % 4)];
        EXPECT_LE(std::fabs(n.velocity.x), side);
        EXPECT_GE(n.velocity.y, -0.12f * up);
        EXPECT_LE(n.velocity.y, up);
    }
}

inline void ringTakesTheOldest() {
    Pool pool(3);
    for (int i = 0; i < 4; i++) {
        // The x position carries the creation number, which shows who wrote each slot last.
        coord3d at = v3(static_cast<f32>(i), 0, 0);
        glassCreateShard(&at, 0, 10);
    }
    EXPECT_EQ(pool.shards[0].pos.x, 3.0f) << "the fourth shard overwrote the first";
    EXPECT_EQ(pool.shards[1].pos.x, 1.0f);
    EXPECT_EQ(g_NextShardNum, 1);
    EXPECT_EQ(pool.live(), 3);
}

// A 100 × 100 pane (x axis of length 2 over [-25, 25], y over [0, 100]) with a 200-shard pool:
// cells of sqrt(10000 / 100) = 10, a 10 × 10 grid from 5 in from the corner.
inline void paneFillsItsGrid() {
    // The pane's z axis sets only the tilt given to its shards, 0 or a quarter turn; the grid
    // positions are the same in both cases.
    struct Case {
        coord3d zaxis;
        f32 angle;
    } cases[] = {{v3(0, 0, 1), 0.0f}, {v3(1, 0, 0), 1.5707964f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Pool pool(200);
        coord3d pos = v3(1000, 0, 500), xaxis = v3(2, 0, 0), yaxis = v3(0, 1, 0), zaxis = c.zaxis;
        sub_GAME_7F0A1DA0(&pos, &xaxis, &yaxis, &zaxis, -25, 25, 0, 100);
        // One sound for the whole pane, not one for each shard.
        EXPECT_EQ(g_glassSounds, (std::vector<s16>{71}));
        EXPECT_EQ(pool.live(), 100);
        // The x bounds scale by the axis length to -50 to 50, so the first centre is 1000 - 50 + 5
        // = 955 and the last 1000 + 45 = 1045.
        EXPECT_EQ(pool.shards[0].pos.x, 955.0f);
        EXPECT_EQ(pool.shards[0].pos.y, 5.0f);
        EXPECT_EQ(pool.shards[0].pos.z, 500.0f);
        EXPECT_EQ(pool.shards[1].pos.x, 965.0f) << "columns run along x";
        EXPECT_EQ(pool.shards[10].pos.y, 15.0f) << "rows along y";
        EXPECT_EQ(pool.shards[99].pos.x, 1045.0f);
        EXPECT_EQ(pool.shards[99].pos.y, 95.0f);
        for (const auto& s : pool.shards) {
            if (s.active == 0) {
                continue;
            }
            EXPECT_FLOAT_EQ(s.rot.x, c.angle);
            // sizes (0.7 r + 0.1) × 10 in [1, 8): corners at most 1.5 × 8
            EXPECT_GE(s.vtx[0].x, 1);
            EXPECT_LE(s.vtx[0].x, 12);
        }
    }
}

inline void panesWithoutShardsStillSound() {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    // The cell side is the root of the area over half the pool, truncated: 1.5 × 1000 / 100 = 15
    // gives 3.87, so 3, and no column fits in 1.5. Reversed bounds make both spans negative and
    // their product positive, so the area alone does not show that pane to be empty.
    struct Case {
        const char* what;
        s32 pool;
        f32 xmin, xmax, ymin, ymax;
    } cases[] = {
        {"narrower than one cell (3.87, so 3)", 200, 0, 1.5f, 0, 1000},
        {"a cell under 1 (0.71)", 200, 0, 0.5f, 0, 100},
        {"no width", 200, 10, 10, 0, 100},
        {"bounds reversed", 200, 25, -25, 100, 0},
        {"a bound not a number", 200, 0, nan, 0, 100},
        {"an infinite bound", 200, 0, 100, 0, inf},
        {"a pool of one: no half to divide by", 1, 0, 100, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pool pool(c.pool);
        coord3d pos = v3(0, 0, 0), xaxis = v3(1, 0, 0), yaxis = v3(0, 1, 0), zaxis = v3(0, 0, 1);
        sub_GAME_7F0A1DA0(&pos, &xaxis, &yaxis, &zaxis, c.xmin, c.xmax, c.ymin, c.ymax);
        EXPECT_EQ(pool.live(), 0);
        EXPECT_EQ(g_glassSounds, (std::vector<s16>{71}));
    }
    // The bounds are good here, so the axis alone has to stop the shards.
    Pool pool(200);
    coord3d pos = v3(0, 0, 0), xaxis = v3(nan, 0, 0), yaxis = v3(0, 1, 0), zaxis = v3(0, 0, 1);
    sub_GAME_7F0A1DA0(&pos, &xaxis, &yaxis, &zaxis, 0, 100, 0, 100);
    EXPECT_EQ(pool.live(), 0) << "an axis not a number";
}

// Velocity (1, 1, 2) from y = 100: t ticks move x by t, z by 2t and y by t - 0.05 t (t - 1).
inline void motionCapsTheTicks() {
    struct Case {
        s32 ticks, t;
    } cases[] = {{0, 0}, {1, 1}, {6, 6}, {15, 15}, {20, 15}};
    const s32 saved = g_ClockTimer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        Pool pool(2);
        s_shattered_window_piece& s = pool.shards[0];
        s.active = 1;
        s.pos = v3(0, 100, 0);
        s.velocity = v3(1, 1, 2);
        s.angvel = v3(0.01f, 0.02f, 0.03f);
        g_ClockTimer = c.ticks;
        update_broken_windows();
        const f32 t = static_cast<f32>(c.t);
        // The age grows by the capped ticks, not by the clock's: 20 on the clock still gives 16.
        EXPECT_EQ(s.active, 1 + c.t);
        EXPECT_FLOAT_EQ(s.pos.x, t);
        EXPECT_FLOAT_EQ(s.pos.z, 2 * t);
        // Each tick moves first and then takes 0.1 off the upward speed. After 6 ticks y is 100 +
        // 6 - 1.5 = 104.5 and the speed 0.4. The tolerance covers rounding in the repeated sums.
        EXPECT_NEAR(s.pos.y, 100 + t - 0.05f * t * (t - 1), 1e-4);
        EXPECT_NEAR(s.velocity.y, 1 - 0.1f * t, 1e-5);
        EXPECT_NEAR(s.rot.x, 0.01f * t, 1e-6);
        EXPECT_NEAR(s.rot.z, 0.03f * t, 1e-6);
        EXPECT_EQ(pool.shards[1].active, 0) << "a free shard stays free";
    }
    g_ClockTimer = saved;
}

inline void shardsEndAt150TicksOrFarAway() {
    // Age 148 plus 2 ticks reaches 150 and ends the shard. From 140, even the capped 15 ticks run
    // past 150 within one frame. The height limit itself is still inside: 29999 + 1 stays, 29999 +
    // 5 goes.
    struct Case {
        const char* what;
        s32 active;
        f32 y, vy;
        s32 ticks;
        bool live;
    } cases[] = {
        {"149 after the frame", 148, 0, 0, 1, true},         {"150 after the frame", 148, 0, 0, 2, false},
        {"a long frame past the end", 140, 0, 0, 20, false}, {"above 30000", 2, 29999, 5, 1, false},
        {"below -30000", 2, -29999, -5, 1, false},           {"at 30000 exactly", 2, 29999, 1, 1, true},
    };
    const s32 saved = g_ClockTimer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pool pool(1);
        pool.shards[0].active = c.active;
        pool.shards[0].pos.y = c.y;
        pool.shards[0].velocity.y = c.vy;
        g_ClockTimer = c.ticks;
        update_broken_windows();
        EXPECT_EQ(pool.shards[0].active != 0, c.live);
    }
    g_ClockTimer = saved;
}

inline void drawingLoadsEachLiveShard() {
    tst::setUpMemoryBanks();
    dynInitMemory();
    tst::usePlayers(1);
    g_CurrentPlayer->current_model_pos = v3(10, 20, 30);
    // Slot 1 stays free between two live shards, so drawing must skip a gap without stopping at
    // it.
    Pool pool(3);
    pool.shards[0].active = 5;
    pool.shards[0].pos = v3(110, 20, 30);
    pool.shards[2].active = 1;
    pool.shards[2].pos = v3(10, 70, 30);
    static Gfx_le buf[64];
    Gfx_le* end = glassRenderShards(buf);
    // The selection of the glass image (none here: untextured) comes first.
    Gfx_le ref[16];
    Gfx_le* r = ref;
    // The same call into a second buffer tells how many commands the selection takes, so the count
    // is not fixed here.
    texSelect(&r, nullptr, 4, ZBUF_SURFACE, 0);
    const ptrdiff_t sel = r - ref;
    // After the selection come 7 setup commands, 3 for each of the two live shards and 3 to close.
    ASSERT_EQ(end - buf, sel + 7 + 2 * 3 + 3);
    for (ptrdiff_t i = 0; i < sel; i++) {
        EXPECT_EQ(buf[i].w0, ref[i].w0) << i;
    }
    const auto host = [](const void* p) { return static_cast<u64>(reinterpret_cast<uintptr_t>(p)); };
    const u64 head[7][2] = {
        {0xBB001001u, 0x0D800D80u},
        {0xBA001402u, 0x00100000u},
        {0xBA001001u, 0x00010000u},
        {0xB6000000u, 0x3000u},
        {0xBA000C02u, 0x2000u},
        {0xB7000000u, 0x60000u},
        {0x01030040u, host(get_TOLVdata_field_10E0())},
    };
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(buf[sel + i].w0, head[i][0]) << i;
        EXPECT_EQ(buf[sel + i].w1, head[i][1]) << i;
    }
    const Gfx_le* g = buf + sel + 7;
    for (s32 k : {0, 2}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(g[0].w0, 0x01020040u);
        EXPECT_EQ(g[1].w0, 0x04200030u);
        // The list points at the shard's own vertices instead of a copy, so the pool must outlive
        // the list.
        EXPECT_EQ(g[1].w1, host(pool.shards[static_cast<size_t>(k)].vtx));
        EXPECT_EQ(g[2].w0, 0xBF000000u);
        // Vertex slots are stored times ten: bytes 0x00, 0x0A and 0x14 are slots 0, 1 and 2.
        EXPECT_EQ(g[2].w1, 0x00000A14u);
        Mtxf back;
        // The matrix is turned back into floats to be read; the conversions can round, hence the
        // tolerances.
        sub_GAME_7F058E78(reinterpret_cast<Mtx*>(static_cast<uintptr_t>(g[0].w1)), &back);
        // The shard's place less the player's origin.
        EXPECT_NEAR(back.m[3][0], k == 0 ? 100.0f : 0.0f, 1e-3);
        EXPECT_NEAR(back.m[3][1], k == 0 ? 0.0f : 50.0f, 1e-3);
        EXPECT_NEAR(back.m[3][2], 0.0f, 1e-3);
        EXPECT_NEAR(back.m[0][0], 1.0f, 1e-3) << "no rotation";
        g += 3;
    }
    EXPECT_EQ(g[0].w0, 0xB6000000u);
    EXPECT_EQ(g[0].w1, 0x60000u);
    EXPECT_EQ(g[1].w0, 0x01030040u);
    // The closing commands load the player's own matrices again, over those the setup and the
    // shards loaded with the same command words.
    EXPECT_EQ(g[1].w1, host(currentPlayerGetProjectionMatrix()));
    EXPECT_EQ(g[2].w0, 0x01020040u);
    EXPECT_EQ(g[2].w1, host(currentPlayerGetMatrix10C8()));
}

} // namespace glasstest
