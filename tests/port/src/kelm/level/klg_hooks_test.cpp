// The room hooks: sizes and data per room state, fog on served rooms only, culling, vertex
// scales and centres, shots through cut-out pictures, the camera probe and the room filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "klg_fixture.h"

namespace {

using namespace klg;
using klgtest::kRooms;
using klgtest::makeKeep;

// Each test runs against the small level that makeKeep sets up and geometry builds in SetUp. The
// tests then read and change the module's own state, such as s_rooms, s_built and s_cullOutside,
// so whatever they alter has to be dropped again before the next test.
class KlgHooks : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("QF_KLROOMLOG");
        portKelmRoomsResetForTest();
        makeKeep();
        // ok starts at 0 and geometry runs inside the capture, which keeps its log out of the test
        // output. A failed ASSERT in SetUp makes gtest skip the test body, so no test goes on with
        // s_rooms unbuilt.
        s32 ok = 0;
        tst::stderrOf([&] { ok = geometry(nullptr, 0); });
        ASSERT_EQ(ok, 1);
    }
    void TearDown() override {
        resetForTest();
        portKelmRoomsResetForTest();
        g_MaxNumRooms = 0;
    }
};

TEST_F(KlgHooks, NeedAndDataPerRoomState) {
    const KlgRoom& r1 = s_rooms[1];
    const KlgRoom& r3 = s_rooms[3];
    struct Case {
        const char* what;
        s32 room, kind;
        const void* data;
        s32 len;
    } cases[] = {
        {"served: vertices", 1, 0, r1.vtx, s32(16 * r1.nvtx)},
        {"served: primary list", 1, 1, r1.pri, s32(16 * r1.npri)},
        {"served: no secondary list", 1, 2, nullptr, 0},
        {"translucent only: the end-only primary list", 3, 1, s_end, 16},
        {"translucent only: secondary list", 3, 2, r3.sec, s32(16 * r3.nsec)},
        {"hidden: vertices from the file", 4, 0, nullptr, 0},
        {"hidden: the end-only primary list", 4, 1, s_end, 16},
        {"hidden: no secondary list", 4, 2, nullptr, 0},
        {"kept", 5, 1, nullptr, 0},
        {"room 0", 0, 1, nullptr, 0},
        {"past the rooms", kRooms, 1, nullptr, 0},
        {"unknown kind", 1, 3, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -1, so the check below also shows that a declining call writes 0 to the
        // length instead of leaving it alone.
        s32 len = -1;
        EXPECT_EQ(kelmLevelRoomData(c.room, c.kind, &len), c.data);
        EXPECT_EQ(len, c.len);
    }
    EXPECT_EQ(s_end[0].w0, 0xB8000000u);
    EXPECT_EQ(s_end[0].w1, 0u);
    // Vertices and commands take 16 bytes each, and 32 bytes come on top. Room 3 has no primary
    // list of its own, so the single 16-byte end command stands in for it in the sum.
    EXPECT_EQ(kelmLevelRoomNeed(1), s32(16 * r1.nvtx + 16 * r1.npri + 32));
    EXPECT_EQ(kelmLevelRoomNeed(3), s32(16 * r3.nvtx + 16 + 16 * r3.nsec + 32));
    // Hidden room 4 needs 0 bytes, although the table above gets the 16-byte end-only list for it.
    for (s32 r : {0, 4, 5, kRooms}) {
        EXPECT_EQ(kelmLevelRoomNeed(r), 0) << r;
    }
    // Another stage, or a build that failed: every hook declines.
    for (s32 built : {1, -1}) {
        // Each pass breaks one condition only: first the level counts as built but the stage is
        // 10, then the stage is 9 but the build is marked as failed.
        s_built = built;
        g_CurrentStageToLoad = built == 1 ? 10 : 9;
        s32 len = -1;
        EXPECT_EQ(kelmLevelRoomData(1, 0, &len), nullptr);
        EXPECT_EQ(len, 0);
        EXPECT_EQ(kelmLevelRoomNeed(1), 0);
        EXPECT_EQ(portKelmRoomVtxScale(1), 1.0f);
        f32 c[3];
        EXPECT_EQ(portKelmRoomCentreCon(1, c), 0);
        // Picture 1 lets shots through while the level is up, as CullScaleCentreAndShots shows, so
        // the 0 here comes from the stage or build state and not from the picture.
        EXPECT_EQ(kelmLevelTilePassesShots(u64(reinterpret_cast<uintptr_t>(klgtest::g_proxy[1]))), 0);
    }
}

// A list of render modes and other commands, as the loader holds it.
std::vector<Gfx_le> modes() {
    // The order matters to the callers: commands 0 and 6 are to be rewritten, 1 already has the
    // wanted value, and 2 to 5 each differ from a match in one respect. w0 is 64 bits wide here,
    // which is why stray high bits have to be covered.
    return {
        {0xB900031Du, 0x0C192078u},                       // pass-through first cycle: fogged
        {0xB900031Du, 0xC8112078u},                       // already the fog blender: left
        {0xE7000000u, 0x0C192078u},                       // not a render mode
        {0xB900031Cu, 0x0C192078u},                       // another other-mode word
        {0x01B900031Du, 0x0C192078u},                     // bits 32 to 55 not zero
        {0xFFB900031Du | (u64(0xAB) << 56), 0x0C192078u}, // bits 32 to 55 set
        {u64(0xCD) << 56 | 0xB912031Du, 0x0C193078u},     // bits 16-23 and 56-63 ignored: fogged
    };
}

TEST_F(KlgHooks, FogRewritesServedRoomsOnly) {
    const std::vector<Gfx_le> in = modes();
    std::vector<Gfx_le> pri = in, sec = in;
    // The hook takes const pointers but edits the commands in place, so the buffers must be
    // writable. Lengths are in bytes, 16 per command.
    kelmLevelFogRoom(1, reinterpret_cast<const u32*>(pri.data()), s32(16 * pri.size()),
                     reinterpret_cast<const u32*>(sec.data()), s32(16 * sec.size()));
    for (const auto* l : {&pri, &sec}) {
        EXPECT_EQ((*l)[0].w1, 0xC8112078u);
        EXPECT_EQ((*l)[1].w1, 0xC8112078u);
        for (size_t i = 2; i < 6; i++) {
            EXPECT_EQ((*l)[i].w1, in[i].w1) << i;
        }
        // Only the upper half of w1 is replaced: 0x0C193078 becomes 0xC8113078, and the low 0x3078
        // stays.
        EXPECT_EQ((*l)[6].w1, 0xC8113078u);
    }
    // A room that is not served, and lists shorter than one command, are left alone.
    std::vector<Gfx_le> kept = in;
    // Both calls work on the same copy, so one comparison at the end covers the kept room 5 and
    // the hidden room 4. The absent secondary list is passed as null with length 0.
    kelmLevelFogRoom(5, reinterpret_cast<const u32*>(kept.data()), s32(16 * kept.size()), nullptr, 0);
    kelmLevelFogRoom(4, reinterpret_cast<const u32*>(kept.data()), s32(16 * kept.size()), nullptr, 0);
    std::vector<Gfx_le> shortList = in;
    kelmLevelFogRoom(1, reinterpret_cast<const u32*>(shortList.data()), 15, nullptr, 0);
    for (size_t i = 0; i < in.size(); i++) {
        EXPECT_EQ(kept[i].w1, in[i].w1) << i;
        EXPECT_EQ(shortList[i].w1, in[i].w1) << i;
    }
}

TEST_F(KlgHooks, FogLogLineWithTheRoomLog) {
    setenv("QF_KLROOMLOG", "1", 1);
    std::vector<Gfx_le> pri = modes();
    const std::string err = tst::stderrOf([&] {
        kelmLevelFogRoom(1, reinterpret_cast<const u32*>(pri.data()), s32(16 * pri.size()), nullptr, 0);
    });
    // The count is 2 and not 3: commands 0 and 6 are rewritten, while command 1 already holds the
    // fog blender and is not counted.
    EXPECT_NE(err.find("kelmlevel: room 1: 2 render modes fogged (D1005)"), std::string::npos) << err;
}

TEST_F(KlgHooks, CullScaleCentreAndShots) {
    Gfx_le g[4] = {};
    // The returned pointer is the next free command. With s_cullOutside at 0 one command is
    // written; with it at 1 a second follows.
    EXPECT_EQ(kelmLevelRoomCull(g, 1), g + 1);
    EXPECT_EQ(g[0].w0, 0xB6000000u);
    EXPECT_EQ(g[0].w1, 0x3000u);
    s_cullOutside = 1;
    EXPECT_EQ(kelmLevelRoomCull(g, 1), g + 2);
    EXPECT_EQ(g[1].w0, 0xB7000000u);
    EXPECT_EQ(g[1].w1, 0x2000u);
    // A room without an HD list gets the same pointer back, so the caller's display list does not
    // grow.
    EXPECT_EQ(kelmLevelRoomCull(g, 4), g) << "hidden rooms draw no HD list";
    EXPECT_EQ(kelmLevelRoomCull(g, 5), g);
    // The scale is per room: room 1 answers 256, while room 2 and hidden room 4 answer 1, the same
    // value the hook gives when no level is up.
    EXPECT_EQ(portKelmRoomVtxScale(1), 256.0f);
    EXPECT_EQ(portKelmRoomVtxScale(2), 1.0f);
    EXPECT_EQ(portKelmRoomVtxScale(4), 1.0f);
    f32 c[3] = {};
    ASSERT_EQ(portKelmRoomCentreCon(2, c), 1);
    EXPECT_EQ(c[0], 13000.0f);
    EXPECT_EQ(c[2], 50.0f);
    ASSERT_EQ(portKelmRoomCentreCon(4, c), 1) << "a hidden room keeps its file box";
    EXPECT_EQ(c[2], 9050.0f);
    EXPECT_EQ(portKelmRoomCentreCon(5, c), 0) << "an empty file box";
    EXPECT_EQ(portKelmRoomCentreCon(0, c), 0);
    EXPECT_EQ(portKelmRoomCentreCon(kRooms, c), 0);
    // Shots pass the cut-out and the translucent picture, not the opaque ones.
    const auto w1 = [](int p) { return u64(reinterpret_cast<uintptr_t>(klgtest::g_proxy[p])); };
    // A picture is recognised by the address of its proxy, passed as a plain 64-bit word. A zero
    // word matches no picture and stops the shot.
    EXPECT_EQ(kelmLevelTilePassesShots(w1(1)), 1);
    EXPECT_EQ(kelmLevelTilePassesShots(w1(2)), 1);
    EXPECT_EQ(kelmLevelTilePassesShots(w1(0)), 0);
    EXPECT_EQ(kelmLevelTilePassesShots(w1(3)), 0);
    EXPECT_EQ(kelmLevelTilePassesShots(0), 0);
}

// A shell of one room holding `hits` small triangles in the plane z = -10, each straight ahead
// of one probe ray of a camera at (0, 0, eyeZ) looking down -z, `backs` of them facing away.
void shellFor(s32 hits, s32 backs, f32 eyeZ = 0) {
    // Releases the rooms from SetUp or from an earlier call, so a test can call this repeatedly.
    freeRooms();
    s_rooms = static_cast<KlgRoom*>(std::calloc(kRooms + 1, sizeof(KlgRoom)));
    s_nrooms = kRooms;
    // 48 is the number of probe rays, 8 columns by 6 rows, and so the upper limit for hits. calloc
    // zeroes the arrays, which leaves room 0 without triangles and starts room 1 at triangle 0.
    s_shellTri = static_cast<f32(*)[3][3]>(std::calloc(48, sizeof(f32[3][3])));
    s_shellFirst = static_cast<s32*>(std::calloc(2, sizeof(s32)));
    s_shellCount = static_cast<s32*>(std::calloc(2, sizeof(s32)));
    s_shellMin = static_cast<f32(*)[3]>(std::calloc(2, sizeof(f32[3])));
    s_shellMax = static_cast<f32(*)[3]>(std::calloc(2, sizeof(f32[3])));
    s_shellRooms = 2;
    s_shellCount[1] = hits;
    // The box must enclose the triangles. At eyeZ = 10 the outermost corner lies at 17.5 + 0.5 =
    // 18, well within 40.
    const f32 lo[3] = {-40, -40, -11}, hi[3] = {40, 40, -9};
    std::memcpy(s_shellMin[1], lo, sizeof lo);
    std::memcpy(s_shellMax[1], hi, sizeof hi);
    for (s32 i = 0; i < hits; i++) {
        const s32 x = i % 8, y = i / 8;
        const f32 dist = 10 + eyeZ;
        // The centre is the ray's direction times the distance to the plane. For i = 0 at eyeZ =
        // 0, cx = (0.5 / 8 * 2 - 1) * 10 = -8.75 and cy = (0.5 / 6 * 2 - 1) * 10 = -8.33.
        const f32 cx = ((x + 0.5f) / 8 * 2 - 1) * dist, cy = ((y + 0.5f) / 6 * 2 - 1) * dist;
        const f32 a[3] = {cx - 0.5f, cy - 0.5f, -10}, b[3] = {cx + 0.5f, cy - 0.5f, -10},
                  t[3] = {cx, cy + 0.5f, -10};
        // Corners a, b, t run counter-clockwise as the camera sees them; swapping the last two
        // turns the face away without moving it.
        const bool back = i < backs;
        std::memcpy(s_shellTri[i][0], a, 12);
        std::memcpy(s_shellTri[i][1], back ? t : b, 12);
        std::memcpy(s_shellTri[i][2], back ? b : t, 12);
    }
}

const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(KlgHooks, TheCameraProbeCullsBackFacesOnlyFromOutside) {
    struct Case {
        const char* what;
        s32 hits, backs, authored;
        s32 outside;
    } cases[] = {
        {"7 hits, all backs: inside", 7, 7, 1, 0},
        {"8 hits, all backs: outside", 8, 8, 1, 1},
        {"8 hits, 6 backs (3 x 6 >= 2 x 8): outside", 8, 6, 1, 1},
        {"8 hits, 5 backs: inside", 8, 5, 1, 0},
        {"48 hits, 32 backs: outside", 48, 32, 1, 1},
        {"48 hits, 31 backs: inside", 48, 31, 1, 0},
        {"8 backs, the player's own camera", 8, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shellFor(c.hits, c.backs);
        // Starting from 1 makes the inside rows show that the tick clears the flag. Outside takes
        // at least 8 hits and 3 x backs >= 2 x hits: 32 of 48 gives 96 >= 96, 31 gives 93.
        s_cullOutside = 1;
        tst::stderrOf([&] { kelmLevelTickCamera(c.authored, kIdentity, kIdentity, 1.0f); });
        EXPECT_EQ(s_cullOutside, c.outside);
    }
    // Degenerate inputs: no probe, culling off.
    shellFor(8, 8);
    f32 flat[16];
    std::memcpy(flat, kIdentity, sizeof flat);
    // Element 5 is the projection's y scale; at 0 no ray direction can be worked back from a
    // screen position.
    flat[5] = 0;
    for (const f32* proj : {static_cast<const f32*>(flat), static_cast<const f32*>(nullptr)}) {
        s_cullOutside = 1;
        kelmLevelTickCamera(1, kIdentity, proj, 1.0f);
        EXPECT_EQ(s_cullOutside, 0);
    }
    s_cullOutside = 1;
    kelmLevelTickCamera(1, kIdentity, kIdentity, 0.0f);
    EXPECT_EQ(s_cullOutside, 0);
}

TEST_F(KlgHooks, TheProbeDividesTheCameraByTheWorldScale) {
    // The view moves the world by -eye: eye (0, 0, 40) in world units is (0, 0, 10) in level
    // units at 4 world units to one; the triangles are placed for an eye at z = 10.
    shellFor(8, 8, 10);
    f32 view[16];
    std::memcpy(view, kIdentity, sizeof view);
    view[14] = -40;
    // 40 / 4 puts the eye at z = 10, which is 20 from the plane. Ray 0 then meets it at x = -0.875
    // * 20 = -17.5, where shellFor put triangle 0.
    tst::stderrOf([&] { kelmLevelTickCamera(1, view, kIdentity, 4.0f); });
    EXPECT_EQ(s_cullOutside, 1);
    // Seen from z = 160 (the scale multiplied) or z = 40 (not applied) the rays pass them.
    for (f32 scale : {0.25f, 1.0f}) {
        tst::stderrOf([&] { kelmLevelTickCamera(1, view, kIdentity, scale); });
        EXPECT_EQ(s_cullOutside, 0) << scale;
    }
}

TEST_F(KlgHooks, TheProbeLogsItsFirstTickAndChanges) {
    shellFor(8, 8);
    std::string err = tst::stderrOf([] { kelmLevelTickCamera(1, kIdentity, kIdentity, 1.0f); });
    EXPECT_NE(
        err.find("kelmlevel: first authored-camera tick: 8 of 48 rays hit the level, 8 backs -> outside"),
        std::string::npos)
        << err;
    err = tst::stderrOf([] { kelmLevelTickCamera(1, kIdentity, kIdentity, 1.0f); });
    EXPECT_EQ(err.find("kelmlevel:"), std::string::npos) << "no change, no line";
    // Swapping the shell does not restart the log: the next tick is expected to report a change
    // and not a first tick. Seven hits are one too few for outside, so the state flips.
    shellFor(7, 7);
    err = tst::stderrOf([] { kelmLevelTickCamera(1, kIdentity, kIdentity, 1.0f); });
    EXPECT_NE(
        err.find(
            "kelmlevel: authored camera inside the level (7 of 48 rays hit, 7 backs): HD rooms draw both "
            "sides"),
        std::string::npos)
        << err;
}

} // namespace
