// The portal replay on a synthetic stage: snapshots, the replay camera, the walk and the
// scissors it gives, and the visibility commands. Screen values below are worked by hand from
// the stage's geometry (synth_stage.h): at depth d a point x projects to 160 + (x − eye) × 160 / d.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/sched.h"
#include "game/main/dyn.h"
#include "game/model/rsp.h"
#include "game/stage/fog.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/portal_replay.h"
#include "synth_stage.h"

namespace {

using tst::SynthCamera;
using tst::SynthStage;

// Checks the scissors, extra rooms and captured matrices that the portal replay derives from a raw
// and a blended camera, and how visibility lists and odd stage data end. A snapshot records the
// drawn boxes and the camera under the address of a display list; a pass begun with the same
// address finds it again, and the projection pair noted in that pass drives the walk. Hence the
// order: stage, drawn boxes, camera, snapshot, pass begin, noted pair, scissor query. Two list
// buffers let a test hold more than one tick. The visibility tests bypass this and run command
// arrays directly.
alignas(16) unsigned char g_dl[2][64];

class PortalReplay : public ::testing::Test {
  protected:
    // gtest runs this once per test, so tests that loop over variants call it again by hand to
    // start each variant from reset state.
    void SetUp() override {
        interpPortalResetForTest();
        gfx_interp_reset();
    }
    void TearDown() override {
        tst::useSynthCamera(nullptr);
        SynthStage::uninstall();
    }
    // Snapshot of the raw camera, then a pass noting (raw, blended of prev and raw at alpha).
    void tick(SynthStage& st, const SynthCamera& raw, const SynthCamera& prev, float alpha,
              std::vector<std::pair<s32, bbox2d>> drawn) {
        // The stage, the boxes and the camera have to be in place before the snapshot, which
        // records them; what is installed later belongs to the next tick. The pass must then begin
        // with the list the snapshot was taken for.
        st.install();
        SynthStage::drawn(std::move(drawn));
        tst::useSynthCamera(&raw);
        interpPortalSnapshot(g_dl[0]);
        interpPortalPassBegin(g_dl[0]);
        noteBlend(raw, prev, alpha);
    }
    // The pass notes the raw camera's projection and its blend with prev's at alpha.
    static void noteBlend(const SynthCamera& raw, const SynthCamera& prev, float alpha) {
        float bl[4][4];
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                // Alpha 0 gives prev and alpha 1 gives raw. Without a turn the eye position enters
                // the matrix linearly, so eyes 0 and −8 at alpha 0.5 give the matrix of eye −4.
                // With raw equal to prev the difference is exactly zero and the blend matches raw
                // bit for bit.
                bl[i][j] = prev.proj[i][j] + (raw.proj[i][j] - prev.proj[i][j]) * alpha;
            }
        }
        interpPortalNoteProj(raw.proj, bl);
    }
    // Asks for the scissor of one room, given the game's box as left, top, right, bottom. The
    // result is 0 to keep the game's box, 1 when out holds a replacement, and 2 when the game drew
    // the room but the replay does not reach it. Tests read out after a 1 and not otherwise.
    int scissor(int room, const float b[4], float out[4]) {
        return interpPortalScissor(SynthStage::roomVphys(room), b[0], b[1], b[2], b[3], 1, &out[0], &out[1],
                                   &out[2], &out[3]);
    }
    IpCounts counts() {
        IpCounts c;
        interpPortalCounts(&c);
        return c;
    }
};

const bbox2d kScreen = {0, 0, 320, 240};
const bbox2d kPortalA = {80, 80, 240, 160}; // portal 0 seen from eye x = 0 at depth 20

// With nothing to blend, the queries leave both the replay counter and the replayed flag at zero:
// the walk is not run at all, rather than run and found to agree.
TEST_F(PortalReplay, RawEqualToBlendedKeepsEveryScissor) {
    SynthStage st = SynthStage::threeRooms(32, 40);
    const SynthCamera cam = SynthCamera::at(0, 0, 0);
    tick(st, cam, cam, 0.5f, {{1, kScreen}, {2, kPortalA}});
    float out[4];
    const float b1[4] = {0, 0, 320, 240}, b2[4] = {80, 80, 240, 160};
    EXPECT_EQ(scissor(1, b1, out), 0);
    EXPECT_EQ(scissor(2, b2, out), 0);
    EXPECT_EQ(counts().replays, 0u);
    EXPECT_EQ(interpPortalReplayedThisPass(), 0);
}

TEST_F(PortalReplay, BlendedCameraWidensTheRoomScissor) {
    SynthStage st = SynthStage::threeRooms(32, 40);
    const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0);
    tick(st, raw, prev, 0.5f, {{1, kScreen}, {2, kPortalA}});
    // Blended eye x = −4: portal 0 spans 112..272; union with the game's 80..240, kept within
    // 8 pixels of the game's box.
    float out[4];
    const float b2[4] = {80, 80, 240, 160};
    ASSERT_EQ(scissor(2, b2, out), 1);
    EXPECT_FLOAT_EQ(out[0], 80);
    EXPECT_FLOAT_EQ(out[1], 80);
    // At depth 20 one unit is 8 pixels, so the portal's edges at x −10 and 10 move from 80..240 to
    // 112..272. The left side keeps the game's 80, and the right side is cut from 272 to 240 + 8 =
    // 248. The eye moved along x alone, so top and bottom stay.
    EXPECT_FLOAT_EQ(out[2], 248);
    EXPECT_FLOAT_EQ(out[3], 160);
    EXPECT_EQ(interpPortalReplayedThisPass(), 1);
    EXPECT_EQ(counts().replace, 1u);
}

TEST_F(PortalReplay, RoomSeenOnlyByTheBlendedCameraIsAnExtraRoom) {
    // Portal 1 (x 32..40 at depth 60) lies outside portal 0's box from eye 0 (245..267 against
    // 80..240) but inside it from eye −4 (256..277 against 112..272).
    SynthStage st = SynthStage::threeRooms(32, 40);
    const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0);
    tick(st, raw, prev, 0.5f, {{1, kScreen}, {2, kPortalA}});
    float out[4];
    const float b1[4] = {0, 0, 320, 240};
    ASSERT_EQ(scissor(1, b1, out), 1);
    float box[4];
    ASSERT_TRUE(interpPortalReachedForTest(3, box));
    // Room 3's box is portal 1 cut by the box of portal 0 in front of it: 256..277 and 112..272
    // leave 256..272.
    EXPECT_NEAR(box[0], 256.0f, 0.01f);
    EXPECT_NEAR(box[2], 272.0f, 0.01f);
    EXPECT_EQ(interpPortalExtraCount(), 1);
    u32 vphys[4];
    int prevdrew[4];
    // Room 2 is reached as well but was drawn by the game, so room 3 is the one extra room. Taking
    // the list empties it, while the extra counter keeps its count.
    ASSERT_EQ(interpPortalTakeExtraRooms(vphys, prevdrew, 4), 1);
    EXPECT_EQ(vphys[0], SynthStage::roomVphys(3));
    EXPECT_EQ(prevdrew[0], -1); // no snapshot of the previous tick
    EXPECT_EQ(interpPortalExtraCount(), 0);
    EXPECT_EQ(counts().extra, 1u);
}

TEST_F(PortalReplay, DrawnRoomTheBlendedCameraDoesNotReachGivesTwo) {
    // Portal 1 at x −29..−24: from eye 0 at 82.7..96 inside portal 0's 80..240, the game drew
    // room 3; from eye −4 at 93.3..106.7, outside portal 0's 112..272.
    SynthStage st = SynthStage::threeRooms(-29, -24);
    const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0);
    const bbox2d room3 = {82.6667f, 106.6667f, 96, 133.3333f};
    tick(st, raw, prev, 0.5f, {{1, kScreen}, {2, kPortalA}, {3, room3}});
    float out[4];
    // Same numbers as the box recorded as drawn, so the comparison with the game's box cannot be
    // what decides the result here.
    const float b3[4] = {82.6667f, 106.6667f, 96, 133.3333f};
    EXPECT_EQ(scissor(3, b3, out), 2);
    EXPECT_EQ(counts().unreached, 1u);
}

TEST_F(PortalReplay, GameScissorUnlikeTheDrawnBoxIsKept) {
    SynthStage st = SynthStage::threeRooms(32, 40);
    const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0);
    tick(st, raw, prev, 0.5f, {{1, kScreen}, {2, kPortalA}});
    float out[4];
    // Neither box matches the 80..240 × 80..160 recorded for room 2, yet they are counted apart:
    // one as a failed comparison, the whole screen as a full view. A whole-screen scissor is still
    // replaced when the recorded box is the whole screen too, as for room 1 elsewhere.
    const float other[4] = {100, 100, 200, 150}, whole[4] = {0, 0, 320, 240};
    EXPECT_EQ(scissor(2, other, out), 0);
    EXPECT_EQ(scissor(2, whole, out), 0);
    const float nearly[4] = {80.9f, 79.1f, 240.5f, 160.9f}; // within 1.01 on every side
    EXPECT_EQ(scissor(2, nearly, out), 1);
    EXPECT_EQ(counts().gatefail, 1u);
    EXPECT_EQ(counts().fullview, 1u);
}

TEST_F(PortalReplay, WithoutSnapshotOrCameraTheScissorIsKept) {
    float out[4];
    const float b[4] = {0, 0, 320, 240};
    // No snapshot has been taken for this list since the reset, so the pass has nothing to replay.
    interpPortalPassBegin(g_dl[1]);
    EXPECT_EQ(scissor(1, b, out), 0);
    EXPECT_EQ(counts().nosnap, 1u);

    // A noted pair whose raw matrix is not the snapshot's camera gives no camera.
    SynthStage st = SynthStage::threeRooms(32, 40);
    const SynthCamera raw = SynthCamera::at(0, 0, 0), other = SynthCamera::turned(30, 0, 0, 0);
    tick(st, raw, raw, 0.5f, {{1, kScreen}});
    // The first half of a pair is what identifies the camera. Here it is the turned one, which the
    // snapshot did not see, so the pair is refused although its second half equals the snapshot's
    // camera.
    interpPortalNoteProj(other.proj, raw.proj);
    EXPECT_EQ(scissor(1, b, out), 0);
    EXPECT_EQ(counts().nocam, 1u);
}

TEST_F(PortalReplay, OnlyTheFirst200PortalsTakePart) {
    // 200 closed portals between rooms 5 and 6, then the one that joins room 1 to room 2.
    for (int openAt : {199, 200}) {
        SetUp();
        SynthStage st = SynthStage::threeRooms(32, 40);
        // Gives rooms 5 and 6 entries of their own, so the filler portals join existing rooms and
        // are passed over because their first control byte is 1, which closes them.
        st.rooms.resize(7, st.rooms[2]);
        std::vector<tst::SynthPortal> ps(openAt, tst::SynthPortal{5, 6, 1, 0, st.portals[1].pts});
        ps.push_back(st.portals[0]);
        st.portals = ps;
        const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0);
        tick(st, raw, prev, 0.5f, {{1, kScreen}});
        float out[4], box[4];
        const float b1[4] = {0, 0, 320, 240};
        // Room 1 is where the walk starts, so it gets a scissor in both cases; the difference
        // shows in room 2.
        EXPECT_EQ(scissor(1, b1, out), 1);
        EXPECT_EQ(interpPortalReachedForTest(2, box), openAt == 199) << "portal at index " << openAt;
    }
}

TEST_F(PortalReplay, LevelIndex21ReachesOnlyRoom9) {
    SynthStage st = SynthStage::threeRooms(32, 40);
    st.levelentry = 21;
    const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0);
    tick(st, raw, prev, 0.5f, {{1, kScreen}});
    float out[4], box[4];
    const float b1[4] = {0, 0, 320, 240};
    // Portal 0 is open and room 1 was drawn, yet at this level index the replay reaches neither
    // room 1 nor room 2. Room 1 therefore gives 2, the answer for a drawn room that is not
    // reached.
    EXPECT_EQ(scissor(1, b1, out), 2);
    EXPECT_TRUE(interpPortalReachedForTest(9, box));
    EXPECT_FALSE(interpPortalReachedForTest(2, box));
}

TEST_F(PortalReplay, ClosedPortalAndDepthLimitStopTheWalk) {
    for (int variant = 0; variant < 2; variant++) {
        SetUp();
        SynthStage st = SynthStage::threeRooms(32, 40);
        if (variant == 0) {
            st.portals[0].cb1 = 1; // closed
        } else {
            // With a limit of 0 the walk ends in its starting room, although portal 0 is open.
            st.depthLimit = 0;
        }
        const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0);
        tick(st, raw, prev, 0.5f, {{1, kScreen}});
        float out[4], box[4];
        const float b1[4] = {0, 0, 320, 240};
        EXPECT_EQ(scissor(1, b1, out), 1);
        EXPECT_FALSE(interpPortalReachedForTest(2, box)) << variant;
    }
}

TEST_F(PortalReplay, RoomNumbersOutsideTheTablesAreNeverReached) {
    SynthStage st = SynthStage::threeRooms(32, 40);
    st.portals[0].room2 = 255; // beyond every room table
    st.curroom = 1;
    const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0);
    // Room 255 comes in by two ways, as the far side of a portal and as a drawn room in the
    // snapshot; both have to be turned away. Room 3 is no extra room either, since the way to it
    // led through portal 0.
    tick(st, raw, prev, 0.5f, {{1, kScreen}, {255, kPortalA}});
    float out[4];
    const float b1[4] = {0, 0, 320, 240};
    EXPECT_EQ(scissor(1, b1, out), 1);
    EXPECT_EQ(interpPortalExtraCount(), 0);
}

TEST_F(PortalReplay, TwoPlayersCaptureNoCameraMatrices) {
    alignas(16) static u8 pool[3 * 256];
    u8* saved[3] = {g_VtxBuffers[0], g_VtxBuffers[1], g_VtxBuffers[2]};
    g_VtxBuffers[0] = pool;
    g_VtxBuffers[1] = pool + 256;
    g_VtxBuffers[2] = pool + 512;
    // The two matrices get separate ranges, 1..16 and 100..115, so the checks below can tell a
    // swapped or shifted copy from a right one.
    for (int i = 0; i < 16; i++) {
        reinterpret_cast<s32*>(pool)[i] = i + 1;
        reinterpret_cast<s32*>(pool + 64)[i] = 100 + i;
    }
    // Static because the camera source is a lambda without captures, which can use static
    // variables but not the locals of the test.
    static IpCameraIn cam{};
    for (int players : {1, 2}) {
        // Without this reset the round with two players could be answered from the matrices
        // captured in the round with one.
        SetUp();
        cam = IpCameraIn{};
        cam.propProj = reinterpret_cast<const s32*>(pool);
        cam.roomProj = reinterpret_cast<const s32*>(pool + 64);
        cam.playerCount = players;
        interpPortalSetCameraSource([](IpCameraIn* out) {
            *out = cam;
            return true;
        });
        interpPortalSnapshot(g_dl[0]);
        interpPortalPassBegin(g_dl[0]);
        s32 p[16], r[16];
        const bool got = interpPortalCamMatrices(p, r);
        EXPECT_EQ(got, players == 1) << players;
        // p and r are not initialised, so they may be read only after a successful capture.
        if (got) {
            EXPECT_EQ(p[0], 1);
            EXPECT_EQ(p[15], 16);
            EXPECT_EQ(r[0], 100);
        }
    }
    interpPortalSetCameraSource(nullptr);
    std::memcpy(g_VtxBuffers, saved, sizeof(saved));
}

TEST_F(PortalReplay, InstancesOutsideThePoolOrPastTheLimitAreNotAdded) {
    alignas(16) static u8 pool[3 * 0x10000];
    u8* saved[3] = {g_VtxBuffers[0], g_VtxBuffers[1], g_VtxBuffers[2]};
    g_VtxBuffers[0] = pool;
    g_VtxBuffers[1] = pool + 0x10000;
    g_VtxBuffers[2] = pool + 0x20000;
    static IpCameraIn cam{};
    // The static outlives the test body, so a repeated run in the same process would otherwise
    // start with the old values.
    cam = IpCameraIn{};
    cam.propProj = reinterpret_cast<const s32*>(pool);
    cam.roomProj = reinterpret_cast<const s32*>(pool + 64);
    cam.playerCount = 1;
    cam.origin[0] = 7;
    interpPortalSetCameraSource([](IpCameraIn* out) {
        *out = cam;
        return true;
    });
    interpPortalSetPropWalker([] {
        const float pos[3] = {1, 2, 3};
        const u64 base = reinterpret_cast<uintptr_t>(pool);
        interpPortalAddInstance(base + 128, 0x1000, 0x2000, 2, pos, 1, 1, 1);
        interpPortalAddInstance(base + 128, 0x1000, 0x2000, 2, pos, 1, 1, 1);          // same model
        // Two matrices of 64 bytes starting 64 bytes before the end of the first buffer would
        // finish 64 bytes inside the second. The memory exists, since the three buffers lie side
        // by side, but an instance has to fit in one buffer.
        interpPortalAddInstance(base + 0x10000 - 64, 0x1001, 0x2000, 2, pos, 2, 1, 1); // runs past
        interpPortalAddInstance(base + 256, 0x1002, 0, 2, pos, 3, 1, 1);               // no header
        // The models differ, so these are not dropped as duplicates; the table fills up at
        // kIpMaxObj and the remaining calls add nothing.
        for (int i = 0; i < 400; i++) {
            interpPortalAddInstance(base + 1024, 0x5000 + i, 0x2000, 1, pos, 4, 3, 0);
        }
    });
    interpPortalSnapshot(g_dl[0]);
    interpPortalPassBegin(g_dl[0]);
    static IpObjInst out[kIpMaxObj];
    float origin[3];
    u32 serial = 0;
    EXPECT_EQ(interpPortalObjInstances(out, origin, &serial), kIpMaxObj);
    EXPECT_EQ(out[0].model, 0x1000u);
    EXPECT_EQ(out[0].nmtx, 2);
    // The second entry is already the first model of the loop, which shows that the repeated, the
    // overrunning and the headerless instance took up no slot.
    EXPECT_EQ(out[1].model, 0x5000u);
    EXPECT_FLOAT_EQ(origin[0], 7);
    EXPECT_EQ(serial, 1u);
    interpPortalSetPropWalker(nullptr);
    interpPortalSetCameraSource(nullptr);
    std::memcpy(g_VtxBuffers, saved, sizeof(saved));
}

TEST_F(PortalReplay, SendsOtherThanTheGamesGraphicsTaskTakeNoSnapshot) {
    SynthStage st = SynthStage::threeRooms(32, 40);
    st.install();
    const SynthCamera cam = SynthCamera::at(0, 0, 0);
    tst::useSynthCamera(&cam);
    // A queue of the test's own, not the scheduler's command queue, so a list address sent to it
    // must not lead to a snapshot. The second call checks that a null queue and message are
    // tolerated.
    OSMesgQueue q{};
    interpPortalOnSend(&q, g_dl[0]);
    interpPortalOnSend(nullptr, nullptr);
    interpPortalPassBegin(g_dl[0]);
    IpPassProbe probe;
    EXPECT_FALSE(interpPortalPassProbeForTest(&probe));
}

TEST_F(PortalReplay, SkyColourComesFromTheCurrentEnvironment) {
    // Filled with a value that differs from the three colours set below, so stale contents cannot
    // pass for a result.
    u8 rgb[3] = {1, 1, 1};
    g_fogCurrentEnvironment = nullptr;
    EXPECT_EQ(portSkyRGB(rgb), 0);
    static EnvironmentRecord env{};
    env.Sky.Red = 10, env.Sky.Green = 20, env.Sky.Blue = 30;
    g_fogCurrentEnvironment = &env;
    ASSERT_EQ(portSkyRGB(rgb), 1);
    EXPECT_EQ(rgb[0], 10);
    EXPECT_EQ(rgb[1], 20);
    EXPECT_EQ(rgb[2], 30);
    // The environment is a process-wide pointer and is cleared so that later tests do not see this
    // record.
    g_fogCurrentEnvironment = nullptr;
}

// ---- visibility commands ----

bg_vis_command V(u8 type, s32 arg = 0, u8 len = 1) {
    // The length counts commands, this one included. A command with a second operand has length 2
    // and takes it from the arg of the following entry: V(20, 2, 2), V(0, 4) is the range 2 to 4,
    // and that V(0, 4) does not end the list.
    return {type, len, {0, 0}, arg};
}

// One program with the stack it must leave. In the table, mended is set for a length of 0 but not
// for a length past the end or an unknown type, which end the list as well.
struct VisCase {
    const char* name;
    std::vector<bg_vis_command> prog;
    std::vector<s32> stack; // from the bottom
    bool mended;
};

TEST(VisibilityCommands, Table) {
    // Two cases worth tracing: OR of 6 and 3 is 7, and XOR with 5 leaves 2. Where 81 sits inside
    // 90 inside 80, the pushed 1 is popped by 90 as its condition, 81 then skips the push of 2 up
    // to 82, and the stack ends as 3 alone.
    const VisCase cases[] = {
        {"push 5, push 0, AND gives 0", {V(1, 5), V(1, 0), V(3), V(0)}, {0}, false},
        {"OR and XOR", {V(1, 6), V(1, 3), V(4), V(1, 5), V(6), V(0)}, {2}, false},
        {"NOT replaces the top", {V(1, 7), V(5), V(1, 0), V(5), V(0)}, {0, 1}, false},
        {"pop", {V(1, 1), V(1, 2), V(2), V(0)}, {1}, false},
        {"90 with a popped 0 skips its block", {V(1, 0), V(90), V(1, 7), V(92), V(1, 9), V(0)}, {9}, false},
        {"90 with a popped 1 runs its block", {V(1, 1), V(90), V(1, 7), V(92), V(1, 9), V(0)}, {7, 9}, false},
        {"91 is the else of 90", {V(1, 0), V(90), V(1, 7), V(91), V(1, 8), V(92), V(0)}, {8}, false},
        {"81 inside 80 stops the rest of that block only",
         {V(80), V(1, 1), V(81), V(1, 2), V(82), V(1, 3), V(0)},
         {1, 3},
         false},
        {"81 inside 90 inside 80 stops the enclosing block",
         {V(80), V(1, 1), V(90), V(81), V(92), V(1, 2), V(82), V(1, 3), V(0)},
         {3},
         false},
        {"20 pushes whether the room lies in [arg, second]",
         {V(20, 2, 2), V(0, 4), V(20, 4, 2), V(0, 9), V(0)},
         {1, 0},
         false},
        {"length 0 ends the list", {V(1, 1), V(1, 2, 0), V(1, 3)}, {1}, true},
        {"a length past the list ends it", {V(1, 1, 5)}, {1}, false},
        {"an unknown type ends the list", {V(1, 1), V(77), V(1, 2)}, {1}, false},
    };
    for (const VisCase& c : cases) {
        IpVisProbe p;
        // The room is 3, which lies in the range 2 to 4 but not in 4 to 9; this gives the 1 and 0
        // of the range case.
        interpPortalRunVisForTest(c.prog.data(), static_cast<int>(c.prog.size()), 3, &p);
        // A wrong count stops the test here, before the loop compares entries that were not
        // pushed.
        ASSERT_EQ(p.stackcount, static_cast<s32>(c.stack.size())) << c.name;
        for (size_t i = 0; i < c.stack.size(); i++) {
            EXPECT_EQ(p.stack[i], c.stack[i]) << c.name << " entry " << i;
        }
        EXPECT_EQ(p.mended, c.mended) << c.name;
    }
}

TEST(VisibilityCommands, StackIsARingOf20) {
    std::vector<bg_vis_command> prog;
    // The 20th push fills slot 19 and wraps the count to 0; the 21st overwrites the 1 in slot 0
    // and brings the count to 1. So 21 lies at the bottom and 20 is still in the last slot.
    for (int i = 1; i <= 21; i++) {
        prog.push_back(V(1, i));
    }
    prog.push_back(V(0));
    IpVisProbe p;
    interpPortalRunVisForTest(prog.data(), static_cast<int>(prog.size()), 1, &p);
    EXPECT_EQ(p.stackcount, 1);
    EXPECT_EQ(p.stack[0], 21);
    EXPECT_EQ(p.stack[19], 20);
}

TEST(VisibilityCommands, DeepNestingAndRunawayListsEnd) {
    // 200 blocks are opened and none is closed. The run has to stop at its own nesting limit and
    // report the list as mended.
    std::vector<bg_vis_command> deep(200, V(80));
    IpVisProbe p;
    interpPortalRunVisForTest(deep.data(), static_cast<int>(deep.size()), 1, &p);
    EXPECT_TRUE(p.mended);
    // A block that jumps back is impossible (lengths only go forward), so the longest run is
    // the copied list itself; a list longer than the copy is cut there.
    std::vector<bg_vis_command> longList(5000, V(38));
    interpPortalRunVisForTest(longList.data(), static_cast<int>(longList.size()), 1, &p);
    EXPECT_EQ(p.stackcount, 0);
}

} // namespace

namespace {

// With 150 rows the last index is 149, so 139 is in range. The room takes room 2's place behind
// portal 0 and is reached through the same opening.
TEST_F(PortalReplay, Room139IsInRangeInTheJpProgram) {
    EXPECT_EQ(bgRoomTableRows(), 150);
    SynthStage st = SynthStage::threeRooms(32, 40);
    st.rooms.resize(140, st.rooms[2]);
    st.portals[0].room2 = 139;
    const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0);
    tick(st, raw, prev, 0.5f, {{1, kScreen}});
    float out[4], box[4];
    const float b1[4] = {0, 0, 320, 240};
    EXPECT_EQ(scissor(1, b1, out), 1);
    EXPECT_TRUE(interpPortalReachedForTest(139, box));
}

} // namespace

namespace {

TEST_F(PortalReplay, ReplayBoxUnderHalfTheGamesIsNotedAsShrink) {
    SynthStage st = SynthStage::threeRooms(32, 40);
    const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0);
    // The game drew room 2 over the whole screen; the replay reaches it through 112..272 × 80..160.
    tick(st, raw, prev, 0.5f, {{1, kScreen}, {2, kScreen}});
    float out[4];
    const float whole[4] = {0, 0, 320, 240};
    // The replay box is 160 × 80 = 12800 pixels against the game's 320 × 240 = 76800, well under
    // half. This is counted but does not shrink the scissor: the union with the game's box is
    // still the whole screen.
    ASSERT_EQ(scissor(2, whole, out), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 320);
    EXPECT_EQ(counts().shrink, 1u);
}

TEST_F(PortalReplay, PreviousTicksDrawnBoxWidensTheLimit) {
    // Tick 1 drew room 2 at 100..260; tick 2 at 80..240 with the replay at 112..272: the union
    // 80..272 is kept within 8 pixels of 80..260 (248 without the previous tick's box).
    SynthStage st = SynthStage::threeRooms(32, 40);
    const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0);
    st.install();
    SynthStage::drawn({{1, kScreen}, {2, bbox2d{100, 80, 260, 160}}});
    tst::useSynthCamera(&prev);
    // The earlier tick goes to the other list, and there is no reset before the next one, so this
    // snapshot is still there as the previous tick.
    interpPortalSnapshot(g_dl[1]);
    tick(st, raw, prev, 0.5f, {{1, kScreen}, {2, kPortalA}});
    float out[4];
    const float b2[4] = {80, 80, 240, 160};
    ASSERT_EQ(scissor(2, b2, out), 1);
    EXPECT_EQ(out[0], 80);
    EXPECT_EQ(out[2], 268);
    // Room 3 is an extra room; the previous tick's snapshot did not draw it.
    u32 vphys[4];
    int prevdrew[4];
    EXPECT_EQ(interpPortalTakeExtraRooms(vphys, prevdrew, 4), 1);
    // 0 means that a previous snapshot exists and did not draw the room, unlike the −1 given when
    // there is none.
    EXPECT_EQ(prevdrew[0], 0);
}

// The game alternates two lists and may send the next tick before the worker draws this one:
// list A (tick 1), list B (tick 2), list A again (tick 3). Drawing tick 2 still finds tick 1's
// box, so the limit is the one above (268, not 248).
TEST_F(PortalReplay, PreviousTickStaysWhenTheGameAlreadySentTheNext) {
    SynthStage st = SynthStage::threeRooms(32, 40);
    const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::at(-8, 0, 0),
                      next = SynthCamera::at(8, 0, 0);
    st.install();
    SynthStage::drawn({{1, kScreen}, {2, bbox2d{100, 80, 260, 160}}});
    tst::useSynthCamera(&prev);
    interpPortalSnapshot(g_dl[0]);
    SynthStage::drawn({{1, kScreen}, {2, kPortalA}});
    tst::useSynthCamera(&raw);
    interpPortalSnapshot(g_dl[1]);
    // Tick 3's box ends at 220. If it were mistaken for the previous tick, the limit on the right
    // would come from tick 2's own 240 and give 248, so the 268 below tells the two apart.
    SynthStage::drawn({{1, kScreen}, {2, bbox2d{60, 80, 220, 160}}});
    tst::useSynthCamera(&next);
    // Reuses the list address of tick 1 before tick 2 is drawn. Tick 1's boxes must outlive this,
    // because the pass below still needs them.
    interpPortalSnapshot(g_dl[0]);

    interpPortalPassBegin(g_dl[1]);
    noteBlend(raw, prev, 0.5f);
    float out[4];
    const float b2[4] = {80, 80, 240, 160};
    ASSERT_EQ(scissor(2, b2, out), 1);
    EXPECT_EQ(out[0], 80);
    EXPECT_EQ(out[2], 268);
}

} // namespace

namespace {

// Stage data is outside input: random rooms, control bytes and visibility records never make
// the replay read or write outside its tables (AddressSanitizer watches), and always end. The
// sanitizer builds, several times slower a round, take the first third of the rounds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kRandomRounds = 500;
#else
constexpr int kRandomRounds = 1500;
#endif

TEST_F(PortalReplay, RandomStageDataStaysInsideTheTables) {
    // A fixed seed gives the same sequence in each run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    const SynthCamera raw = SynthCamera::at(0, 0, 0), prev = SynthCamera::turned(3, -8, 0, 0);
    for (int round = 0; round < kRandomRounds; round++) {
        SetUp();
        SynthStage st = SynthStage::threeRooms(static_cast<float>(rng() % 64) - 32, 40);
        // From −20 to 279, so the starting room may be negative or beyond the tables. The level
        // index below covers 0 to 31, which includes the special 21, and the depth limit runs from
        // −5 to 34.
        st.curroom = static_cast<s32>(rng() % 300) - 20;
        st.levelentry = static_cast<s32>(rng() % 32);
        st.depthLimit = static_cast<s32>(rng() % 40) - 5;
        st.rooms.resize(8, st.rooms[2]);
        st.portals.resize(8, st.portals[1]);
        for (tst::SynthPortal& p : st.portals) {
            p.room1 = static_cast<u8>(rng());
            // 0 to 9 against a stage of 8 rooms: many portals lead to rooms that exist, which
            // keeps the walk going, while 8 and 9 lie outside the stage. The other side takes the
            // full byte range.
            p.room2 = static_cast<u8>(rng() % 10);
            p.cb1 = static_cast<u8>(rng());
            p.cb2 = static_cast<u8>(rng());
            // 0 to 5 points, so a portal may be empty, a single point or a line.
            p.pts.resize(rng() % 6);
            for (coord3d& c : p.pts) {
                // The generator returns unsigned numbers; without the inner cast a result such as
                // 30 − 100 would wrap to a huge value instead of giving −70.
                c.x = static_cast<float>(static_cast<int>(rng() % 200) - 100);
                c.y = static_cast<float>(static_cast<int>(rng() % 20) - 10);
                c.z = static_cast<float>(-static_cast<int>(rng() % 100));
            }
        }
        st.vis.resize(rng() % 64);
        for (bg_vis_command& v : st.vis) {
            static const u8 kTypes[] = {1,  2,  3,  4,  5,  6,  20, 30, 31, 32, 33, 34,
                                        35, 36, 37, 38, 80, 81, 82, 90, 91, 92, 0};
            // Drawn from a list of types, since a random byte would often be an unknown type and
            // end the list at once.
            v.type = kTypes[rng() % sizeof(kTypes)];
            // 0 ends the list, while 2 and 3 step over commands and can point past the end.
            v.length = static_cast<u8>(rng() % 4);
            v.arg = static_cast<s32>(rng() % 400) - 100;
        }
        // The third drawn room may repeat room 1 or 2, or lie outside the tables.
        tick(st, raw, prev, 0.5f, {{1, kScreen}, {2, kPortalA}, {static_cast<s32>(rng() % 300), kPortalA}});
        float out[4];
        const float b[4] = {0, 0, 320, 240};
        for (int room = 0; room < 4; room++) {
            const int r = scissor(room, b, out);
            // Random data has no expected box, so the check is that the answer is one of the three
            // results; memory errors are left to the sanitizer.
            EXPECT_TRUE(r >= 0 && r <= 2);
        }
        u32 vphys[kIpMaxExtra];
        int prevdrew[kIpMaxExtra];
        EXPECT_LE(interpPortalTakeExtraRooms(vphys, prevdrew, kIpMaxExtra), kIpMaxExtra);
    }
}

} // namespace

namespace {

TEST_F(PortalReplay, GamesGraphicsTaskSendTakesTheSnapshot) {
    SynthStage st = SynthStage::threeRooms(32, 40);
    st.install();
    const SynthCamera cam = SynthCamera::at(0, 0, 0);
    tst::useSynthCamera(&cam);
    // Static because the scheduler's queue still points to this buffer after the test returns.
    static OSMesg buf[8];
    OSMesgQueue& q = os_scheduler.cmdQ;
    osCreateMesgQueue(&q, buf, 8);
    GfxInfo* savedInfo = g_gfxTaskSettingsList;
    static GfxInfo info{};
    info.task.list.t.type = M_GFXTASK;
    info.task.list.t.data_ptr = reinterpret_cast<u64*>(g_dl[1]);
    // The snapshot depends on three things together: the scheduler's command queue, the info that
    // is current here, and the graphics task type. The sends below break the second and the third
    // in turn.
    g_gfxTaskSettingsList = &info;
    ASSERT_EQ(osSendMesg(&q, &info, OS_MESG_NOBLOCK), 0);
    interpPortalPassBegin(g_dl[1]);
    IpPassProbe p;
    EXPECT_TRUE(interpPortalPassProbeForTest(&p));
    // Another task on the same queue (an audio task, or a graphics task that is not the
    // game's current one) takes none.
    static GfxInfo other{};
    other.task.list.t.type = M_GFXTASK;
    other.task.list.t.data_ptr = reinterpret_cast<u64*>(g_dl[0]);
    ASSERT_EQ(osSendMesg(&q, &other, OS_MESG_NOBLOCK), 0);
    info.task.list.t.type = 2;
    // The list is changed along with the type, so a snapshot wrongly taken by either of the last
    // two sends would turn up under g_dl[0], where the final check looks.
    info.task.list.t.data_ptr = reinterpret_cast<u64*>(g_dl[0]);
    ASSERT_EQ(osSendMesg(&q, &info, OS_MESG_NOBLOCK), 0);
    interpPortalPassBegin(g_dl[0]);
    EXPECT_FALSE(interpPortalPassProbeForTest(&p));
    g_gfxTaskSettingsList = savedInfo;
}

} // namespace
