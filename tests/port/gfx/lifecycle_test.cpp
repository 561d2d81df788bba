// The renderer's lifecycle over the recording backends: start-up, the output rectangle for a
// fixed aspect and its settle frames, the game framebuffer with MSAA, list framebuffers that
// follow the window, copies from the game's picture and the switches.
#include "gfx/lifecycle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/interpreter.h"
#include "gfx_builder.h"
#include "recording_backend.h"

namespace {

// Sets the renderer's global settings to known values before and after each test, because they
// outlive a test and a left-over aspect, MSAA level or settle count would change the next one. A
// test that needs a window calls window() to install a recording backend of that size, drives the
// renderer, then compares its globals or the recorded backend calls with expected values.
class Lifecycle : public ::testing::Test {
  protected:
    void SetUp() override {
        gfx_msaa_level = 1;
        gfx_framebuffers_enabled = true;
        g_output_aspect = 0.0f;
        g_aspect_settle = 0;
        gfx_current_native_viewport = {0, 0, 320, 240};
    }
    // Writes the globals directly, since a change made through gfx_set_output_aspect would itself
    // start a settle count.
    void TearDown() override {
        gfx_msaa_level = 1;
        gfx_framebuffers_enabled = true;
        g_output_aspect = 0.0f;
        g_aspect_settle = 0;
    }
    void window(u32 w, u32 h) {
        tst::installRecordingBackend(w, h);
        // Corners in the copy test are scaled from this 320 x 240 viewport to the rendered size,
        // so its expected numbers depend on it.
        gfx_current_native_viewport = {0, 0, 320, 240};
    }
    tst::RecordingBackend& rec() { return tst::recorder(); }
};

TEST_F(Lifecycle, StartUpMakesAndClearsTheGameFramebuffers) {
    tst::recorder().windowWidth = 800;
    tst::recorder().windowHeight = 600;
    // Empties the call record but keeps the window size, which the expected 800,600 relies on.
    tst::recorder().clear();
    GfxInitSettings s{&tst::recorder().wapi, &tst::recorder().rapi, {}};
    gfx_init(&s);
    // Built after gfx_init because the two framebuffer ids in the text are only assigned there.
    // The order matters too: each new framebuffer is bound before its clear, and drawing returns
    // to framebuffer 0 at the end.
    const std::vector<std::string> expected = {
        "init()",
        "update_framebuffer_parameters(0,800,600,1,0,1,1,1)",
        "create_framebuffer()",
        "start_draw_to_framebuffer(" + std::to_string(game_framebuffer) + ",1)",
        "clear_framebuffer(1,1)",
        "create_framebuffer()",
        "start_draw_to_framebuffer(" + std::to_string(game_framebuffer_msaa_resolved) + ",1)",
        "clear_framebuffer(1,1)",
        "start_draw_to_framebuffer(0,1)",
    };
    EXPECT_EQ(rec().texts({"init", "update_framebuffer_parameters", "create_framebuffer",
                           "start_draw_to_framebuffer", "clear_framebuffer"}),
              expected);
    EXPECT_NE(game_framebuffer, game_framebuffer_msaa_resolved);
    EXPECT_EQ(gfx_current_dimensions.width, 800u);
    EXPECT_EQ(max_tex_size_cached, 8192);
}

TEST_F(Lifecycle, MsaaWithoutFramebuffersIsTurnedOff) {
    gfx_framebuffers_enabled = false;
    gfx_msaa_level = 4;
    // The level has to be set before this call, as the correction to 1 happens while the backend
    // is being installed.
    window(640, 480);
    EXPECT_EQ(gfx_msaa_level, 1u);
}

// The picture is the largest rectangle of the wanted aspect that fits, centred in the window. At
// 4/3 in 1920 x 1080 the height limits it: 1080 x 4 / 3 = 1440 wide, and half of the remaining 480
// is the left margin of 240.
TEST_F(Lifecycle, OutputAspectPlacesThePictureInTheWindow) {
    struct Row {
        u32 ww, wh;
        float aspect;
        s32 x, y, w, h;
    };
    const Row rows[] = {
        {1920, 1080, 4.0f / 3.0f, 240, 0, 1440, 1080}, // pillar-boxed
        {1000, 1000, 16.0f / 9.0f, 0, 219, 1000, 562}, // 562.5 -> 563 -> even 562, top (1000 - 562) / 2
        {1000, 700, 1.5f, 0, 17, 1000, 666},           // 666.67 -> 667 -> even 666
        {1920, 1080, 0.05f, 0, 0, 1920, 1080},         // too small: fills the window
        {1, 300, 4.0f / 3.0f, 0, 149, 1, 2},           // at least 2, at most the window
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.ww) + "x" + std::to_string(r.wh));
        window(r.ww, r.wh);
        gfx_set_output_aspect(r.aspect);
        gfx_start_frame();
        s32 x, y, w, h;
        gfx_get_output_rect(&x, &y, &w, &h);
        EXPECT_EQ(x, r.x);
        EXPECT_EQ(y, r.y);
        EXPECT_EQ(w, r.w);
        EXPECT_EQ(h, r.h);
        // The rendered size is that of the picture, while the window dimensions below still give
        // the whole window.
        EXPECT_EQ(gfx_current_dimensions.width, static_cast<u32>(r.w));
        EXPECT_EQ(gfx_current_dimensions.height, static_cast<u32>(r.h));
        EXPECT_EQ(gfx_current_window_dimensions.width, r.ww);
        // Returns to no fixed aspect, so the next row's backend is installed without this row's
        // setting.
        gfx_set_output_aspect(0.0f);
    }
}

TEST_F(Lifecycle, AnAspectChangeDropsExactlyTwoFrames) {
    window(640, 480);
    tst::GfxArena arena;
    // An empty list is enough, as only the fate of the frame is tested, not what it draws.
    const u32 list = tst::DlBuilder().end().place(arena);
    // Runs one whole frame in the order start, run, end, and returns true if it was kept. The flag
    // is read last, once the frame has ended.
    auto frame = [&] {
        gfx_start_frame();
        gfx_run(static_cast<const Gfx_le*>(arena.host(list)));
        gfx_end_frame();
        return !dropped_frame;
    };
    gfx_set_output_aspect(0.05f); // counts as 0: no change
    EXPECT_EQ(g_aspect_settle, 0);
    gfx_set_output_aspect(4.0f / 3.0f);
    EXPECT_FALSE(frame());
    EXPECT_FALSE(frame());
    EXPECT_TRUE(frame());
    gfx_set_output_aspect(4.0f / 3.0f); // the same again: nothing dropped
    EXPECT_TRUE(frame());
    rec().clear();
    gfx_set_output_aspect(0.0f);
    frame();
    EXPECT_TRUE(rec().texts({"finish_render"}).empty()) << "a dropped frame is not presented";
    // Of the next two frames the first is still the second dropped one of this change, so a single
    // finish_render is expected.
    rec().clear();
    frame();
    frame();
    EXPECT_EQ(rec().texts({"finish_render"}).size(), 1u);
}

TEST_F(Lifecycle, MsaaDrawsIntoTheGameFramebufferAtTheWindowSize) {
    window(640, 480);
    // Raised after the backend is installed: the next frame start picks up the new level and sizes
    // the game framebuffer with 4 samples.
    gfx_msaa_level = 4;
    rec().clear();
    gfx_start_frame();
    EXPECT_TRUE(game_renders_to_framebuffer);
    EXPECT_EQ(rec().texts({"update_framebuffer_parameters"}),
              (std::vector<std::string>{"update_framebuffer_parameters(" + std::to_string(game_framebuffer) +
                                        ",640,480,4,0,1,1,1)"}));
    gfx_msaa_level = 1;
    rec().clear();
    gfx_start_frame();
    EXPECT_FALSE(game_renders_to_framebuffer);
    EXPECT_TRUE(rec().texts({"update_framebuffer_parameters"}).empty());
}

TEST_F(Lifecycle, ListFramebuffersFollowTheRenderedSize) {
    window(640, 480);
    gfx_start_frame();
    rec().clear();
    // A size of 0 x 0 stands for the rendered size, so this one is made at 640 x 480 and resized
    // with it.
    const int follow = gfx_create_framebuffer(0, 0, 0, 0);
    // The last argument of 1 asks for resizing. It starts at 100 x 50 but becomes 800 x 600 when
    // the window changes, whatever the variable's name suggests.
    const int fixed = gfx_create_framebuffer(100, 50, 0, 1);
    // With a size of its own and a last argument of 0 it stays 64 x 64, so it is absent from the
    // second list of updates.
    const int still = gfx_create_framebuffer(64, 64, 0, 0);
    const std::string f = std::to_string(follow), x = std::to_string(fixed), s = std::to_string(still);
    EXPECT_EQ(rec().texts({"update_framebuffer_parameters"}),
              (std::vector<std::string>{"update_framebuffer_parameters(" + f + ",640,480,1,1,1,1,1)",
                                        "update_framebuffer_parameters(" + x + ",100,50,1,1,1,1,1)",
                                        "update_framebuffer_parameters(" + s + ",64,64,1,1,1,1,1)"}));
    rec().clear();
    rec().windowWidth = 800;
    rec().windowHeight = 600;
    gfx_start_frame();
    EXPECT_EQ(rec().texts({"update_framebuffer_parameters"}),
              (std::vector<std::string>{"update_framebuffer_parameters(" + f + ",800,600,1,1,1,1,1)",
                                        "update_framebuffer_parameters(" + x + ",800,600,1,1,1,1,1)"}));
    rec().clear();
    rec().windowWidth = 900; // same height: nothing is resized
    gfx_start_frame();
    EXPECT_TRUE(rec().texts({"update_framebuffer_parameters"}).empty());
}

TEST_F(Lifecycle, CopiesFromTheGamePictureConvertPositiveCorners) {
    window(640, 480);
    gfx_start_frame();
    rec().clear();
    // Only corners above 0 are converted. A top of 0 stays 0, where the formula for the next call
    // would make it 480 - 1 - 0 = 479.
    gfx_copy_framebuffer(5, 0, 0, 0, 0);
    gfx_copy_framebuffer(5, 0, 10, 10, 0); // 10 x 640 / 320 = 20; 480 - 1 - 10 x 480 / 240 = 459
    gfx_copy_framebuffer(5, 3, 10, 10, 1); // another source: unconverted, not flipped
    gfx_msaa_level = 4;
    // Source 0 is replaced by the game framebuffer here, and the negative corners pass through
    // unchanged.
    gfx_copy_framebuffer(5, 0, -1, -1, 1); // the back picture of a multisampled frame
    EXPECT_EQ(
        rec().texts({"copy_framebuffer"}),
        (std::vector<std::string>{"copy_framebuffer(5,0,0,0,1,0)", "copy_framebuffer(5,0,20,459,1,0)",
                                  "copy_framebuffer(5,3,10,10,0,1)",
                                  "copy_framebuffer(5," + std::to_string(game_framebuffer) + ",-1,-1,1,1)"}));
}

// Raising a height of 0 to 1 keeps the aspect ratio finite: 640 / 1 = 640.
TEST_F(Lifecycle, AMinimisedWindowCountsAsOnePixelHigh) {
    window(640, 480);
    rec().windowHeight = 0;
    gfx_start_frame();
    EXPECT_EQ(gfx_current_window_dimensions.height, 1u);
    EXPECT_FLOAT_EQ(gfx_current_window_dimensions.aspect_ratio, 640.0f);
}

// QF_WRAPFIX overrides the argument in both directions and is read again on each call; the
// argument counts only while the variable is unset.
TEST_F(Lifecycle, WrapFixEnvironmentDecides) {
    unsetenv("QF_WRAPFIX");
    gfx_set_wrap_fix(1);
    EXPECT_TRUE(g_wrap_fix);
    setenv("QF_WRAPFIX", "0", 1);
    gfx_set_wrap_fix(1);
    EXPECT_FALSE(g_wrap_fix);
    setenv("QF_WRAPFIX", "1", 1);
    gfx_set_wrap_fix(0);
    EXPECT_TRUE(g_wrap_fix);
    // The environment belongs to the whole process, so the variable must not stay set for later
    // tests.
    unsetenv("QF_WRAPFIX");
    gfx_set_overlay_scale(-2.0f);
    EXPECT_FLOAT_EQ(s_overlay_scale, 1.0f);
    gfx_set_overlay_scale(1.5f);
    EXPECT_FLOAT_EQ(s_overlay_scale, 1.5f);
    // TearDown does not reset the overlay scale, so the test puts it back itself.
    gfx_set_overlay_scale(1.0f);
}

} // namespace
