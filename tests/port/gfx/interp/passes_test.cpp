// Interpolation passes against the recording backend: how many times the list runs, from which
// state, which slots the images go to, and the present with its post-swap sync.
#include "gfx/interp/passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/addr.h"
#include "gfx/diag.h"
#include "gfx/interp/clock_seam.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/state.h"
#include "fixtures.h"
#include "gfx_builder.h"
#include "recording_backend.h"
#include "fake_clock.h"

namespace {

using namespace ifc;

using tst::DlBuilder;

constexpr tst::CombineSel kShade = {15, 15, 31, 4, 7, 7, 7, 4};
constexpr tst::CombineSel kNone = {15, 15, 31, 7, 7, 7, 7, 7};

// The slot calls go into the recorder's call list, so they sit between the passes' draws.
std::vector<int> g_modes;    // s_interp_mode seen at each store
std::vector<float> g_alphas; // s_interp_alpha seen at each store
int g_rewinds = 0;
int g_syncs = 0;
s64 g_syncCost = 0; // what one sync takes on the fake clock

void recStore(int slot, u32 w, u32 h) {
    tst::recorder().calls.push_back(
        {"store(" + std::to_string(slot) + "," + std::to_string(w) + "," + std::to_string(h) + ")", {}, 0});
    g_modes.push_back(s_interp_mode);
    g_alphas.push_back(s_interp_alpha);
}
void recShow(int slot) {
    tst::recorder().calls.push_back({"show(" + std::to_string(slot) + ")", {}, 0});
}
void recSync(void) {
    g_syncs++;
    g_now += g_syncCost;
    tst::recorder().calls.push_back({"sync()", {}, 0});
}
void recRewind(void) {
    g_rewinds++;
}
const InterpSlotOps kRecSlots = {recStore, recShow, recSync, recRewind};

class Passes : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::installRecordingBackend(640, 480);
        gfx_interp_set_slot_ops(&kRecSlots);
        gfx_interp_passes_reset();
        gfx_interp_passes_reset_for_test();
        g_modes.clear();
        g_alphas.clear();
        u32 t, c, st, r;
        gfx_interp_trigger_counts(&t, &c, &st, &r);
        g_rewinds = g_syncs = 0;
        g_now = 1'000'000;
        g_syncCost = 0;
        interpSetClock(&ifc::kClock60);
    }
    void TearDown() override {
        gfx_interp_set_slot_ops(nullptr);
        interpSetClock(nullptr);
        gfx_interp_passes_reset();
    }

    // A list whose drawing depends on the state it starts from: the model-view matrix is
    // multiplied (not loaded) by a move of 10 units in x (0.1 in clip space), so a pass that started from the
    // previous pass's state would draw the triangle 10 units further.
    // With throughSegment the vertices are read through segment 6, set before the tick, and the
    // list points the segment at other vertices after drawing.
    const Gfx_le* movingTriangleList(bool throughSegment = false) {
        float ident[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
        float move[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}};
        const u32 proj = arena.putBytes(ident, sizeof(ident));
        const u32 mv = arena.putBytes(move, sizeof(move));
        const u32 verts = tst::putWhiteVertices(arena, {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}});
        DlBuilder b;
        b.combine(kShade, kNone)
            .otherMode(1u << 19, 0)
            .texture(0xFFFF, 0xFFFF, 0, 0)
            .matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, proj)
            .matrix(0x80, mv);
        if (throughSegment) {
            segmentPointers[6] = verts;
            const u32 other = tst::putWhiteVertices(arena, {{0, 0, 0}, {40, 0, 0}, {0, 40, 0}});
            b.vertices(3, 0, 0x06000000).tri1(0, 1, 2).segment(6, other);
        } else {
            b.vertices(3, 0, verts).tri1(0, 1, 2);
        }
        b.end();
        return static_cast<const Gfx_le*>(arena.host(b.place(arena)));
    }

    // A list that only loads a camera turned by `deg` about y (rows 0 and 2 turn, row 3 = 5 x
    // the turned z axis).
    const Gfx_le* cameraList(float deg) {
        const double a = deg * M_PI / 180.0;
        const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        float m[4][4] = {{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {5 * s, 0, 5 * c, 1}};
        const u32 proj = arena.putBytes(m, sizeof(m));
        DlBuilder b;
        b.matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, proj).end();
        return static_cast<const Gfx_le*>(arena.host(b.place(arena)));
    }

    // A list that draws the rooms `keys` (segment 14 set to each, in that order).
    const Gfx_le* roomList(const std::vector<u32>& keys) {
        DlBuilder b;
        for (u32 k : keys) {
            b.segment(14, k);
        }
        b.end();
        return static_cast<const Gfx_le*>(arena.host(b.place(arena)));
    }

    // A list loading one camera whose fourth column (the view direction) is (e0, e1, e2);
    // the rest is the camera of cameraList turned by `deg`.
    const Gfx_le* directedCamera(float deg, float e0, float e1, float e2) {
        const double a = deg * M_PI / 180.0;
        const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        float m[4][4] = {{c, 0, s, e0}, {0, 1, 0, e1}, {-s, 0, c, e2}, {5 * s, 0, 5 * c, 0}};
        const u32 proj = arena.putBytes(m, sizeof(m));
        DlBuilder b;
        b.matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, proj).end();
        return static_cast<const Gfx_le*>(arena.host(b.place(arena)));
    }

    std::vector<std::string> stores() const { return tst::recorder().texts({"store"}); }

    tst::GfxArena arena;
};

TEST_F(Passes, OnePassAtAlphaOneRunsTheListOnceAndStoresOneSlot) {
    const Gfx_le* dl = movingTriangleList();
    const float alphas[1] = {1.0f};
    EXPECT_EQ(gfx_interp_tick(dl, alphas, 1, 5), 1);
    EXPECT_EQ(gfx_interp_body_runs(), 1);
    EXPECT_EQ(gfx_interp_last_exact(), 0);
    EXPECT_EQ(g_rewinds, 0);
    EXPECT_EQ(stores(), (std::vector<std::string>{"store(5,640,480)"}));
    EXPECT_EQ(tst::recorder().draws().size(), 1u);
    EXPECT_EQ(s_interp_mode, 0); // between ticks
}

TEST_F(Passes, PassKGoesToSlotBasePlusKModEight) {
    struct Case {
        int n, base;
        std::vector<std::string> slots;
    };
    const std::vector<Case> cases = {
        {3, 6, {"store(6,640,480)", "store(7,640,480)", "store(0,640,480)"}},
        {2, 0, {"store(0,640,480)", "store(1,640,480)"}},
        {8,
         3,
         {"store(3,640,480)", "store(4,640,480)", "store(5,640,480)", "store(6,640,480)", "store(7,640,480)",
          "store(0,640,480)", "store(1,640,480)", "store(2,640,480)"}},
        {12,
         7, // more than eight passes are limited to eight
         {"store(7,640,480)", "store(0,640,480)", "store(1,640,480)", "store(2,640,480)", "store(3,640,480)",
          "store(4,640,480)", "store(5,640,480)", "store(6,640,480)"}},
        {0, 2, {"store(2,640,480)"}}, // fewer than one: one
    };
    const Gfx_le* dl = movingTriangleList();
    const float alphas[12] = {0.2f, 0.4f, 0.6f, 0.8f, 1, 1, 1, 1, 1, 1, 1, 1};
    for (const Case& c : cases) {
        tst::recorder().clear();
        const int expected = static_cast<int>(c.slots.size());
        EXPECT_EQ(gfx_interp_tick(dl, alphas, c.n, c.base), expected) << c.n << " at " << c.base;
        EXPECT_EQ(stores(), c.slots) << c.n << " at " << c.base;
        EXPECT_EQ(gfx_interp_body_runs(), expected);
    }
}

TEST_F(Passes, EveryPassStartsFromTheSameStateAndDrawsTheSame) {
    const Gfx_le* dl = movingTriangleList(true);
    const float alphas[3] = {1.0f, 1.0f, 1.0f};
    ASSERT_EQ(gfx_interp_tick(dl, alphas, 3, 0), 3);
    EXPECT_EQ(g_rewinds, 2); // the backend's frame counter, before each further run
    // Each pass drew the triangle once, at the same place: the move was applied once a pass,
    // and every pass read the vertices through the segment table as it was before the tick.
    const auto draws = tst::recorder().draws();
    ASSERT_EQ(draws.size(), 3u);
    ASSERT_FALSE(draws[0]->vbo.empty());
    EXPECT_EQ(draws[1]->vbo, draws[0]->vbo);
    EXPECT_EQ(draws[2]->vbo, draws[0]->vbo);
    // Each image went to its slot after its own draw.
    EXPECT_EQ(tst::recorder().texts({"draw_triangles", "store"}).size(), 6u);
    EXPECT_EQ(tst::recorder().texts({"draw_triangles", "store"})[1], "store(0,640,480)");
}

TEST_F(Passes, FirstTickAfterAResetRecordsOnlyAndTheNextBlends) {
    const Gfx_le* dl = movingTriangleList();
    const float alphas[2] = {0.5f, 1.0f};
    ASSERT_EQ(gfx_interp_tick(dl, alphas, 2, 0), 2);
    EXPECT_EQ(g_modes, (std::vector<int>{1, 1}));
    g_modes.clear();
    ASSERT_EQ(gfx_interp_tick(dl, alphas, 2, 2), 2);
    EXPECT_EQ(g_modes, (std::vector<int>{2, 2}));
    g_modes.clear();
    gfx_interp_passes_reset();
    ASSERT_EQ(gfx_interp_tick(dl, alphas, 2, 4), 2);
    EXPECT_EQ(g_modes, (std::vector<int>{1, 1}));
}

TEST_F(Passes, InBetweenImagesBlendUnlessTheCameraTurnedFastOrJumped) {
    struct Case {
        const char* what;
        float from, to;
        std::vector<float> alphasAtStore;
        int runs, lastExact;
        u32 turn, set;
    };
    // 3 degrees a tick blends; 10 (above 8 a tick) makes the first pass exact in place and it
    // fills both slots; 60 is a cut: the newest tick is drawn once more into both slots.
    const std::vector<Case> cases = {
        {"slow turn", 0, 3, {0.5f, 1.0f}, 2, 0, 0, 0},
        {"fast turn", 0, 10, {1.0f, 1.0f}, 1, 1, 1, 0},
        {"cut", 0, 60, {1.0f, 1.0f}, 2, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gfx_interp_passes_reset();
        const float one[1] = {1.0f};
        ASSERT_EQ(gfx_interp_tick(cameraList(c.from), one, 1, 0), 1);
        tst::recorder().clear();
        g_alphas.clear();
        const float alphas[2] = {0.5f, 1.0f};
        ASSERT_EQ(gfx_interp_tick(cameraList(c.to), alphas, 2, 6), 2);
        EXPECT_EQ(stores(), (std::vector<std::string>{"store(6,640,480)", "store(7,640,480)"}));
        EXPECT_EQ(g_alphas, c.alphasAtStore);
        EXPECT_EQ(gfx_interp_body_runs(), c.runs);
        EXPECT_EQ(gfx_interp_last_exact(), c.lastExact);
        u32 turn = 9, clamp = 9, set = 9, room = 9;
        gfx_interp_trigger_counts(&turn, &clamp, &set, &room);
        EXPECT_EQ(turn, c.turn);
        EXPECT_EQ(set, c.set);
        EXPECT_EQ(clamp, 0u);
        EXPECT_EQ(room, 0u);
        gfx_interp_trigger_counts(&turn, &clamp, &set, &room); // read once, then cleared
        EXPECT_EQ(turn + set, 0u);
    }
}

TEST_F(Passes, RoomSetChangeAtHalfShowsTheNewestTickInEverySlot) {
    struct Case {
        const char* what;
        std::vector<u32> before, now;
        std::vector<float> alphasAtStore;
        int lastExact;
        u32 room;
        const char* change; // the pass's note, "" none
        const char* set;    // the tick's note, "" none
    };
    const std::vector<Case> cases = {
        {"a room enters",
         {0x1000},
         {0x1000, 0x2000},
         {1, 1},
         1,
         1,
         ": room set 1 -> 2: +00002000 -> exact presents",
         ": 1 -> 2: +02000\n"},
        {"a room leaves",
         {0x2000, 0x1000},
         {0x2000},
         {1, 1},
         1,
         1,
         ": room set 2 -> 1: -00001000 -> exact presents",
         ": 2 -> 1: -01000\n"},
        {"one enters, one leaves",
         {0x1000},
         {0x3000},
         {1, 1},
         1,
         1,
         ": room set 1 -> 1: +00003000 -00001000 -> exact presents",
         ": 1 -> 1: +03000 -01000\n"},
        // Order and repeats do not make another set.
        {"the same rooms", {0x2000, 0x1000}, {0x1000, 0x2000, 0x1000, 0x1000}, {0.5f, 1}, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gfx_interp_passes_reset();
        const float one[1] = {1.0f}, half[2] = {0.5f, 1.0f};
        ASSERT_EQ(gfx_interp_tick(roomList(c.before), one, 1, 0), 1);
        tst::recorder().clear();
        g_alphas.clear();
        testing::internal::CaptureStderr();
        ASSERT_EQ(gfx_interp_tick(roomList(c.now), half, 2, 6), 2);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(stores(), (std::vector<std::string>{"store(6,640,480)", "store(7,640,480)"}));
        EXPECT_EQ(g_alphas, c.alphasAtStore);
        EXPECT_EQ(gfx_interp_body_runs(), 2);
        EXPECT_EQ(gfx_interp_last_exact(), c.lastExact);
        u32 turn = 9, clamp = 9, set = 9, room = 9;
        gfx_interp_trigger_counts(&turn, &clamp, &set, &room);
        EXPECT_EQ(room, c.room);
        EXPECT_EQ(turn + clamp + set, 0u);
        if (c.change[0] != '\0') {
            tst::expectInOrder(log, {"D578 ROOMCHANGE frame ", c.change, "D583 ROOMSET frame ", c.set});
        } else {
            EXPECT_EQ(log.find("ROOMCHANGE"), std::string::npos) << log;
            EXPECT_EQ(log.find("ROOMSET"), std::string::npos) << log;
        }
        // The rooms of the tick's last pass, sorted once each, are the next tick's previous set.
        std::vector<u32> want = c.now;
        std::sort(want.begin(), want.end());
        want.erase(std::unique(want.begin(), want.end()), want.end());
        EXPECT_TRUE(gfx_interp_rooms_prev_valid());
        EXPECT_EQ(gfx_interp_rooms_prev(), want);
    }
}

// The triangle code hides an entering room in in-between images; here the end of every
// blending pass stands in for it and hides room 0x2000.
void (*g_plainEndFrame)(void) = nullptr;
void endFrameHiding(void) {
    if (s_interp_mode == 2 && s_interp_alpha < 1.0f && gfx_interp_room_entering(0x2000)) {
        gfx_interp_note_hidden(0x2000);
    }
    g_plainEndFrame();
}

TEST_F(Passes, RoomSetNoteNamesTheEnteringRoomsTheInBetweenImagesHid) {
    const float one[1] = {1.0f}, half[2] = {0.5f, 1.0f};
    EXPECT_FALSE(gfx_interp_room_entering(0x2000)) << "no previous set: nothing is known to enter";
    ASSERT_EQ(gfx_interp_tick(roomList({0x1000}), one, 1, 0), 1);
    EXPECT_TRUE(gfx_interp_room_entering(0x2000));
    EXPECT_FALSE(gfx_interp_room_entering(0x1000));
    g_plainEndFrame = tst::recorder().rapi.end_frame;
    tst::recorder().rapi.end_frame = endFrameHiding;
    testing::internal::CaptureStderr();
    gfx_interp_tick(roomList({0x1000, 0x2000}), half, 2, 1);
    gfx_interp_tick(roomList({0x1000}), half, 2, 3); // 0x2000 was drawn last tick: not entering
    const std::string log = testing::internal::GetCapturedStderr();
    tst::recorder().rapi.end_frame = g_plainEndFrame;
    tst::expectInOrder(log, {": 1 -> 2: +02000 | hidden 02000\n", ": 2 -> 1: -02000\n"});
}

TEST_F(Passes, RoomsAreOnlyGatheredWhileInterpolatingAndForgottenAtReset) {
    const float one[1] = {1.0f};
    // A first tick has no previous set to differ from: it blends nothing and notes nothing.
    EXPECT_FALSE(gfx_interp_rooms_prev_valid());
    ASSERT_EQ(gfx_interp_tick(roomList({0x5000}), one, 1, 0), 1);
    EXPECT_EQ(gfx_interp_rooms_prev(), (std::vector<u32>{0x5000}));
    // A plain frame records the room key but adds no room to the pass's list.
    gfx_run(roomList({0x6000, 0x7000}));
    EXPECT_EQ(gfx_room_key(), 0x7000u);
    EXPECT_EQ(gfx_interp_rooms_pass(), (std::vector<u32>{0x5000}));
    gfx_interp_passes_reset();
    EXPECT_FALSE(gfx_interp_rooms_prev_valid());
    EXPECT_TRUE(gfx_interp_rooms_prev().empty());
}

// Values of the gun flags at each store.
struct GunSeen {
    bool sec, have;
    u32 pn;
    bool changed;
    bool operator==(const GunSeen&) const = default;
};
std::vector<GunSeen> g_gun;
void gunStore(int slot, u32 w, u32 h) {
    recStore(slot, w, h);
    g_gun.push_back({s_gun_sec, s_gun_have_pn, s_gun_pn, s_gun_pn_changed});
}

TEST_F(Passes, GunPartOpensAtTheFirstPerspectiveValueAfterSegment15AndKeepsIt) {
    struct Case {
        const char* what;
        int mode;
        u32 first, second; // perspective values inside the gun's part
        GunSeen seen;
    };
    const std::vector<Case> cases = {
        {"not interpolating", 0, 0x20, 0x30, {false, false, 0, false}},
        {"recording", 1, 0x20, 0x20, {true, true, 0x20, false}},
        {"blending, same value", 2, 0x20, 0x20, {true, true, 0x20, false}},
        {"blending, another value", 2, 0x20, 0x30, {true, true, 0x20, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DlBuilder b;
        b.moveWord(GFX_MW_PERSPNORM, 0, 0x11) // before the gun's part: not kept
            .segment(15, 0x100)
            .moveWord(GFX_MW_PERSPNORM, 0, c.first)
            .moveWord(GFX_MW_PERSPNORM, 0, c.second)
            .end();
        const u32 dl = b.place(arena);
        gfx_interp_pass_begin(c.mode, 0.5f, true, true);
        gfx_run_dl(reinterpret_cast<uintptr_t>(arena.host(dl)));
        EXPECT_EQ((GunSeen{s_gun_sec, s_gun_have_pn, s_gun_pn, s_gun_pn_changed}), c.seen);
        gfx_interp_pass_begin(0, 1.0f, false, false);
    }
}

TEST_F(Passes, OnlyTheGunsPartIsBlendedByTheGunRule) {
    // The game sets segment 15 (its background data) where the room pass begins; the props and
    // characters drawn in that pass load their own model-view matrices before the gun's part
    // begins at its perspective value. A prop moved 8 units in x, as the gun did: the prop is
    // drawn where this tick has it, the gun halfway (8 is within the gun rule's 16 + 0.35 x 8).
    float proj[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    const u32 projAt = arena.putBytes(proj, sizeof(proj));
    const u32 propVerts = tst::putWhiteVertices(arena, {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}});
    const u32 gunVerts =
        tst::putWhiteVertices(arena, {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}}); // a key of its own
    auto list = [&](float x) {
        float mv[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 0, 0, 1}};
        const u32 mvAt = arena.putBytes(mv, sizeof(mv));
        DlBuilder b;
        b.combine(kShade, kNone)
            .otherMode(1u << 19, 0)
            .texture(0xFFFF, 0xFFFF, 0, 0)
            .matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, projAt)
            .segment(15, 0x100)
            .matrix(0x80 | GFX_MTX_LOAD, mvAt)
            .vertices(3, 0, propVerts)
            .tri1(0, 1, 2)
            .moveWord(GFX_MW_PERSPNORM, 0, 0x20)
            .matrix(0x80 | GFX_MTX_LOAD, mvAt)
            .vertices(3, 0, gunVerts)
            .tri1(0, 1, 2)
            .end();
        return static_cast<const Gfx_le*>(arena.host(b.place(arena)));
    };
    const float one[1] = {1.0f}, half[2] = {0.5f, 1.0f};
    ASSERT_EQ(gfx_interp_tick(list(0), one, 1, 0), 1);
    InterpReplayStats stats;
    gfx_interp_replay_stats(&stats); // clears the counts
    tst::recorder().clear();
    ASSERT_EQ(gfx_interp_tick(list(8), half, 2, 1), 2);
    ASSERT_EQ(gfx_interp_last_exact(), 0);
    const auto draws = tst::recorder().draws();
    ASSERT_EQ(draws.size(), 2u); // the pass at 0.5, then the one at 1
    ASSERT_EQ(draws[0]->tris, 2u);
    ASSERT_EQ(draws[1]->tris, 2u);
    const size_t stride = draws[0]->vbo.size() / 6;
    // First corner's x of the prop (triangle 0) and the gun (triangle 1), each at (0, 0, 0).
    const float propHalf = draws[0]->vbo[0], gunHalf = draws[0]->vbo[3 * stride];
    const float propNow = draws[1]->vbo[0], gunNow = draws[1]->vbo[3 * stride];
    ASSERT_GT(gunNow, 0.0f);
    EXPECT_FLOAT_EQ(propHalf, propNow) << "the prop is drawn as this tick has it";
    EXPECT_FLOAT_EQ(gunHalf, gunNow / 2) << "the gun is drawn halfway, at x 4";
    gfx_interp_replay_stats(&stats);
    EXPECT_EQ(stats.gun_paired, 1u);
    EXPECT_EQ(stats.gun_blended, 1u);
}

TEST_F(Passes, GunFlagsStartClearInEveryPassAndAreClearedAtTheTicksEnd) {
    const InterpSlotOps ops = {gunStore, recShow, recSync, recRewind};
    gfx_interp_set_slot_ops(&ops);
    g_gun.clear();
    // A pass that began inside the previous pass's gun part would keep 0x11 as a change.
    DlBuilder b;
    b.moveWord(GFX_MW_PERSPNORM, 0, 0x11).segment(15, 0x100).moveWord(GFX_MW_PERSPNORM, 0, 0x22).end();
    const auto* dl = static_cast<const Gfx_le*>(arena.host(b.place(arena)));
    const float alphas[3] = {0.25f, 0.5f, 1.0f};
    ASSERT_EQ(gfx_interp_tick(dl, alphas, 1, 0), 1);
    ASSERT_EQ(gfx_interp_tick(dl, alphas, 3, 1), 3);
    const GunSeen inGun = {true, true, 0x22, false};
    EXPECT_EQ(g_gun, (std::vector<GunSeen>{inGun, inGun, inGun, inGun}));
    EXPECT_EQ((GunSeen{s_gun_sec, s_gun_have_pn, s_gun_pn, s_gun_pn_changed}),
              (GunSeen{false, false, 0, false}));
}

TEST_F(Passes, EachSlotKeepsTheYawAndPitchOfItsPassCamera) {
    struct Case {
        float e0, e1, e2;
        float yaw, pitch;
    };
    // yaw = atan2(e0, e2), pitch = atan2(e1, sqrt(e0² + e2²)); a column pointing (almost)
    // straight along z gives none.
    const std::vector<Case> cases = {
        {0, 0, 1, 0, 0},      {1, 0, 0, 90, 0},          {0, 1, 1, 0, 45},
        {-1, 0, -1, -135, 0}, {3, 4, 0, 90, 53.130102f}, {0.00005f, 0.00005f, -1, 0, 0},
    };
    int slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.e0 << " " << c.e1 << " " << c.e2);
        gfx_camtrace_record(slot, 77, 77);
        const float one[1] = {1.0f};
        ASSERT_EQ(gfx_interp_tick(directedCamera(0, c.e0, c.e1, c.e2), one, 1, slot), 1);
        float yaw = 0, pitch = 0;
        gfx_camtrace_slot(slot, &yaw, &pitch);
        EXPECT_NEAR(yaw, c.yaw, 1e-4f);
        EXPECT_NEAR(pitch, c.pitch, 1e-4f);
        slot = (slot + 1) % 8;
    }
    // Blended: halfway between a camera looking along z and one turned 3 degrees, the lerped
    // column (sin 3, 0, 1 + cos 3) / 2 points at 1.5 degrees.
    gfx_interp_passes_reset();
    const float one[1] = {1.0f}, half[2] = {0.5f, 1.0f};
    ASSERT_EQ(gfx_interp_tick(directedCamera(0, 0, 0, 1), one, 1, 0), 1);
    const double a = 3 * M_PI / 180.0;
    ASSERT_EQ(gfx_interp_tick(
                  directedCamera(3, static_cast<float>(std::sin(a)), 0, static_cast<float>(std::cos(a))),
                  half, 2, 7),
              2);
    ASSERT_EQ(gfx_interp_last_exact(), 0);
    float yaw = 0, pitch = 0;
    gfx_camtrace_slot(7, &yaw, &pitch);
    EXPECT_NEAR(yaw, 1.5f, 1e-3f);
    gfx_camtrace_slot(0, &yaw, &pitch);
    EXPECT_NEAR(yaw, 3.0f, 1e-3f);
}

TEST_F(Passes, TenSecondReportCountsTheDecisionsAndClearsThem) {
    const float one[1] = {1.0f}, half[2] = {0.5f, 1.0f};
    testing::internal::CaptureStderr();
    gfx_interp_tick(cameraList(0), one, 1, 0);   // starts the report period
    gfx_interp_tick(cameraList(10), half, 2, 1); // exact in place
    g_now += 10'000'000;
    gfx_interp_tick(cameraList(10), one, 1, 3); // alpha 1: nothing to decide
    g_now += 9'999'999;
    gfx_interp_tick(cameraList(10), one, 1, 4);
    g_now += 1;
    gfx_interp_tick(cameraList(10), one, 1, 5);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string first =
        "D583 decisions: pre-softened 0, in-place exact 1, in-place softened 0, late exact 0, "
        "late softened (redrawn) 0, late soften skipped (over budget) 0";
    const std::string second =
        "D583 decisions: pre-softened 0, in-place exact 0, in-place softened 0, late exact 0, "
        "late softened (redrawn) 0, late soften skipped (over budget) 0";
    tst::expectInOrder(log, {first, "D955 obj (OFF): 0 frames", second});
    EXPECT_EQ(log.find("D583 decisions", log.find(second) + 1), std::string::npos) << log;
}

TEST_F(Passes, TenSecondReportCountsTheReplaysWorkAndClearsIt) {
    // Camera loaded twice, the room pass, then the gun's part (its perspective value) with one
    // model-view load of the gun; the gun's
    // vertices are the same in every tick (they key its matrix).
    std::vector<Vtx> v(1);
    std::memset(v.data(), 0, sizeof(Vtx));
    const u32 verts = arena.putArray(v);
    auto list = [&](float deg) {
        const double a = deg * M_PI / 180.0;
        const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        float cam[4][4] = {{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {5 * s, 0, 5 * c, 1}};
        float gun[4][4] = {{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {1, 2, 3, 1}};
        const u32 proj = arena.putBytes(cam, sizeof(cam)), mv = arena.putBytes(gun, sizeof(gun));
        DlBuilder b;
        b.matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, proj)
            .matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, proj)
            .segment(15, 0x100)
            .moveWord(GFX_MW_PERSPNORM, 0, 0x20)
            .matrix(0x80 | GFX_MTX_LOAD, mv)
            .vertices(1, 0, verts)
            .end();
        return static_cast<const Gfx_le*>(arena.host(b.place(arena)));
    };
    const float one[1] = {1.0f}, half[2] = {0.5f, 1.0f};
    testing::internal::CaptureStderr();
    gfx_interp_tick(list(0), one, 1, 0); // starts the report period
    gfx_interp_tick(list(3), half, 2, 1);
    // What other parts of the renderer count.
    gfx_interp_note_sky();
    gfx_interp_note_sky();
    gfx_interp_note_hidden(0x1000);
    gfx_interp_note_hidden(0x2000);
    gfx_interp_note_hidden(0x1000);
    g_now += 10'000'000;
    gfx_interp_tick(list(3), one, 1, 3);
    g_now += 10'000'000;
    gfx_interp_tick(list(3), one, 1, 4);
    const std::string log = testing::internal::GetCapturedStderr();
    // The blending pass met its camera twice, had no snapshot for the props' camera, and
    // blended the gun.
    tst::expectInOrder(
        log,
        {"D583 projection memo: 1 repeat loads, 0 where the pairing gave a different camera",
         "D954 prop camera: 0 passes corrected, 0 prop projection loads, prop-vs-room camera offset removed: "
         "mean 0.00 max 0.00 deg, 1 passes without a snapshot, 0 ended at the gun",
         "D955 obj", "D1217 gun: 1 joint loads paired, 1 blended", "D955 sky: 2 passes re-projected",
         "D583 entering rooms hidden in in-between passes: 3",
         "D583 projection memo: 0 repeat loads, 0 where",
         "D954 prop camera: 0 passes corrected, 0 prop projection loads, prop-vs-room camera offset removed: "
         "mean 0.00 max 0.00 deg, 0 passes without a snapshot, 0 ended at the gun",
         "D1217 gun: 0 joint loads paired, 0 blended", "D955 sky: 0 passes re-projected"});
    EXPECT_EQ(log.find("entering rooms hidden", log.find("D955 sky: 0")), std::string::npos) << log;
}

TEST_F(Passes, CrosshairIsDrawnBetweenWhereTheTwoTicksDrewIt) {
    // The crosshair's rectangle with its upper-left corner at (x, y) quarter pixels.
    auto crosshair = [&](s32 x, s32 y, bool drawn) {
        DlBuilder b;
        b.combine(kShade, kNone).noop(0x51465848); // "QFXH"
        if (drawn) {
            b.texRect(x, y, x + 40, y + 40, 0, 0, 0, 1024, 1024);
        }
        b.noop(0x51465845).end(); // "QFXE"
        return static_cast<const Gfx_le*>(arena.host(b.place(arena)));
    };
    auto drawnAlone = [&](s32 x, s32 y) {
        tst::recorder().clear();
        gfx_run(crosshair(x, y, true));
        const auto d = tst::recorder().draws();
        return d.empty() ? std::vector<float>{} : d[0]->vbo;
    };
    struct Case {
        const char* what;
        s32 x0, y0;
        bool drawn0;
        s32 x1, y1;
        float alpha;
        s32 wantX, wantY; // where the in-between image draws it
    };
    const std::vector<Case> cases = {
        // d = prev - cur = (-40, 20); shifted by round(d x (1 - alpha)).
        {"halfway", 100, 100, true, 140, 80, 0.5f, 120, 90},
        {"a quarter", 100, 100, true, 140, 80, 0.25f, 110, 95},
        {"240 quarter pixels still blend", 100, 100, true, 340, 100, 0.5f, 220, 100},
        {"a jump does not", 100, 100, true, 341, 100, 0.5f, 341, 100},
        {"not drawn last tick", 100, 100, false, 140, 80, 0.5f, 140, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gfx_interp_passes_reset();
        const float one[1] = {1.0f}, alphas[2] = {c.alpha, 1.0f};
        ASSERT_EQ(gfx_interp_tick(crosshair(c.x0, c.y0, c.drawn0), one, 1, 0), 1);
        tst::recorder().clear();
        ASSERT_EQ(gfx_interp_tick(crosshair(c.x1, c.y1, true), alphas, 2, 1), 2);
        const auto d = tst::recorder().draws();
        ASSERT_EQ(d.size(), 2u);
        const std::vector<float> between = d[0]->vbo, newest = d[1]->vbo;
        EXPECT_EQ(between, drawnAlone(c.wantX, c.wantY));
        EXPECT_EQ(newest, drawnAlone(c.x1, c.y1));
    }
}

TEST_F(Passes, DeclinedFrameStoresNothing) {
    const Gfx_le* dl = movingTriangleList();
    const float alphas[2] = {0.5f, 1.0f};
    tst::recorder().acceptFrames = false;
    EXPECT_EQ(gfx_interp_tick(dl, alphas, 2, 0), 0);
    tst::recorder().acceptFrames = true;
    EXPECT_TRUE(dropped_frame);
    EXPECT_TRUE(stores().empty());
    EXPECT_TRUE(tst::recorder().draws().empty());
    // An aspect change still settling drops the frame and counts down.
    g_aspect_settle = 1;
    EXPECT_EQ(gfx_interp_tick(dl, alphas, 2, 0), 0);
    EXPECT_EQ(g_aspect_settle, 0);
    EXPECT_EQ(gfx_interp_tick(dl, alphas, 2, 0), 2);
    EXPECT_FALSE(dropped_frame);
}

TEST_F(Passes, PresentShowsTheSlotThenSwapsThenSyncsWithVsync) {
    gfx_interp_present(3, 1);
    EXPECT_EQ(tst::recorder().texts({"show", "swap_buffers_begin", "finish_render", "sync"}),
              (std::vector<std::string>{"show(3)", "swap_buffers_begin()", "finish_render()", "sync()"}));
    tst::recorder().clear();
    gfx_interp_present(4, 0);
    EXPECT_EQ(tst::recorder().texts({"show", "sync"}), (std::vector<std::string>{"show(4)"}));
}

// Presents `count` times with vsync; every `every`-th sync waits `longUs`, the others 1 ms.
void presentMany(int count, int every, s64 longUs) {
    for (int i = 0; i < count; i++) {
        g_syncCost = (i % every == 0) ? longUs : 1000;
        gfx_interp_present(0, 1);
        g_now += 16'667 - g_syncCost;
    }
}

TEST_F(Passes, PresentSyncTurnsOffAfterThreeWindowsWithAnEighthWaitingOverHalfARefresh) {
    // 60 Hz: windows of 120 presents, over half a refresh = over 8,333 us. The first 10 s
    // (600 presents at 60 Hz) are not judged.
    presentMany(601, 8, 9000); // 1 in 8 long
    EXPECT_EQ(gfx_interp_present_sync_off(), 0);
    testing::internal::CaptureStderr();
    presentMany(2 * 120, 8, 9000);
    EXPECT_EQ(gfx_interp_present_sync_off(), 0);
    presentMany(120, 8, 9000);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gfx_interp_present_sync_off(), 1);
    EXPECT_NE(log.find("D1218 present sync: 3 windows of 120 presents, last 15 waited over half a refresh "
                       "(8333 us at 60 Hz), fixed-refresh display -> post-swap sync off for this session"),
              std::string::npos)
        << log;
    const int before = g_syncs;
    presentMany(10, 1, 9000);
    EXPECT_EQ(g_syncs, before); // off until the program exits
}

TEST_F(Passes, PresentSyncStaysOnBelowAnEighthOrWithShortWaits) {
    struct Case {
        int every;
        s64 longUs;
    };
    // 1 in 9 is 14 of 120 (15 needed); exactly half a refresh is not over it.
    for (const Case c : {Case{9, 9000}, Case{8, 8333}, Case{2, 8000}}) {
        gfx_interp_passes_reset_for_test();
        presentMany(601 + 10 * 120, c.every, c.longUs);
        EXPECT_EQ(gfx_interp_present_sync_off(), 0) << c.every << " " << c.longUs;
    }
    // Without a refresh rate: windows of 120 and half a refresh of 8,333 us.
    const InterpClock none = {fakeNow, fakeSleep, fakeRelax, fakeRefreshNone, fakeScan, fakeSwap};
    interpSetClock(&none);
    gfx_interp_passes_reset_for_test();
    presentMany(601 + 3 * 120, 8, 8400);
    EXPECT_EQ(gfx_interp_present_sync_off(), 1);
}

TEST_F(Passes, LongSyncsInTheFirstTenSecondsAreNotCounted) {
    presentMany(590, 1, 9000); // every sync long, but still settling
    presentMany(120 * 2 + 20, 100, 9000);
    EXPECT_EQ(gfx_interp_present_sync_off(), 0);
}

} // namespace
