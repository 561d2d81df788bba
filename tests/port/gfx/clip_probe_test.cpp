// The clip probe (QF_QOLGRATE): scissors that clip inside the viewport are counted, each
// other-mode key is logged once, and a later draw under it is logged when its batch is drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gfx/clip_probe.h"
#include "gfx_test_common.h"

using gfxtest::fv;
using tst::DlBuilder;

namespace {

class ClipProbe : public gfxtest::GfxTest {};

TEST_F(ClipProbe, ClippedDrawsAreCountedAndSampled) {
    setenv("QF_QOLGRATE", "1", 1);
    g_safe_area_crop_enabled = false;
    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
    const u32 verts = floatVerts({fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)});
    DlBuilder b = shadeList();
    // The scissor over the whole screen keeps off column 0: (1, 240) 318 x 240 natively.
    b.moveMem(0x80, arena.put(full)).scissor(0, 0, 1280, 960).floatVertices(3, 0, verts).tri1(0, 1, 2);
    b.scissor(0, 0, 1280, 960).tri1(0, 1, 2);
    testing::internal::CaptureStderr();
    run(b.end());
    gfx_flush();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_clip_probe.portal_scissors, 2u);
    EXPECT_EQ(g_clip_probe.clipdraws, 2u);
    EXPECT_EQ(g_clip_probe.clipbox_logged, 1u);
    EXPECT_EQ(g_clip_probe.clip_logged, 1u);
    EXPECT_EQ(g_clip_probe.clip_tris, 2u) << "both triangles ended in one batch";
    EXPECT_NE(err.find("D1122QOL f=0 clipbox om_l=0x00000000 clip=(2,0 636x480) view=(0,0 640x480) "
                       "raw=(1,240 318x240)"),
              std::string::npos)
        << err;
    EXPECT_NE(
        err.find("D1122QOL f=0 clipdraw om_l=0x00000000 tris=2 tiles=0..0 tmem=(0x000,0x000) fmt=0 siz=0 "
                 "tile=0x0 src=(nil)+0 texid=0 game_raw=(1,240 318x240) game_px=(2,0 636x480) "
                 "view_px=(0,0 640x480)"),
        std::string::npos)
        << err;
}

TEST_F(ClipProbe, OffByDefault) {
    unsetenv("QF_QOLGRATE");
    g_safe_area_crop_enabled = false;
    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
    DlBuilder b = shadeList();
    b.moveMem(0x80, arena.put(full)).scissor(0, 0, 1280, 960);
    b.floatVertices(3, 0, floatVerts({fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)})).tri1(0, 1, 2);
    run(b.end());
    gfx_flush();
    EXPECT_EQ(g_clip_probe.portal_scissors, 0u);
    EXPECT_EQ(g_clip_probe.clipdraws, 0u);
}

} // namespace
