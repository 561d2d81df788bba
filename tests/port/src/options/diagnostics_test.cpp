// Gameplay visibility at an extended draw distance: the authored room table and its freshness,
// the prop flag, the view-box clamp and the frame log, in the program's region.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/stage/bg_rooms.h"
#include "options/diagnostics.h"
#include "players.h"
#include "region.h"

namespace {

// These tests check which rooms and props count as visible for gameplay when more is drawn than
// the original view would show. The fixture swaps in its own room array and sets the draw
// multiplier and field-of-view factor through test inputs. A frame is then played by storing an
// authored flag for each room, after which the queries answer either from that table or from the
// drawing state. The clamp factors are worked out only in portD468UpdateClamp, so it has to be
// called again after a change of inputs or view size. Tests of environment switches stand outside
// the fixture and put back the inputs themselves.
class GameplayVisibility : public ::testing::Test {
  protected:
    void SetUp() override {
        rooms_.assign(kBgMaxRoomsJpn, s_room_info{});
        // The global points into this fixture's vector during a test, so TearDown must put the old
        // pointer back before the vector is destroyed.
        saved_ = g_BgRoomInfo;
        g_BgRoomInfo = rooms_.data();
        g_MaxNumRooms = 40;
        // The stored table is tied to this stage entry and to the room count. A change of either
        // makes it stale, which the stage-change test uses.
        levelentry_index = 3;
        tst::usePlayers(1);
        portD466ResetForTest();
        inputs(1.0f);
    }
    void TearDown() override {
        g_BgRoomInfo = saved_;
        portD466SetTestInputs(D466TestInputs{});
    }
    // With both factors at 1 and the wide AI view off the mechanism is inactive. Either a larger
    // multiplier or a larger view factor can turn it on.
    static void inputs(f32 multiplier, f32 fovFactor = 1.0f) {
        D466TestInputs in;
        in.drawMultiplier = multiplier;
        in.fovYFactor = fovFactor;
        in.aiWideView = 0;
        portD466SetTestInputs(in);
    }
    // One frame's authored pass: room 5 seen by the console's terms only.
    static void authoredPass() {
        for (s32 r = 0; r < kBgMaxRoomsJpn; r++) {
            // Room 6 is marked as a neighbour only. The room at the capacity is marked visible
            // when the loop reaches it, so that a test can show the mark is ignored.
            portD466StoreRoom(r, r == 5 || r == portD466RoomCapacity() ? 1 : 0, r == 6 ? 1 : 0);
        }
    }
    std::vector<s_room_info> rooms_;
    s_room_info* saved_ = nullptr;
};

TEST_F(GameplayVisibility, RoomCapacityFollowsTheRegion) {
    EXPECT_EQ(portD466RoomCapacity(), g_region.pal ? 139 : 150);
}

TEST_F(GameplayVisibility, InactiveAtFullDistanceAnswersTheDrawingState) {
    portD468UpdateClamp();
    EXPECT_EQ(portD466Active(), 0);
    // Room 7 is drawn but not authored, and room 5 is authored but not drawn, so the two answers
    // tell which source was used.
    rooms_[7].room_rendered = 1;
    authoredPass();
    EXPECT_EQ(portRoomGameplayVisible(7), 1);
    EXPECT_EQ(portRoomGameplayVisible(5), 0);
    PropRecord prop{};
    prop.flags = PROPFLAG_ONSCREEN;
    portPropSetGameplayOnScreen(&prop, 0);
    EXPECT_EQ(prop.flags & PROPFLAG_DRAWNONLY, 0) << "inactive: the flag is never set";
    prop.flags |= PROPFLAG_DRAWNONLY;
    EXPECT_EQ(portPropGameplayOnScreen(&prop), 1) << "inactive: every drawn prop counts";
    prop.flags = 0;
    EXPECT_EQ(portPropGameplayOnScreen(&prop), 0) << "not drawn";
}

TEST_F(GameplayVisibility, FirstActiveFrameDoesNotUseTheTable) {
    inputs(2.0f);
    ASSERT_EQ(portD466Active(), 1);
    rooms_[7].room_rendered = 1;
    authoredPass();
    EXPECT_EQ(portRoomGameplayVisible(5), 0) << "first frame: drawing state";
    EXPECT_EQ(portRoomGameplayVisible(7), 1);
    authoredPass();
    EXPECT_EQ(portRoomGameplayVisible(5), 1) << "second frame: the authored table";
    EXPECT_EQ(portRoomGameplayVisible(7), 0);
    EXPECT_EQ(portRoomGameplayNeighbor(6), 1);
    PropRecord prop{};
    prop.flags = PROPFLAG_ONSCREEN;
    portPropSetGameplayOnScreen(&prop, 0);
    EXPECT_EQ(portPropGameplayOnScreen(&prop), 0);
    portPropSetGameplayOnScreen(&prop, 1);
    EXPECT_EQ(portPropGameplayOnScreen(&prop), 1);
}

TEST_F(GameplayVisibility, StageChangeDropsTheTableUntilStoredAgain) {
    inputs(2.0f);
    authoredPass();
    EXPECT_EQ(portRoomGameplayVisible(5), 0) << "first active frame";
    authoredPass();
    ASSERT_EQ(portRoomGameplayVisible(5), 1);
    levelentry_index = 4;
    EXPECT_EQ(portRoomGameplayVisible(5), 0) << "another stage entry";
    // One pass is enough here because the mechanism was already active. Only the first frame after
    // activation is answered from the drawing state.
    authoredPass();
    EXPECT_EQ(portRoomGameplayVisible(5), 1);
    g_MaxNumRooms = 41;
    EXPECT_EQ(portRoomGameplayVisible(5), 0) << "another room count";
    EXPECT_EQ(portRoomGameplayVisible(5), 0) << "and it stays dropped";
}

TEST_F(GameplayVisibility, RoomsOfCapacityAndAboveUseTheDrawingState) {
    inputs(2.0f);
    const s32 r = portD466RoomCapacity();
    authoredPass();
    (void)portRoomGameplayVisible(0); // the first active frame
    authoredPass();
    // The last room inside the table was stored as 0. It is checked next to the one at the
    // capacity so that an off-by-one in the limit shows.
    EXPECT_EQ(portRoomGameplayVisible(r - 1), 0);
    EXPECT_EQ(portRoomGameplayVisible(r), 0) << "stored as 1 but beyond the table";
    if (r < kBgMaxRoomsJpn) {
        // The room is now marked as drawn, so an answer of 0 can only come from the stored table.
        rooms_[r - 1].room_rendered = 1;
        EXPECT_EQ(portRoomGameplayVisible(r - 1), 0) << "the last room still comes from the table";
    }
}

TEST_F(GameplayVisibility, ClampFactorsForTheWidenedView) {
    player* p = g_CurrentPlayer;
    p->c_perspfovy = 60.0f;
    p->c_halfheight = 240.0f;
    struct Case {
        f32 halfwidth, aspect, fx, fy;
    };
    // tan(25°) / tan(30°) = 0.807670; w = 320 / 240 × 0.75 × 16 / 9 = 16 / 9.
    const Case cases[] = {
        {320.0f, 4.0f / 3.0f, 0.807670f, 0.807670f},
        {320.0f, 2.0f, 0.807670f * (16.0f / 9.0f) / 2.0f, 0.807670f},
    };
    for (const Case& c : cases) {
        p->c_halfwidth = c.halfwidth;
        p->c_perspaspect = c.aspect;
        inputs(1.0f, 1.2f);
        portD468UpdateClamp();
        EXPECT_EQ(portD468ClampActive(), 1);
        EXPECT_NEAR(portD468ClampFx(), c.fx, 2e-6);
        EXPECT_NEAR(portD468ClampFy(), c.fy, 2e-6);
        EXPECT_EQ(portD466Active(), 1) << "the clamp alone turns the mechanism on";
    }
    // The aspect is still 2 from the last case. With the view factor at 1 the height is not cut,
    // and only the width ratio of 0.8889 remains.
    inputs(1.0f, 1.0f);
    portD468UpdateClamp();
    EXPECT_EQ(portD468ClampActive(), 1) << "wider than 16:9: the sides are cut even at the console's view";
    EXPECT_NEAR(portD468ClampFx(), (16.0f / 9.0f) / 2.0f, 2e-6);
    p->c_perspaspect = 4.0f / 3.0f;
    portD468UpdateClamp();
    EXPECT_EQ(portD468ClampActive(), 0) << "the console's field of view";
    EXPECT_EQ(portD468ClampFx(), 1.0f);
    D466TestInputs wide;
    wide.drawMultiplier = 1.0f;
    // The same factor of 1.2 gave an active clamp above, so the wide AI view flag alone is what
    // keeps it off here.
    wide.fovYFactor = 1.2f;
    wide.aiWideView = 1;
    portD466SetTestInputs(wide);
    portD468UpdateClamp();
    EXPECT_EQ(portD468ClampActive(), 0) << "Game.AIWideView";
    // The width is worked out by dividing by the half height, so a zero height must leave the
    // clamp off instead of giving an infinite factor.
    p->c_halfheight = 0.0f;
    inputs(1.0f, 1.2f);
    portD468UpdateClamp();
    EXPECT_EQ(portD468ClampActive(), 0) << "no view size";
}

TEST_F(GameplayVisibility, ShrinkBoxAboutItsCentreOnlyWhenClamped) {
    bbox2d box = {0.0f, 0.0f, 100.0f, 50.0f};
    // No clamp has been worked out yet, so the box must come back unchanged. The second call below
    // relies on that, as it shrinks the same box.
    portD468ShrinkBox(&box);
    EXPECT_EQ(box.maxx, 100.0f) << "inactive";
    player* p = g_CurrentPlayer;
    p->c_perspfovy = 60.0f;
    p->c_halfheight = 240.0f;
    p->c_halfwidth = 320.0f;
    p->c_perspaspect = 4.0f / 3.0f;
    inputs(1.0f, 1.2f);
    portD468UpdateClamp();
    portD468ShrinkBox(&box);
    // The centre (50, 25) stays and the half sizes 50 and 25 are scaled, which gives about 9.62 to
    // 90.38 across and 4.81 to 45.19 down.
    EXPECT_NEAR(box.minx, 50.0f - 50.0f * 0.807670f, 1e-3);
    EXPECT_NEAR(box.maxx, 50.0f + 50.0f * 0.807670f, 1e-3);
    EXPECT_NEAR(box.miny, 25.0f - 25.0f * 0.807670f, 1e-3);
    EXPECT_NEAR(box.maxy, 25.0f + 25.0f * 0.807670f, 1e-3);
}

// The view is the one from the clamp test, with a base factor of 0.80767 both ways. An accepted
// scale multiplies it, so 0.5 gives about 0.4038, while a rejected one leaves it as it is. The
// variable has to be set before the first update, since later changes are not seen.
void clampWithScale(const char* scale, f32 want) {
    setenv("QF_D468_SCALE", scale, 1);
    tst::usePlayers(1);
    player* p = g_CurrentPlayer;
    p->c_perspfovy = 60.0f;
    p->c_halfheight = 240.0f;
    p->c_halfwidth = 320.0f;
    p->c_perspaspect = 4.0f / 3.0f;
    D466TestInputs in;
    in.drawMultiplier = 1.0f;
    in.fovYFactor = 1.2f;
    in.aiWideView = 0;
    portD466SetTestInputs(in);
    portD468UpdateClamp();
    EXPECT_NEAR(portD468ClampFx(), want, 2e-6) << scale;
    EXPECT_NEAR(portD468ClampFy(), want, 2e-6) << scale;
    portD466SetTestInputs(D466TestInputs{});
}

// The scale is read once per process: one test each.
TEST(GameplayVisibilityScale, HalfHalvesBothFactors) {
    clampWithScale("0.5", 0.807670f * 0.5f);
}
TEST(GameplayVisibilityScale, TooSmallIsIgnored) {
    clampWithScale("0.02", 0.807670f);
}
TEST(GameplayVisibilityScale, AboveOneIsIgnored) {
    clampWithScale("1.5", 0.807670f);
}

TEST(GameplayVisibilitySwitches, OffWinsOverEverything) {
    setenv("QF_D466_OFF", "1", 1);
    setenv("QF_D466_FORCE", "1", 1);
    D466TestInputs in;
    // The multiplier and the force switch would each activate the mechanism, so the result shows
    // that the off switch is stronger than both.
    in.drawMultiplier = 3.0f;
    portD466SetTestInputs(in);
    EXPECT_EQ(portD466Active(), 0);
    PropRecord prop{};
    // The prop carries the drawn-only flag, yet it counts as on screen, because the flag is looked
    // at only while the mechanism is active.
    prop.flags = PROPFLAG_ONSCREEN | PROPFLAG_DRAWNONLY;
    EXPECT_EQ(portPropGameplayOnScreen(&prop), 1);
    portD466SetTestInputs(D466TestInputs{});
}

TEST(GameplayVisibilitySwitches, ForceActivatesAtFullDistance) {
    setenv("QF_D466_FORCE", "1", 1);
    D466TestInputs in;
    // These inputs are the inactive ones of the fixture, so nothing but the force switch can make
    // the mechanism active.
    in.drawMultiplier = 1.0f;
    in.fovYFactor = 1.0f;
    in.aiWideView = 0;
    portD466SetTestInputs(in);
    EXPECT_EQ(portD466Active(), 1);
    PropRecord prop{};
    prop.flags = PROPFLAG_ONSCREEN;
    portPropSetGameplayOnScreen(&prop, 0);
    EXPECT_EQ(portPropGameplayOnScreen(&prop), 0);
    portD466SetTestInputs(D466TestInputs{});
}

TEST(GameplayVisibilityLog, LineWithHashesEveryNthFrame) {
    setenv("QF_D466LOG", "2", 1);
    std::vector<s_room_info> rooms(kBgMaxRoomsJpn);
    s_room_info* saved = g_BgRoomInfo;
    g_BgRoomInfo = rooms.data();
    g_MaxNumRooms = 10;
    levelentry_index = 1;
    portD466ResetForTest();
    D466TestInputs in;
    in.drawMultiplier = 2.0f;
    portD466SetTestInputs(in);
    // Two rooms are drawn and only room 2 is authored, which gives ext=2 and auth=1. Room 2 is
    // also among the drawn ones, hence subset=1.
    rooms[1].room_rendered = 1;
    rooms[2].room_rendered = 1;
    for (s32 r = 0; r < 10; r++) {
        portD466StoreRoom(r, r == 2 ? 1 : 0, 0);
    }
    testing::internal::CaptureStderr();
    // With an interval of 2, the three calls are frames 0, 1 and 2, and only 0 and 2 write a line.
    portD466FrameLog();
    portD466FrameLog();
    portD466FrameLog();
    const std::string out = testing::internal::GetCapturedStderr();
    // FNV-1a over the room numbers: {1, 2} and {2}, worked with the 32-bit basis and prime.
    const u32 basis = 2166136261u, prime = 16777619u;
    // The hash depends on order, so the rooms must be fed in rising number, 1 before 2. A hash
    // over nothing is the basis itself, which is what the line expects for hgame.
    const u32 hext = (((basis ^ 1u) * prime) ^ 2u) * prime;
    const u32 hauth = (basis ^ 2u) * prime;
    char want[200];
    snprintf(
        want, sizeof want,
        "D466 f=0 active=1 ext=2 auth=1 subset=1 hext=%08x hauth=%08x chrOn=0 chrGp=0 seen=0 hgame=%08x\n",
        hext, hauth, basis);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), want);
    EXPECT_NE(out.find("D466 f=2 "), std::string::npos) << out;
    EXPECT_EQ(out.find("D466 f=1 "), std::string::npos) << out;
    g_BgRoomInfo = saved;
    portD466SetTestInputs(D466TestInputs{});
}

TEST(RoomSecondaryList, MatchesTheVertexBlockAddress) {
    std::vector<s_room_info> rooms(kBgMaxRoomsJpn);
    s_room_info* saved = g_BgRoomInfo;
    g_BgRoomInfo = rooms.data();
    // Only the low part of an address is compared and returned: 0x70120000 is found by 0x00120000,
    // and its list 0x70130040 comes back as 0x00130040. The pointers are made up and must not be
    // read through.
    rooms[4].vertices = reinterpret_cast<void*>(uintptr_t{0x70120000});
    rooms[4].ptr_secondary_expanded_mapping_info = reinterpret_cast<Gfx_le*>(uintptr_t{0x70130040});
    rooms[5].vertices = reinterpret_cast<void*>(uintptr_t{0x70140000});
    EXPECT_EQ(qolRoomSecondaryDl(0x00120000), 0x00130040u);
    EXPECT_EQ(qolRoomSecondaryDl(0x00140000), 0u) << "no translucent list";
    EXPECT_EQ(qolRoomSecondaryDl(0x00150000), 0u) << "no room";
    // Rooms without vertices hold a null pointer, which would equal an address of 0, so 0 has to
    // be answered with no list.
    EXPECT_EQ(qolRoomSecondaryDl(0), 0u);
    const s32 last = portD466RoomCapacity();
    if (last < kBgMaxRoomsJpn) {
        // This room has both pointers set and would match by address. It is refused only because
        // its index lies at the region's room capacity.
        rooms[last].vertices = reinterpret_cast<void*>(uintptr_t{0x70160000});
        rooms[last].ptr_secondary_expanded_mapping_info = reinterpret_cast<Gfx_le*>(uintptr_t{0x70170000});
        EXPECT_EQ(qolRoomSecondaryDl(0x00160000), 0u) << "beyond the region's rooms";
    }
    g_BgRoomInfo = saved;
}

} // namespace
