// The backend's environment switches, read once per process: texture dumps (QF_TEXDUMP) and
// the GPU frame timer (QF_PERFSTAT).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/gl/gfx_opengl.h"
#include "gl_context.h"
#include "tempdir.h"

namespace {

// Drives the real GL backend with its debug switches on and checks what comes out: dumped files,
// stderr text and captured pixels. The fixture sets the variables before it opens the backend,
// because a switch already read would keep its old value. The tests then call the backend through
// its function table, and the capture test relies on a copy onto the window to register a source.
// The timer's two helper functions are tested without the fixture, as they need only their
// arguments.
class BackendSwitches : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QF_TEXDUMP", "1", 1);
        setenv("QF_PERFSTAT", "1", 1);
        setenv("QF_PCDUMP_SRC", "gamefb", 1);
        setenv("QF_PCDUMP_AB", "1", 1);
        gltest::openRealBackend();
    }
};

TEST_F(BackendSwitches, UploadsAreDumpedAsPpmAndRawFiles) {
    tst::TempDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The dump goes to a texdump folder below the current directory, so the test moves into a
    // temporary one and makes the folder before the first upload.
    ASSERT_EQ(mkdir("texdump", 0755), 0);
    const u32 tex = gfx_opengl_api.new_texture();
    gfx_opengl_api.select_texture(0, tex, false);
    // Two RGBA texels. As 2x1 the PPM keeps 10 20 30 and 50 60 70 (0a 14 1e 32 3c 46) and drops
    // the alphas 40 and 80; the raw file keeps all eight bytes.
    const std::vector<u8> two = {10, 20, 30, 40, 50, 60, 70, 80};
    gfx_opengl_api.upload_texture(two.data(), 2, 1, false);
    std::vector<u8> fire(16 * 14 * 4, 7);
    gfx_opengl_api.upload_texture(fire.data(), 16, 14, false);
    // The third upload must be named t001, not t002: the 16x14 one before it is numbered as
    // fire000.
    gfx_opengl_api.upload_texture(two.data(), 1, 2, false);
    ASSERT_EQ(chdir(old), 0);

    EXPECT_EQ(tst::readFile(dir.file("texdump/t000_2x1_mip0.ppm")),
              std::string("P6\n2 1\n255\n") + std::string("\x0a\x14\x1e\x32\x3c\x46", 6));
    EXPECT_EQ(tst::readFile(dir.file("texdump/t000_2x1_mip0.rgba32")), std::string(two.begin(), two.end()));
    EXPECT_TRUE(tst::fileExists(dir.file("texdump/fire000_16x14_mip0.ppm")));
    EXPECT_TRUE(tst::fileExists(dir.file("texdump/t001_1x2_mip0.rgba32")))
        << "the fire texture has its own counter";
}

// The test machine's renderer draws on the processor: its elapsed-time queries read the frame
// interval (or seconds at first), so the timer says why it gives no figure and gives none.
TEST_F(BackendSwitches, GpuTimerGivesNoFigureForARendererThatDrawsOnTheProcessor) {
    // The expected message holds only for a processor renderer, so on another machine the test
    // stops here.
    ASSERT_TRUE(gfx_gl_renderer_draws_on_cpu(gfx_opengl_renderer_string())) << gfx_opengl_renderer_string();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 600; i++) {
        gfx_opengl_api.start_frame();
        gfx_opengl_api.end_frame();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("PERFSTAT gpu timer off: ") + gfx_opengl_renderer_string() +
                       " draws on the processor"),
              std::string::npos)
        << err;
    // The "off" message has a space after "gpu", so it cannot match this search for a printed
    // figure.
    EXPECT_EQ(err.find("PERFSTAT gpu="), std::string::npos) << err;
    EXPECT_EQ(err.find("PERFSTAT gpu timer on"), std::string::npos) << err;
}

TEST(GpuTimer, RenderersThatDrawOnTheProcessorAndPlausibleResults) {
    const struct {
        const char* renderer;
        bool cpu;
    } renderers[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI Software Rasterizer", true},
        {"swrast", true},
        {"Example GPU 3000 (generic driver)", false},
        {"", false},
        {nullptr, false},
    };
    // An empty or null name must give false, so the pointer has to be checked before it is
    // searched.
    for (const auto& r : renderers) {
        EXPECT_EQ(gfx_gl_renderer_draws_on_cpu(r.renderer), r.cpu) << (r.renderer ? r.renderer : "(null)");
    }
    // A frame begun 33.3 ms before its result was read drew in 33.3 ms at most; 9.8 s is no
    // drawing time at all.
    EXPECT_TRUE(gfx_gl_timer_result_plausible(2'500'000, 33'333'333));
    // The limit is inclusive: a result equal to the whole interval still passes. Both arguments
    // are in nanoseconds.
    EXPECT_TRUE(gfx_gl_timer_result_plausible(33'333'333, 33'333'333));
    EXPECT_FALSE(gfx_gl_timer_result_plausible(9'765'000'000ull, 33'333'333));
}

TEST_F(BackendSwitches, CaptureFromTheCompositedSource) {
    tst::TempDir dir;
    const std::string path = dir.file("shot.ppm");
    u32 w = 0, h = 0, msaa = 0;
    bool depth = false;
    ASSERT_TRUE(gfx_opengl_framebuffer_info(0, &w, &h, &msaa, &depth));
    testing::internal::CaptureStderr();
    // With gamefb chosen, a missing source makes the capture fail instead of falling back to the
    // window.
    EXPECT_FALSE(gfx_opengl_dump_bound_fbo(w, h, path.c_str())) << "nothing was composited yet";
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find(
            "dump_bound_fbo: QF_PCDUMP_SRC=gamefb unavailable (no matching composited source); no capture "
            "written"),
        std::string::npos)
        << err;
    EXPECT_FALSE(tst::fileExists(path));

    // A picture of the window's size copied onto the window, unflipped, is read from its source.
    const int fb = gfx_opengl_api.create_framebuffer();
    gfx_opengl_api.update_framebuffer_parameters(fb, w, h, 1, false, true, false, false);
    // The clear must land in the new framebuffer, so it is bound first; the window is bound again
    // before the copy.
    gfx_opengl_api.start_draw_to_framebuffer(fb, 1.0f);
    gfx_opengl_set_region_clear_color(0, 1, 1);
    gfx_opengl_api.clear_region(true, false, 0, 0, static_cast<int>(w), static_cast<int>(h));
    gfx_opengl_api.start_draw_to_framebuffer(0, 0.0f);
    gfx_opengl_api.copy_framebuffer(0, fb, -1, -1, false, false);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(gfx_opengl_dump_bound_fbo(w, h, path.c_str()));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("capture: readback source = gamefb (window back buffer not used)"), std::string::npos)
        << err;
    const std::string data = tst::readFile(path);
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    // Three bytes a pixel after the header: 640 by 480 would give 15 + 921600 bytes. The cast
    // keeps the product out of 32-bit arithmetic.
    ASSERT_EQ(data.size(), header.size() + static_cast<size_t>(w) * h * 3);
    // Clear colour 0, 1, 1 reads back as 00 ff ff. The explicit length is needed because the first
    // byte is zero and would end the literal.
    EXPECT_EQ(data.substr(header.size(), 3), std::string("\x00\xff\xff", 3));

    // A flipped copy changes the picture: it no longer counts as the source.
    gfx_opengl_api.copy_framebuffer(0, fb, -1, -1, true, false);
    // Only the return value is tested, since the file from the earlier capture still exists.
    EXPECT_FALSE(gfx_opengl_dump_bound_fbo(w, h, path.c_str()));
}

} // namespace
