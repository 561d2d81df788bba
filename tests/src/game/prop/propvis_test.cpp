// Prop visibility: the on-screen test over drawn rooms, fog, the view or the rooms' screen box
// and the 32,000-unit limit, its gameplay verdict, the fog fade and the far-fog test. The view
// is 320 x 240 at 90 degrees from (10, 20, 30) looking along -z, so the planes lie at 45
// degrees up and down and atan(4/3) left and right (worked by hand).
#include <gtest/gtest.h>

#include <vector>

#include "base/config.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/propvis.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/fog.h"
#include "game/stage/stan.h"
#include "options/diagnostics.h"
#include "players.h"
#include "video/video.h"

namespace {

// Takes an offset from the eye and returns the world point: at(0, 0, -5) is (10, 20, 25), five
// units straight ahead. Positive x is right of the view, positive y above it and positive z behind
// it.
coord3d at(f32 x, f32 y, f32 z) {
    coord3d c;
    c.x = 10 + x;
    c.y = 20 + y;
    c.z = 30 + z;
    return c;
}

// Points the global room table at storage owned by the fixture and sets up one player's view. Room
// flags, the drawn-room count and the D466 inputs are shared globals, so a test must set whatever
// drawn state it relies on.
class PropVis : public testing::Test {
  protected:
    void SetUp() override {
        // Sized and zeroed before data() is taken, because a later reallocation would leave the
        // global pointer dangling. Zeroed entries mean no room starts out drawn.
        rooms_.assign(kBgMaxRoomsJpn, s_room_info{});
        saved_ = g_BgRoomInfo;
        g_BgRoomInfo = rooms_.data();
        g_BgNumberOfRoomsDrawn = 0;
        tst::usePlayers(1);
        currentPlayerSetScreenSize(320, 240);
        currentPlayerSetScreenPosition(0, 0);
        currentPlayerSetPerspective(10, 90, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
        view_ = {};
        // Identity rotation, with the eye position in row 3: this matrix goes from view to world,
        // not the other way.
        view_.m[0][0] = view_.m[1][1] = view_.m[2][2] = view_.m[3][3] = 1;
        view_.m[3][0] = 10;
        view_.m[3][1] = 20;
        view_.m[3][2] = 30;
        currentPlayerSetViewToWorldMtxf(&view_);
        // Runs after the screen, perspective and view matrix are in place, so the planes match the
        // view the cases are worked out for.
        tolvviewUpdateFrustumPlanes();
        g_CurrentPlayer->field_488.pos = at(0, 0, 0);
        portD466ResetForTest();
        inputs(1.0f);

        prop_.type = PROP_TYPE_OBJ;
        prop_.stan = &tile_;
        setRooms({2});
    }
    // The global pointer must go back before rooms_ is destroyed with the fixture, and the count
    // returns to zero so no later test finds these rooms listed.
    void TearDown() override {
        g_BgRoomInfo = saved_;
        g_BgNumberOfRoomsDrawn = 0;
        portD466SetTestInputs(D466TestInputs{});
    }
    // Varies only the draw multiplier: at 1 the separate gameplay verdict is inactive, at 2 it is
    // active.
    static void inputs(f32 multiplier) {
        D466TestInputs in;
        in.drawMultiplier = multiplier;
        in.fovYFactor = 1.0f;
        in.aiWideView = 0;
        portD466SetTestInputs(in);
    }
    // Writes the terminator straight after the last room, so leftovers of a longer list are cut
    // off. The prop's array needs space for one entry more than the rooms given.
    void setRooms(std::vector<u8> rooms) {
        for (size_t i = 0; i < rooms.size(); i++) {
            prop_.rooms[i] = rooms[i];
        }
        prop_.rooms[rooms.size()] = kPropRoomsEnd;
    }
    // Room `room` drawn this frame with a screen box.
    void drawnWithBox(s32 room, bbox2d box) {
        // A room counts as drawn through this flag, but its box is found only through the list
        // filled below. Both are set here; a test wanting a drawn room without a box sets the flag
        // alone.
        rooms_[static_cast<size_t>(room)].room_rendered = 1;
        dword_CODE_bss_8007FFA0[g_BgNumberOfRoomsDrawn].roomid = room;
        dword_CODE_bss_8007FFA0[g_BgNumberOfRoomsDrawn].bbox = box;
        g_BgNumberOfRoomsDrawn++;
    }

    std::vector<s_room_info> rooms_;
    s_room_info* saved_ = nullptr;
    Mtxf view_{};
    StandTile tile_{};
    PropRecord prop_{};
};

TEST_F(PropVis, OnScreenNeedsADrawnRoomTheViewAndTheDistanceLimit) {
    struct Case {
        const char* what;
        std::vector<u8> rooms;
        std::vector<s32> drawn;
        coord3d pos;
        f32 radius;
        s32 on;
    };
    // At depth 5 the top plane is 5 up, so 5.1 is just outside and a radius of 1 reaches back in.
    // At depth 3 the left plane is 3 * 4/3 = 4 out, so -4.1 misses. The last two cases bracket the
    // distance limit.
    const Case cases[] = {
        {"straight ahead, room drawn", {2}, {2}, at(0, 0, -5), 0, 1},
        {"straight ahead, no room drawn", {2}, {}, at(0, 0, -5), 0, 0},
        {"second room drawn", {3, 2}, {2}, at(0, 0, -5), 0, 1},
        {"above the top plane", {2}, {2}, at(0, 5.1f, -5), 0, 0},
        {"above, within the radius", {2}, {2}, at(0, 5.1f, -5), 1, 1},
        {"left of the left plane", {2}, {2}, at(-4.1f, 0, -3), 0, 0},
        {"behind the eye", {2}, {2}, at(0, 0, 5), 0, 0},
        {"31,999 units ahead", {2}, {2}, at(0, 0, -31999), 0, 1},
        {"32,001 units ahead", {2}, {2}, at(0, 0, -32001), 0, 0},
    };
    for (const Case& c : cases) {
        // Flags left by the previous case would otherwise make the "no room drawn" case pass as
        // drawn.
        for (s_room_info& r : rooms_) {
            r.room_rendered = 0;
        }
        for (s32 r : c.drawn) {
            rooms_[static_cast<size_t>(r)].room_rendered = 1;
        }
        setRooms(c.rooms);
        coord3d pos = c.pos;
        EXPECT_EQ(posIsOnScreen(&prop_, &pos, c.radius, 1), c.on) << c.what;
    }
}

TEST_F(PropVis, DrawnRoomsNarrowTheTestToTheirScreenBox) {
    drawnWithBox(2, bbox2d{160, 120, 320, 240}); // the lower right quarter
    bbox2d box{};
    ASSERT_EQ(getPropCombinedRoomsBBox2D(&prop_, &box), 1);
    // One unit sideways at depth 5 is 160 * (1/5) / (4/3) = 24 pixels, and one unit down is 120 /
    // 5 = 24. The points land at (184, 144) and (136, 144), so only the first is inside a box
    // starting at x = 160.
    coord3d rightDown = at(1, -1, -5);
    coord3d leftDown = at(-1, -1, -5);
    EXPECT_EQ(posIsOnScreen(&prop_, &rightDown, 0, 0), 1);
    EXPECT_EQ(posIsOnScreen(&prop_, &leftDown, 0, 0), 0);

    // A second drawn room widens the box to the whole lower half.
    drawnWithBox(4, bbox2d{0, 130, 170, 230});
    setRooms({2, 4});
    ASSERT_EQ(getPropCombinedRoomsBBox2D(&prop_, &box), 1);
    // Each edge takes the outermost value of the two boxes: min(160, 0), min(120, 130), max(320,
    // 170) and max(240, 230). The left point at x = 136 now falls inside.
    EXPECT_EQ(box.minx, 0);
    EXPECT_EQ(box.miny, 120);
    EXPECT_EQ(box.maxx, 320);
    EXPECT_EQ(box.maxy, 240);
    EXPECT_EQ(posIsOnScreen(&prop_, &leftDown, 0, 0), 1);

    setRooms({5});
    rooms_[5].room_rendered = 1;
    EXPECT_EQ(getPropCombinedRoomsBBox2D(&prop_, &box), 0) << "drawn, but without a box in this frame's list";
    EXPECT_EQ(posIsOnScreen(&prop_, &leftDown, 0, 0), 1) << "the whole view then";
}

TEST_F(PropVis, GameplayVerdictIsLeftForEveryTest) {
    rooms_[2].room_rendered = 1;
    coord3d ahead = at(0, 0, -5);
    coord3d behind = at(0, 0, 5);

    // Inactive at full distance: 1 whatever the answer.
    ASSERT_EQ(portD466Active(), 0);
    // 7 is neither verdict, so reading back 1 proves that the call itself wrote it.
    portD466SetLastPosVerdict(7);
    EXPECT_EQ(posIsOnScreen(&prop_, &ahead, 0, 1), 1);
    EXPECT_EQ(portD466LastPosVerdict(), 1);
    portD466SetLastPosVerdict(7);
    EXPECT_EQ(posIsOnScreen(&prop_, &behind, 0, 1), 0);
    EXPECT_EQ(portD466LastPosVerdict(), 1);

    // Active: the authored pass decides which rooms count for gameplay.
    inputs(2.0f);
    ASSERT_EQ(portD466Active(), 1);
    for (int frame = 0; frame < 2; frame++) {
        for (s32 r = 0; r < kBgMaxRoomsJpn; r++) {
            portD466StoreRoom(r, r == 2 ? 1 : 0, 0);
        }
    }
    EXPECT_EQ(posIsOnScreen(&prop_, &ahead, 0, 1), 1);
    EXPECT_EQ(portD466LastPosVerdict(), 1) << "room 2 is seen on the console's terms";
    EXPECT_EQ(posIsOnScreen(&prop_, &behind, 0, 1), 0);
    EXPECT_EQ(portD466LastPosVerdict(), 0) << "off screen: not seen";
    // Room 2 stays flagged as drawn while its stored authored result drops to 0, so the return
    // value and the verdict now disagree.
    for (s32 r = 0; r < kBgMaxRoomsJpn; r++) {
        portD466StoreRoom(r, 0, 0);
    }
    EXPECT_EQ(posIsOnScreen(&prop_, &ahead, 0, 1), 1) << "drawn at the raised distance";
    EXPECT_EQ(portD466LastPosVerdict(), 0) << "but no room is seen on the console's terms";
    rooms_[2].room_rendered = 0;
    // The last verdict was already 0; without the marker a call that wrote nothing would pass too.
    portD466SetLastPosVerdict(7);
    EXPECT_EQ(posIsOnScreen(&prop_, &ahead, 0, 1), 0);
    EXPECT_EQ(portD466LastPosVerdict(), 0) << "no drawn room also leaves a verdict";
}

// Near fog from 1,000 to 3,000, obscuring from 500, at the 60-degree scale (1) and the console's
// draw distance (multiplier 1); the camera's first three entries give depth along -z.
class PropFog : public PropVis {
  protected:
    // The base set-up comes first because the perspective and camera scale set here replace its
    // 90-degree ones. The old draw distance is saved before being overwritten, and 100 is in force
    // before the fog is loaded.
    void SetUp() override {
        PropVis::SetUp();
        env_ = EnvironmentRecord{};
        env_.Visibility.BlendMultiplier = 10;
        env_.Fog.FarIntensity = 1000;
        env_.Fog.DifferenceFromFarIntensity = 500;
        configGetValue("Video.DrawDistance", &drawDistance_);
        configSetValue("Video.DrawDistance", 100);
        env_.Visibility.FarFog = 100000;
        env_.Visibility.Nfd.NearFog = 1000;
        env_.Visibility.Nfd.MaxVisRange = 3000;
        env_.Visibility.Nfd.MaxObfuscationRange = 500;
        fogLoadCurrentEnvironment(&env_);
        // Loading sets the video layer's perspective; the view's own comes after.
        currentPlayerSetPerspective(10, 60, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
        toScreen_ = {};
        // Only z contributes, negated, so a point at(0, 0, -d) has depth d.
        toScreen_.m[0][2] = -1;
        currentPlayerSetMatrix10CC(&toScreen_);
    }
    void TearDown() override {
        configSetValue("Video.DrawDistance", drawDistance_);
        PropVis::TearDown();
    }
    EnvironmentRecord env_{};
    Mtxf toScreen_{};
    double drawDistance_ = 100;
};

TEST_F(PropFog, FadeAndFarFogFollowTheNearFogValues) {
    // The depths below are used unscaled, which holds only while all three factors are 1; a
    // failure here stops the test before the table gives misleading results.
    ASSERT_FLOAT_EQ(getPlayer_c_lodscalez(), 1.0f);
    ASSERT_FLOAT_EQ(portDrawDistanceMultiplier(), 1.0f);
    ASSERT_FLOAT_EQ(portLodScaleOwnFov(), 1.0f);
    struct Case {
        f32 depth, size, fade;
        s32 farVisible;
    };
    // Range is 500 + (depth - 500) * 100 / size, so at size 100 it equals the depth. Size 200 at
    // depth 5,000 gives 500 + 4,500 / 2 = 2,750 and a fade of (3,000 - 2,750) / 2,000 = 0.125. The
    // fade is capped at 1, and the far test hides the prop from range 3,000 on.
    const Case cases[] = {
        {400, 100, 1.0f, 1},     // nearer than the obscuring start
        {900, 100, 1.0f, 1},     // range 900: before the near fog
        {1500, 100, 0.75f, 1},   // range 1,500: (3,000 - 1,500) / 2,000
        {1500, 200, 1.0f, 1},    // a big prop: range 500 + 500
        {2999, 100, 0.0005f, 1}, // range 2,999: (3,000 - 2,999) / 2,000
        {3000, 100, 0.0f, 0},    // range 3,000: gone
        {5000, 200, 0.125f, 1},  // range 2,750
    };
    for (const Case& c : cases) {
        // The fade reads the prop's stored depth while the far test works from a position, so both
        // are given the same distance.
        prop_.zDepth = c.depth;
        EXPECT_NEAR(chrobjFogVisRangeRelated(&prop_, c.size), c.fade, 1e-6) << c.depth << " " << c.size;
        coord3d pos = at(0, 0, -c.depth);
        EXPECT_EQ(sub_GAME_7F054C58(&pos, c.size), c.farVisible) << c.depth << " " << c.size;
    }
}

TEST_F(PropFog, WithoutNearFogEverythingIsClearAndFarFogHidesOnlyWithTheTest) {
    // With the room drawn and 4,000 well under the distance limit, only the fog can turn the
    // answer to 0: size 100 gives range 4,000, past 3,000.
    rooms_[2].room_rendered = 1;
    coord3d far = at(0, 0, -4000);
    EXPECT_EQ(posIsOnScreen(&prop_, &far, 100, 0), 1) << "no far-fog test asked";
    EXPECT_EQ(posIsOnScreen(&prop_, &far, 100, 1), 0);
    // A near fog of 0 means none. The record has to be loaded again for the change to take effect,
    // after which the same distance is fully clear in both tests.
    env_.Visibility.Nfd.NearFog = 0;
    fogLoadCurrentEnvironment(&env_);
    prop_.zDepth = 4000;
    EXPECT_EQ(chrobjFogVisRangeRelated(&prop_, 100), 1.0f);
    EXPECT_EQ(sub_GAME_7F054C58(&far, 100), 1);
}

} // namespace
