// A drawn pass with the services around it present: the overlay's list in window space,
// the translucent-room bracket around a room's secondary list, side bars of a wide native
// picture and the bands around a game area smaller than the window. This program defines
// those services itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/menu/frontend.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "gfx/addr.h"
#include "gfx/gl/gfx_opengl.h"
#include "gfx/rectangles.h"
#include "gfx_test_common.h"
#include "video/video.h"
#include "video/video_internal.h"
#include "game/stage/bg_rooms.h"
#include "weak_refs.h"

using tst::DlBuilder;

namespace {
const Gfx_le* s_overlayList = nullptr;
float s_overlayScaleToSet = 1.0f;
u32 s_secondary = 0;
} // namespace

const Gfx_le* optionsOverlayEmit(void) {
    s_overlay_scale = s_overlayScaleToSet;
    return s_overlayList;
}

namespace {

class Frame : public gfxtest::GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        portQoLXluSort = 1; // "Game.QoLXluSort" on
    }
    void TearDown() override {
        if (savedRooms_) {
            g_BgRoomInfo = savedRooms_;
        }
        GfxTest::TearDown();
    }
    const Gfx_le* host(u32 a) { return static_cast<const Gfx_le*>(arena.host(a)); }
    // A room table whose room 3, its vertex block at segment 14's base, owns the list at
    // `listAddr` as its translucent list (the room table is put back after the test).
    void roomOwnsList(u32 listAddr) {
        static s_room_info rooms[kBgMaxRoomsJpn];
        rooms[3] = {};
        rooms[3].vertices = reinterpret_cast<void*>(uintptr_t{0x70120000});
        rooms[3].ptr_secondary_expanded_mapping_info = reinterpret_cast<Gfx_le*>(uintptr_t{listAddr});
        savedRooms_ = g_BgRoomInfo;
        g_BgRoomInfo = rooms;
        s_secondary = listAddr - 0x70000000;
    }

  private:
    s_room_info* savedRooms_ = nullptr;
};

TEST_F(Frame, OverlayListIsDrawnInWindowSpaceAndItsScaleReset) {
    // The overlay's list records what it saw through a fill whose HUD scaling reads the flag.
    g_rdp.color_image_address = 0x80200000;
    const u32 overlay =
        DlBuilder().combine(gfxtest::kShade, gfxtest::kNone).fillRect(10, 10, 21, 20).end().place(arena);
    s_overlayList = host(overlay);
    s_overlayScaleToSet = 2.0f;
    gfx_run(host(DlBuilder().end().place(arena)));
    EXPECT_FLOAT_EQ(g_rsp.loaded_vertices[128].x, 20.0f / 640 - 1) << "10 x 2 in window space";
    EXPECT_FALSE(g_overlay_window_space);
    EXPECT_EQ(s_overlay_scale, 1.0f);
    // A second pass reuses the first pass's list and scale.
    const Gfx_le* io = s_overlayList;
    s_overlayList = nullptr;
    gfx_frame_body(host(DlBuilder().end().place(arena)), false, &io, 0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(g_rsp.loaded_vertices[128].x, 20.0f / 640 - 1);
    s_overlayList = nullptr;
}

TEST_F(Frame, RoomSecondaryListIsDrawnInsideTheTranslucentBracket) {
    DlBuilder inner = gfxtest::GfxTest::shadeList();
    inner.otherMode(gfxtest::kPersp, 0x100000 | 0x10).extraGeometry(0, 0x100);
    inner.floatVertices(
        3, 0, floatVerts({gfxtest::fv(0, 0, 0, 1), gfxtest::fv(0.5f, 0, 0, 1), gfxtest::fv(0, 0.5f, 0, 1)}));
    const u32 innerAddr = inner.tri1(0, 1, 2).tri1(0, 1, 2).end().place(arena);
    roomOwnsList(innerAddr);
    const u32 seq = s_qol_dl_seq;
    run(DlBuilder().segment(14, 0x00120000).call(innerAddr).end());
    gfx_flush();
    EXPECT_EQ(s_qol_dl_seq, seq) << "another value for the same memory is a plain call";
    EXPECT_EQ(g_qol_stats.batches, 0u);
    run(DlBuilder().segment(14, 0x00120000).call(s_secondary).end());
    EXPECT_EQ(s_qol_dl_seq, seq + 1) << "drawn as the room's translucent list";
    EXPECT_EQ(s_qol_room_xlu_depth, 0) << "lowered again after the call";
    EXPECT_EQ(g_qol_stats.batches, 1u) << "flushed after the call, sorted";
    run(DlBuilder().segment(14, 0x00130000).call(s_secondary).end());
    EXPECT_EQ(s_qol_dl_seq, seq + 1) << "another room has no such list";
}

// Triangles that go on from the list's own run into the room's translucent list are sorted
// there: the bracket sets their run up again.
TEST_F(Frame, ARunThatEntersTheTranslucentBracketIsSortedInIt) {
    const u32 innerAddr = DlBuilder().tri1(0, 1, 2).tri1(0, 1, 2).end().place(arena);
    roomOwnsList(innerAddr);
    const u32 batches = g_qol_stats.batches;
    DlBuilder outer = gfxtest::GfxTest::shadeList();
    outer.segment(14, 0x00120000).otherMode(gfxtest::kPersp, 0x100000 | 0x10).extraGeometry(0, 0x100);
    outer.floatVertices(
        3, 0, floatVerts({gfxtest::fv(0, 0, 0, 1), gfxtest::fv(0.5f, 0, 0, 1), gfxtest::fv(0, 0.5f, 0, 1)}));
    run(outer.tri1(0, 1, 2).call(s_secondary).end());
    gfx_flush();
    EXPECT_EQ(g_qol_stats.batches, batches + 1) << "the two triangles inside the bracket, sorted";
}

// The two bars beside the 4:3 picture in a wider game area lie in the game area's place in the
// window (from its lower left corner) whether the game draws straight into the window or into
// its multisampled framebuffer, which has the window's size. Drawing straight into the window,
// the bands around a smaller game area are cleared first.
TEST_F(Frame, SideBarsOfAWideNativePicture) {
    struct Case {
        const char* why;
        float windowAspect; // the native aspect (native widescreen is on by default)
        u32 windowW, windowH, outW, outH;
        bool multisampled;
        std::vector<std::string> clears;
    };
    const Case cases[] = {
        {"16:9 window, the whole window: 1920 - 1440 = 480, two bars of 240",
         16.0f / 9.0f,
         1920,
         1080,
         1920,
         1080,
         false,
         {"clear_region(1,0,0,0,240,1080)", "clear_region(1,0,1680,0,240,1080)"}},
        {"21:9 window, 16:9 game area at x 300: the bars at 300 and 300 + 1680",
         2520.0f / 1080.0f,
         2520,
         1080,
         1920,
         1080,
         false,
         {"clear_region(1,0,0,0,300,1080)", "clear_region(1,0,2220,0,300,1080)",
          "clear_region(1,0,300,0,1920,0)", "clear_region(1,0,300,1080,1920,0)",
          "clear_region(1,0,300,0,240,1080)", "clear_region(1,0,1980,0,240,1080)"}},
        {"the same, multisampled",
         2520.0f / 1080.0f,
         2520,
         1080,
         1920,
         1080,
         true,
         {"clear_region(1,0,300,0,240,1080)", "clear_region(1,0,1980,0,240,1080)"}},
        {"16:9 window, 21:9 game area 822 high at y 129: 1920 - 1096 = 824, two bars of 412",
         16.0f / 9.0f,
         1920,
         1080,
         1920,
         822,
         true,
         {"clear_region(1,0,0,129,412,822)", "clear_region(1,0,1508,129,412,822)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        videoTestSetWindowAspect(c.windowAspect);
        tst::installRecordingBackend(c.windowW, c.windowH);
        gfx_set_dimensions(c.windowW, c.windowH, c.outW, c.outH);
        gfx_msaa_level = c.multisampled ? 2 : 1;
        game_renders_to_framebuffer = c.multisampled;
        gfx_run(host(DlBuilder().end().place(arena)));
        EXPECT_EQ(rec().texts({"clear_region"}), c.clears);
    }
    gfx_msaa_level = 1;
    game_renders_to_framebuffer = false;
    videoTestSetWindowAspect(0.0f);
}

// The colour each side-bar clear used.
std::vector<std::string> s_barColours;
void (*s_recordedClear)(bool, bool, int, int, int, int) = nullptr;
void clearNotingColour(bool colour, bool depth, int x, int y, int w, int h) {
    float rgb[3];
    gfx_opengl_region_clear_color(rgb);
    s_barColours.push_back(std::to_string(std::lround(rgb[0] * 255)) + "," +
                           std::to_string(std::lround(rgb[1] * 255)) + "," +
                           std::to_string(std::lround(rgb[2] * 255)));
    s_recordedClear(colour, depth, x, y, w, h);
}

TEST_F(Frame, SideBarsInsideAStageAreClearedOnItsFirstFrameToTheSky) {
    videoTestSetWindowAspect(16.0f / 9.0f);
    tst::installRecordingBackend(1920, 1080);
    s_recordedClear = rec().rapi.clear_region;
    rec().rapi.clear_region = clearNotingColour;
    static EnvironmentRecord env{};
    env.Sky.Red = 51, env.Sky.Green = 102, env.Sky.Blue = 255;
    g_fogCurrentEnvironment = &env;
    const u32 list = DlBuilder().end().place(arena);
    struct Step {
        s32 menu, stage;
        std::vector<std::string> colours; // of the two bars' clears this frame
    } steps[] = {
        {MENU_FILE_SELECT, 90, {"0,0,0", "0,0,0"}}, // front end: every frame, black
        {MENU_FILE_SELECT, 90, {"0,0,0", "0,0,0"}},
        {MENU_RUN_STAGE, 9, {"51,102,255", "51,102,255"}}, // the stage's first frame: the sky
        {MENU_RUN_STAGE, 9, {}},                           // then left alone
        {MENU_RUN_STAGE, 9, {}},
        {MENU_RUN_STAGE, 20, {"51,102,255", "51,102,255"}}, // another stage
        {MENU_FILE_SELECT, 20, {"0,0,0", "0,0,0"}},
        {MENU_RUN_STAGE, 20, {"51,102,255", "51,102,255"}}, // the same stage entered again
    };
    int frame = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(frame++);
        current_menu.store(s.menu);
        g_CurrentStageToLoad = s.stage;
        s_barColours.clear();
        gfx_run(host(list));
        EXPECT_EQ(s_barColours, s.colours);
        float rgb[3];
        gfx_opengl_region_clear_color(rgb);
        EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0.0f) << "back to black for the other clears";
    }
    g_fogCurrentEnvironment = nullptr;
    rec().rapi.clear_region = s_recordedClear;
    current_menu.store(MENU_INVALID);
    videoTestSetWindowAspect(0.0f);
}

TEST_F(Frame, BandsAroundASmallerGameArea) {
    tst::installRecordingBackend(1920, 1080);
    gfx_set_dimensions(1920, 1080, 1440, 1000);
    gfx_run(host(DlBuilder().end().place(arena)));
    // Game area 1440 x 1000 at (240, 40) from the top: from the bottom it starts at 40 too.
    const std::vector<std::string> expected = {
        "clear_region(1,0,0,0,240,1080)",
        "clear_region(1,0,1680,0,240,1080)",
        "clear_region(1,0,240,0,1440,40)",
        "clear_region(1,0,240,1040,1440,40)",
    };
    EXPECT_EQ(rec().texts({"clear_region"}), expected);
}

} // namespace
