// "--gl-version 3.3 core" and "--debug-gl": the chosen context is tried first, the backend
// picks the core GLSL version and a vertex array, and programs build and draw on it.
#include <gtest/gtest.h>

#include <string>

#include "boot/main.h"
#include "gfx/combiner.h"
#include "gfx/gl/gfx_opengl.h"
#include "gl_context.h"

namespace {

TEST(ContextCore, ChosenVersionIsTriedFirst) {
    static char a0[] = "tamro", a1[] = "--gl-version", a2[] = "3.3 core", a3[] = "--debug-gl";
    static char* argv[] = {a0, a1, a2, a3, nullptr};
    sysSetArgs(4, argv);
    testing::internal::CaptureStderr();
    gltest::openRealBackend();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("SDL: created GL3.3core context"), std::string::npos) << err;
    // The GLSL version follows the version the GL reports (Mesa gives more than asked).
    const std::string glsl = gfx_opengl_glsl_version();
    EXPECT_NE(err.find("GL: using GLSL version " + glsl), std::string::npos) << err;
    ASSERT_GE(glsl.size(), 8u);
    EXPECT_EQ(glsl.substr(glsl.size() - 5), " core");
    EXPECT_GE(std::stoi(glsl), 330);
    EXPECT_NE(err.find("GL: using core profile or ES, watch out for errors"), std::string::npos) << err;
    EXPECT_NE(err.find("GL: version: "), std::string::npos) << "--debug-gl describes the GL";
    EXPECT_NE(err.find("GL: ARB_depth_clamp: "), std::string::npos);

    // A textured, fogged two-cycle program builds on the core context.
    for (const FilteringMode f : {FILTER_LINEAR, FILTER_THREE_POINT}) {
        gfx_opengl_api.set_texture_filter(f);
        const u64 texFog = 0x0000000008000800ull; // colour and alpha = texel 0
        ShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(texFog, 0x1 | 0x2 | 0x10 | (0xF << 8));
        ASSERT_NE(p, nullptr);
        gfx_opengl_api.clear_shaders();
    }
    gfx_opengl_api.set_texture_filter(FILTER_LINEAR);
}

} // namespace
