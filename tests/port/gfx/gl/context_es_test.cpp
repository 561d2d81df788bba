// "--gl-version 3.0 es": a GLES 3.0 context, GLSL "300 es", and programs with three-point
// filtering build on it.
#include <gtest/gtest.h>

#include <string>

#include "boot/main.h"
#include "gfx/gl/gfx_opengl.h"
#include "gl_context.h"

namespace {

// Asks for a GLES 3.0 context through the command-line arguments, set before the backend opens,
// then builds two programs on it. The captured log tells which context was made; without the ES
// one the test is skipped.
TEST(ContextEs, EsContextBuildsThreePointPrograms) {
    static char a0[] = "tamro", a1[] = "--gl-version", a2[] = "3.0 es";
    static char* argv[] = {a0, a1, a2, nullptr};
    sysSetArgs(3, argv);
    testing::internal::CaptureStderr();
    gltest::openRealBackend();
    const std::string err = testing::internal::GetCapturedStderr();
    if (err.find("SDL: created GL3.0es context") == std::string::npos) {
        GTEST_SKIP() << "no GLES 3.0 context here:\n" << err;
    }
    EXPECT_STREQ(gfx_opengl_glsl_version(), "300 es");
    gfx_opengl_api.set_texture_filter(FILTER_THREE_POINT);
    const u64 tex = 0x0000000008000800ull;
    EXPECT_NE(gfx_opengl_api.create_and_load_new_shader(tex, 0x1), nullptr);
    // Bit 12 makes the options 0x1001 instead of 0x1, so this is a second program with the same
    // combiner.
    EXPECT_NE(gfx_opengl_api.create_and_load_new_shader(tex, 0x1 | (1u << 12)), nullptr) << "with blur";
}

} // namespace
