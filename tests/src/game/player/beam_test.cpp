// Tracer and laser beams: set-up lengths, the streak's advance and finishing, the hand's
// tracer, and the strips drawn for a bullet, a laser with its cap and the watch laser.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/random.h"
#include "fixtures.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/chr/chrrecord.h"
#include "game/player/beam.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "players.h"

namespace {

// The generator's next value without drawing it.
f32 peekRandom01(int ahead = 0) {
    // Works on a copy of the seed, so looking ahead does not change what the code under test
    // draws.
    u64 s = g_randomSeed;
    u32 v = 0;
    for (int i = 0; i <= ahead; i++) {
        v = randomGetNextFrom(&s);
    }
    return static_cast<f32>(v) * (1.0f / 4294967296.0f);
}
// The raw 32-bit value for checks that use a remainder: 0 ahead is the next draw, 1 the one after
// it.
u32 peekRandom(int ahead) {
    u64 s = g_randomSeed;
    u32 v = 0;
    for (int i = 0; i <= ahead; i++) {
        v = randomGetNextFrom(&s);
    }
    return v;
}

coord3d v3(f32 x, f32 y, f32 z) {
    return {{x, y, z}};
}

struct Beams : ::testing::Test {
    player* p = nullptr;
    Mtxf identity{};
    // Images the draw selects: no texels (untextured), sizes the coordinates show.
    sImageTableEntry tracer{0xFFFFFFF0u, 16, 8, 1, 0, 0, 0, 0, 0};
    sImageTableEntry laser{0xFFFFFFF0u, 32, 16, 1, 0, 0, 0, 0, 0};
    sImageTableEntry cap{0xFFFFFFF0u, 8, 4, 1, 0, 0, 0, 0, 0};
    sImageTableEntry *saved3 = flareimage3, *saved4 = flareimage4, *saved5 = flareimage5;

    Beams() {
        tst::setUpMemoryBanks();
        dynInitMemory();
        tst::usePlayers(1);
        p = g_CurrentPlayer;
        matrix_4x4_set_identity(&identity);
        currentPlayerSetMatrix10CC(&identity);
        flareimage3 = &tracer;
        flareimage4 = &laser;
        flareimage5 = &cap;
        // One tick per frame unless a test sets another count; the destructor sets it back to 1.
        g_ClockTimer = 1;
    }
    ~Beams() override {
        flareimage3 = saved3;
        flareimage4 = saved4;
        flareimage5 = saved5;
        g_ClockTimer = 1;
    }
    // Sets both of the player's positions, so the viewer is in the same place whichever one is
    // read.
    void viewerAt(const coord3d& at) {
        p->pos = at;
        p->field_488.pos = at;
    }
    // Builds a beam in flight without the set-up call: unk1c is the path length, unk24 the streak
    // length and unk28 the streak's position along the path. The state unk00 and the travel per
    // tick unk20 stay 0, so a test that advances the beam must set unk20 itself.
    static BeamRecord beam(s32 item, coord3d pos, coord3d delta, f32 len, f32 streak, f32 where) {
        BeamRecord b{};
        b.item_id = static_cast<s8>(item);
        b.pos = pos;
        b.delta = delta;
        b.unk1c = len;
        b.unk24 = streak;
        b.unk28 = where;
        return b;
    }
    // texSelect's commands for an image, as the draw must embed them.
    static std::vector<Gfx_le> selectCommands(sImageTableEntry* image) {
        Gfx_le buf[64];
        Gfx_le* g = buf;
        // The number of commands depends on the image, so tests find what follows in the draw's
        // list by the size of this result.
        texSelect(&g, image, 4, ZBUF_SURFACE, 0);
        return {buf, g};
    }
};

void expectCommand(const Gfx_le& g, u64 w0, u64 w1, const char* what) {
    EXPECT_EQ(g.w0, w0) << what;
    EXPECT_EQ(g.w1, w1) << what;
}
// Reads as many commands as the reference holds, so the list at this address must be at least that
// long.
void expectSame(const Gfx_le* at, const std::vector<Gfx_le>& ref, const char* what) {
    for (size_t i = 0; i < ref.size(); i++) {
        EXPECT_EQ(at[i].w0, ref[i].w0) << what << " " << i;
        EXPECT_EQ(at[i].w1, ref[i].w1) << what << " " << i;
    }
}
// Coordinates are tenths of a unit from the strip's start, because the draw's matrix scales by
// 0.1. Texture coordinates count 32 per texel.
void expectVertex(const Vertex& v, s16 x, s16 y, s16 z, s16 s, s16 t, const char* what) {
    EXPECT_EQ(v.coord.x, x) << what;
    EXPECT_EQ(v.coord.y, y) << what;
    EXPECT_EQ(v.coord.z, z) << what;
    EXPECT_EQ(v.s, s) << what;
    EXPECT_EQ(v.t, t) << what;
}

TEST_F(Beams, SetUpGivesEachKindItsLengthsTravelAndStreak) {
    struct Case {
        const char* what;
        s32 item;
        f32 dist;
        f32 length, travel, streak;
        f32 whereLo, whereHi; // position: (lo + hi r) when the kind draws one number
    };
    // Hand-worked from the kinds' rules: watch laser length min(d,300), streak max(length,500),
    // travel twice the streak, position 0; laser L = max(min(d,10000),500), travel L/4, streak
    // min(0.6 L, 3000), position (-0.1 - 0.3 r) L; bullets travel = streak = L/5, position
    // (2r - 1) L/5.
    const Case cases[] = {
        {"watch laser far", ITEM_WATCHLASER, 1000.0f, 300.0f, 1000.0f, 500.0f, 0.0f, 0.0f},
        {"watch laser near", ITEM_WATCHLASER, 100.0f, 100.0f, 1000.0f, 500.0f, 0.0f, 0.0f},
        {"laser", ITEM_LASER, 2000.0f, 2000.0f, 500.0f, 1200.0f, -200.0f, -600.0f},
        {"laser past reach", ITEM_LASER, 20000.0f, 10000.0f, 2500.0f, 3000.0f, -1000.0f, -3000.0f},
        {"bullet short", ITEM_WPPK, 200.0f, 200.0f, 100.0f, 100.0f, -100.0f, 200.0f},
        {"bullet long", ITEM_AK47, 4000.0f, 4000.0f, 800.0f, 800.0f, -800.0f, 1600.0f},
    };
    // The short bullet shows a floor: a fifth of 200 would be 40, yet travel and streak are 100
    // while the length stays 200. For the laser at 2,000 the travel is 500, the streak 0.6 * 2000
    // = 1200 and the position -200 - 600r.
    for (const Case& c : cases) {
        randomSetSeed(12345);
        // Peeked before the call, so r is the number the set-up will draw for the position.
        const f32 r = peekRandom01();
        coord3d from = v3(10, 20, 30);
        coord3d to = v3(10, 20, 30 - c.dist);
        BeamRecord b{};
        // A stale state, to show that set-up resets it to 0.
        b.unk00 = 5;
        CapBeamLengthAndDecideIfRendered(&b, c.item, &from, &to);
        EXPECT_EQ(b.unk00, 0) << c.what;
        EXPECT_EQ(b.item_id, c.item) << c.what;
        EXPECT_FLOAT_EQ(b.pos.z, 30.0f) << c.what;
        EXPECT_FLOAT_EQ(b.delta.z, -1.0f) << c.what;
        EXPECT_FLOAT_EQ(b.unk1c, c.length) << c.what;
        EXPECT_FLOAT_EQ(b.unk20, c.travel) << c.what;
        EXPECT_FLOAT_EQ(b.unk24, c.streak) << c.what;
        EXPECT_NEAR(b.unk28, c.whereLo + c.whereHi * r, 1e-2f) << c.what;
    }
}

TEST_F(Beams, WatchLaserIsNeverLongerThanThreeHundred) {
    // Distances on both sides of the limit, then far beyond it.
    for (f32 d : {299.0f, 300.0f, 301.0f, 5000.0f, 50000.0f}) {
        coord3d from = v3(0, 0, 0);
        coord3d to = v3(d, 0, 0);
        BeamRecord b{};
        CapBeamLengthAndDecideIfRendered(&b, ITEM_WATCHLASER, &from, &to);
        EXPECT_LE(b.unk1c, 300.0f) << d;
    }
}

TEST_F(Beams, BeamStartingPastItsEndIsFinishedAtOnce) {
    // A bullet with no path finishes when its random position lands at or past 0.
    for (u32 seed = 1;; seed++) {
        randomSetSeed(seed);
        if (peekRandom01() >= 0.5f) {
            break;
        }
    }
    // Equal ends give a path of length 0. With r = 0.75 the factor 2r - 1 is positive and the
    // streak starts past the end; with r = 0.25 it would be negative and still on its way.
    coord3d at = v3(1, 2, 3);
    BeamRecord b{};
    CapBeamLengthAndDecideIfRendered(&b, ITEM_WPPK, &at, &at);
    EXPECT_EQ(b.unk00, -1);
}

TEST_F(Beams, ItemOutsideTheTableDrawsNothing) {
    for (s32 item : {-1, 89, 127, 1000}) {
        coord3d from = v3(0, 0, 0);
        coord3d to = v3(0, 0, -1000);
        BeamRecord b{};
        CapBeamLengthAndDecideIfRendered(&b, item, &from, &to);
        // Set-up marks the record finished, and the draw then hands back the pointer it was given
        // with no command added.
        EXPECT_EQ(b.unk00, -1) << item;
        Gfx_le buf[32] = {};
        EXPECT_EQ(sub_GAME_7F061E18(buf, &b, ZBUF_SURFACE), buf) << item;
    }
    // A record built by hand skips set-up and is still in flight, so here the draw itself has to
    // refuse the item.
    BeamRecord bad = beam(100, v3(0, 0, 0), v3(0, 0, -1), 1000, 100, 10);
    Gfx_le buf[32] = {};
    EXPECT_EQ(sub_GAME_7F061E18(buf, &bad, ZBUF_SURFACE), buf);
}

TEST_F(Beams, AdvanceMovesByTheFrameTicksAndFinishesAtTheEnd) {
    struct Case {
        const char* what;
        s32 ticks;
        f32 where; // before
        s8 stateAfter;
        f32 whereAfter; // NaN: by a random 2 + r/2 ticks
    };
    const Case cases[] = {
        {"one tick", 1, 0.0f, 1, 100.0f},     {"two ticks", 2, 0.0f, 1, 200.0f},
        {"paused frame", 0, 50.0f, 1, 50.0f}, {"reaches the end", 1, 900.0f, -1, 1000.0f},
        {"slow frame", 5, 0.0f, 1, NAN},
    };
    // The position grows by travel times ticks, and a beam that reaches its length of 1000 ends:
    // 900 + 100 gives state -1. Five ticks are replaced by 2 + r/2, so the slow frame moves
    // between 200 and 250 instead of 500.
    for (const Case& c : cases) {
        randomSetSeed(99);
        const f32 r = peekRandom01();
        BeamRecord b = beam(ITEM_WPPK, v3(0, 0, 0), v3(0, 0, -1), 1000.0f, 100.0f, c.where);
        b.unk20 = 100.0f;
        g_ClockTimer = c.ticks;
        gunAdvanceBeamTimer(&b);
        EXPECT_EQ(b.unk00, c.stateAfter) << c.what;
        const f32 want = std::isnan(c.whereAfter) ? 100.0f * (2.0f + 0.5f * r) : c.whereAfter;
        EXPECT_NEAR(b.unk28, want, 1e-3f) << c.what;
    }
    // Finished beams stay finished and do not move.
    BeamRecord done = beam(ITEM_WPPK, v3(0, 0, 0), v3(0, 0, -1), 1000.0f, 100.0f, 10.0f);
    done.unk00 = -1;
    // A travel is set so that any movement of the finished beam would show.
    done.unk20 = 100.0f;
    g_ClockTimer = 1;
    gunAdvanceBeamTimer(&done);
    EXPECT_EQ(done.unk00, -1);
    EXPECT_FLOAT_EQ(done.unk28, 10.0f);
}

TEST_F(Beams, StateCountsUpWithoutWrappingToFinished) {
    BeamRecord b = beam(ITEM_WPPK, v3(0, 0, 0), v3(0, 0, -1), 1000.0f, 100.0f, 0.0f);
    g_ClockTimer = 0; // a long pause: the streak stays put
    for (int i = 0; i < 300; i++) {
        gunAdvanceBeamTimer(&b);
    }
    // The state still counts calls while the streak stands still. It stops at 127, the top of a
    // signed byte, because wrapping round would make it negative and in time reach -1, which means
    // finished.
    EXPECT_EQ(b.unk00, 127);
}

TEST_F(Beams, WatchLaserFinishesAfterOneTick) {
    coord3d from = v3(0, 0, 0);
    coord3d to = v3(0, 0, -250);
    BeamRecord b{};
    CapBeamLengthAndDecideIfRendered(&b, ITEM_WATCHLASER, &from, &to);
    EXPECT_EQ(b.unk00, 0);
    // The travel is 1000, twice the streak of 500, so one tick passes the whole path of 250.
    gunAdvanceBeamTimer(&b);
    EXPECT_EQ(b.unk00, -1);
}

TEST_F(Beams, BulletStripReferenceList) {
    // Start 200 along -z, streak 100: the strip runs from z -200 to -300; the viewer above the
    // end makes the side vector (-30, 0, 0).
    viewerAt(v3(0, 100, -300));
    BeamRecord b = beam(ITEM_WPPK, v3(0, 0, 0), v3(0, 0, -1), 1000.0f, 100.0f, 200.0f);
    const std::vector<Gfx_le> select = selectCommands(&tracer);
    Gfx_le buf[64] = {};
    Gfx_le* end = sub_GAME_7F061E18(buf, &b, ZBUF_SURFACE);
    // The four fixed commands are the cull bit, the matrix, the vertex load and the strip; the
    // image's commands sit between the matrix and the load.
    ASSERT_EQ(end - buf, static_cast<ptrdiff_t>(4 + select.size()));
    expectCommand(buf[0], 0xB6000000, 0x2000, "cull bit cleared");
    EXPECT_EQ(buf[1].w0, 0x01020040u);
    expectSame(buf + 2, select, "tracer image");
    EXPECT_EQ(buf[2 + select.size()].w0, 0x04300040u);
    expectCommand(buf[3 + select.size()], 0xB1000013, 0x3020, "strip");

    // The load's second word is a host address, so the vertices can be read straight through it.
    const auto* v = reinterpret_cast<const Vertex*>(buf[2 + select.size()].w1);
    // The half-width 30 becomes 300 tenths and narrows to nine tenths, 270, at the far end. The
    // streak of 100 gives z -1000. The 16 by 8 image gives 16 * 32 = 512 and 8 * 32 = 256.
    expectVertex(v[0], -300, 0, 0, 512, 0, "v0");
    expectVertex(v[1], 300, 0, 0, 0, 0, "v1");
    expectVertex(v[2], -270, 0, -1000, 512, 256, "v2");
    expectVertex(v[3], 270, 0, -1000, 0, 256, "v3");
    EXPECT_EQ(v[0].a, 255);
    EXPECT_EQ(v[3].r, 255);

    // The matrix: a tenth scale at the start (the view matrix is the identity here).
    Mtxf m;
    // The list holds the matrix in fixed point, where 0.1 is only approximate, so it is converted
    // back to floats and compared with a tolerance.
    sub_GAME_7F058E78(reinterpret_cast<Mtx*>(buf[1].w1), &m);
    EXPECT_NEAR(m.m[0][0], 0.1f, 1e-4f);
    EXPECT_NEAR(m.m[2][2], 0.1f, 1e-4f);
    EXPECT_NEAR(m.m[3][2], -200.0f, 1e-3f);
}

TEST_F(Beams, BulletStreakBehindTheStartIsShortenedAndCut) {
    // Position -40: the strip starts at the start with 60 of its 100 left; a path of 30 cuts it.
    viewerAt(v3(0, 100, 0));
    BeamRecord b = beam(ITEM_WPPK, v3(0, 0, 0), v3(0, 0, -1), 30.0f, 100.0f, -40.0f);
    Gfx_le buf[64] = {};
    sub_GAME_7F061E18(buf, &b, ZBUF_SURFACE);
    const size_t n = selectCommands(&tracer).size();
    const auto* v = reinterpret_cast<const Vertex*>(buf[2 + n].w1);
    // The 60 units still visible would put the far end at -600; the path of 30 stops it at -300.
    EXPECT_EQ(v[2].coord.z, -300);
    EXPECT_EQ(v[3].coord.z, -300);
}

TEST_F(Beams, LaserStripWithItsCapReferenceList) {
    // Streak 600 from -100: visible 500 from the start; the viewer near the end puts the cap
    // there at 1.27278 of the half-width 50: corners 63.639 out (636 tenths).
    viewerAt(v3(0, 100, -500));
    // The viewer is 100 from the visible end and about 510 from the start, so the end is the
    // nearer one and takes the cap.
    BeamRecord b = beam(ITEM_LASER, v3(0, 0, 0), v3(0, 0, -1), 1000.0f, 600.0f, -100.0f);
    const std::vector<Gfx_le> capSel = selectCommands(&cap);
    const std::vector<Gfx_le> beamSel = selectCommands(&laser);
    Gfx_le buf[96] = {};
    Gfx_le* end = sub_GAME_7F061E18(buf, &b, ZBUF_SURFACE);
    // Five fixed commands here, as the cap needs a triangle command of its own. One load brings in
    // eight vertices, 0 to 3 for the strip and 4 to 7 for the cap, and the cap is drawn first.
    ASSERT_EQ(end - buf, static_cast<ptrdiff_t>(5 + capSel.size() + beamSel.size()));
    expectCommand(buf[0], 0xB6000000, 0x2000, "cull bit cleared");
    EXPECT_EQ(buf[1].w0, 0x01020040u);
    expectSame(buf + 2, capSel, "cap image");
    size_t i = 2 + capSel.size();
    EXPECT_EQ(buf[i].w0, 0x04700080u);
    const auto* v = reinterpret_cast<const Vertex*>(buf[i].w1);
    expectCommand(buf[i + 1], 0xB1000076, 0x5454, "cap");
    expectSame(buf + i + 2, beamSel, "beam image");
    expectCommand(buf[i + 2 + beamSel.size()], 0xB1000013, 0x3020, "strip");

    expectVertex(v[0], -500, 0, 0, 1024, 0, "v0");
    expectVertex(v[1], 500, 0, 0, 0, 0, "v1");
    expectVertex(v[2], -450, 0, -5000, 1024, 512, "v2");
    expectVertex(v[3], 450, 0, -5000, 0, 512, "v3");
    // The factor 1.27278 is nine tenths of the 1.4142 used at the start, matching the narrower far
    // end. The 8 by 4 cap image gives texture coordinates up to 256 and 128.
    expectVertex(v[4], 0, -636, -5000, 0, 0, "cap +cap");
    expectVertex(v[5], -636, 0, -5000, 256, 0, "cap +side");
    expectVertex(v[6], 0, 636, -5000, 256, 128, "cap -cap");
    expectVertex(v[7], 636, 0, -5000, 0, 128, "cap -side");
}

TEST_F(Beams, LaserCapSitsOnTheStartWhenTheViewerIsNearer) {
    // Viewer by the start: the cap is centred there at 1.4142 (70.71 out: 707 tenths).
    viewerAt(v3(0, 100, 0));
    // Now the start is 100 from the viewer and the visible end, 500 further on, about 510, so the
    // cap moves to the start at full width.
    BeamRecord b = beam(ITEM_LASER, v3(0, 0, 0), v3(0, 0, -1), 1000.0f, 500.0f, 0.0f);
    Gfx_le buf[96] = {};
    sub_GAME_7F061E18(buf, &b, ZBUF_SURFACE);
    const size_t i = 2 + selectCommands(&cap).size();
    const auto* v = reinterpret_cast<const Vertex*>(buf[i].w1);
    // side = cross((0,100,500), (0,0,-1)) = (-100, 0, 0): (-50, 0, 0); cap = (0, -50, 0).
    expectVertex(v[4], 0, -707, 0, 0, 0, "cap +cap");
    expectVertex(v[5], -707, 0, 0, 256, 0, "cap +side");
}

TEST_F(Beams, WatchLaserStripIsPulledTowardTheEyeAndFlickers) {
    // End 400 deep: w = 1/400 < 2, so its view position is scaled by 1/800 to depth 0.5.
    viewerAt(v3(0, 100, -400));
    BeamRecord b = beam(ITEM_WATCHLASER, v3(0, 0, -100), v3(0, 0, -1), 300.0f, 500.0f, 0.0f);
    randomSetSeed(4242);
    // The draw takes its random numbers in this order: alpha, whether to flicker, and how much.
    // They must be peeked after seeding and before the draw moves the generator on.
    const u32 alphaDraw = peekRandom(0);
    const u32 flickerDraw = peekRandom(1);
    const u32 valueDraw = peekRandom(2);
    const std::vector<Gfx_le> select = selectCommands(&laser);
    Gfx_le buf[64] = {};
    Gfx_le* end = sub_GAME_7F061E18(buf, &b, ZBUF_SURFACE);
    ASSERT_EQ(end - buf, static_cast<ptrdiff_t>(4 + select.size()));
    expectSame(buf + 2, select, "watch laser image");
    EXPECT_EQ(buf[2 + select.size()].w0, 0x04300040u);
    const auto* v = reinterpret_cast<const Vertex*>(buf[2 + select.size()].w1);
    expectVertex(v[0], -100, 0, 0, 1024, 0, "v0");
    expectVertex(v[1], 100, 0, 0, 0, 0, "v1");
    // The path of 300 from z -100 ends at -400, and scaling by 1/800 brings that to -0.5. Measured
    // from the start at -100 this is 99.5 toward the eye, or 995 tenths.
    expectVertex(v[2], -90, 0, 995, 1024, 512, "v2");
    expectVertex(v[3], 90, 0, 995, 0, 512, "v3");
    // Alpha falls between 150 and 199.
    EXPECT_EQ(v[0].a, 150 + alphaDraw % 50);
    // A flicker comes when the second draw is a multiple of 5. It lowers red and green together to
    // between 156 and 255, and blue stays at 255.
    const u8 rg = flickerDraw % 5 == 0 ? static_cast<u8>(255 - valueDraw % 100) : 255;
    EXPECT_EQ(v[0].r, rg);
    EXPECT_EQ(v[0].g, rg);
    EXPECT_EQ(v[0].b, 255);
}

TEST_F(Beams, WatchLaserFlickerHitsRedAndGreen) {
    // A seed whose second draw is a multiple of 5.
    u32 seed = 1;
    // The fixed seed of the previous test may not reach the flicker, so this searches for one that
    // does. Peeking leaves the generator alone, so the seed found is still in force for the draw
    // below.
    for (;; seed++) {
        randomSetSeed(seed);
        if (peekRandom(1) % 5 == 0) {
            break;
        }
    }
    const u32 valueDraw = peekRandom(2);
    viewerAt(v3(0, 100, -400));
    BeamRecord b = beam(ITEM_WATCHLASER, v3(0, 0, -100), v3(0, 0, -1), 300.0f, 500.0f, 0.0f);
    Gfx_le buf[64] = {};
    sub_GAME_7F061E18(buf, &b, ZBUF_SURFACE);
    const auto* v = reinterpret_cast<const Vertex*>(buf[2 + selectCommands(&laser).size()].w1);
    EXPECT_EQ(v[1].r, 255 - valueDraw % 100);
    EXPECT_EQ(v[1].g, 255 - valueDraw % 100);
}

TEST_F(Beams, FinishedBeamDrawsNothing) {
    BeamRecord b = beam(ITEM_WPPK, v3(0, 0, 0), v3(0, 0, -1), 1000.0f, 100.0f, 0.0f);
    // Nothing but the state stops this beam: at position 0 with a streak of 100 it would otherwise
    // have a visible strip.
    b.unk00 = -1;
    Gfx_le buf[8] = {};
    EXPECT_EQ(sub_GAME_7F061E18(buf, &b, ZBUF_SURFACE), buf);
}

TEST_F(Beams, HandTracerRunsFromTheMuzzleUnlessTheTargetIsNearer) {
    hand& h = p->hands[0];
    h.weaponnum = ITEM_WPPK;
    // The muzzle's position and, in field_B64, its depth in view space. Both say -20 because the
    // view matrix is the identity.
    h.field_B58 = v3(0, 0, -20);
    h.field_B64 = -20.0f;
    // Target beyond the muzzle (view = world here).
    h.item_related = v3(0, 0, -1020);
    h.weapon_beam = {};
    // Starts as finished, so a state of 0 afterwards proves that a beam was created.
    h.weapon_beam.unk00 = -1;
    gunCreateBeamForHand(0);
    EXPECT_EQ(h.weapon_beam.unk00, 0);
    // From the muzzle at -20 to the target at -1020 is 1000; measured from the eye it would be
    // 1020.
    EXPECT_FLOAT_EQ(h.weapon_beam.unk1c, 1000.0f);
    EXPECT_FLOAT_EQ(h.weapon_beam.pos.z, -20.0f);
    // Target between the eye and the muzzle: no tracer.
    h.weapon_beam.unk00 = -1;
    h.item_related = v3(0, 0, -10);
    gunCreateBeamForHand(0);
    // The target at depth 10 is in front of the muzzle at depth 20, so the record is left
    // finished.
    EXPECT_EQ(h.weapon_beam.unk00, -1);
}

TEST_F(Beams, BodyBeamFollowsWithSeveralPlayersWhenItsGunPointsTheSameWay) {
    struct Case {
        const char* what;
        s32 players;
        coord3d bodyGun;
        bool bodyBeam;
    };
    // Target 1000 ahead of a muzzle at the origin: a body gun 80 to the side is 4.6 degrees
    // off, one 90 to the side 5.1 degrees.
    const Case cases[] = {
        {"one player", 1, v3(0, 0, 0), false},
        {"same place", 2, v3(0, 0, 0), true},
        {"4.6 degrees", 2, v3(80, 0, 0), true},
        {"5.1 degrees", 2, v3(90, 0, 0), false},
    };
    for (const Case& c : cases) {
        tst::usePlayers(c.players);
        // Setting the player count again can change the current player, so the pointer is fetched
        // and the view matrix set anew for each case.
        p = g_CurrentPlayer;
        currentPlayerSetMatrix10CC(&identity);
        ChrRecord chr{};
        PropRecord body{};
        PropRecord gun{};
        body.type = PROP_TYPE_VIEWER;
        body.chr = &chr;
        gun.pos = c.bodyGun;
        chr.weapons_held[0] = &gun;
        chr.beams[0].unk00 = -1;
        p->prop = &body;
        hand& h = p->hands[0];
        h.weaponnum = ITEM_WPPK;
        h.field_B58 = v3(0, 0, 0);
        h.field_B64 = 0.0f;
        // Hand and body beams share this target, so the sideways offset of the body's gun alone
        // sets the angle between them. The cases lie on either side of a limit near 5 degrees.
        h.item_related = v3(0, 0, -1000);
        gunCreateBeamForHand(0);
        // The hand's own tracer is made in each case; only the body's beam depends on the player
        // count and the angle.
        EXPECT_EQ(h.weapon_beam.unk00, 0) << c.what;
        EXPECT_EQ(chr.beams[0].unk00, c.bodyBeam ? 0 : -1) << c.what;
        if (c.bodyBeam) {
            // The body's beam starts at the body's gun, not at the hand's muzzle at x 0.
            EXPECT_FLOAT_EQ(chr.beams[0].pos.x, c.bodyGun.x) << c.what;
        }
        // The prop and its character are locals of this loop, so the player must let go of them
        // before they go out of scope.
        p->prop = nullptr;
    }
}

} // namespace
