// Traces of 2-cycle texturing (QF_D229 texture units, QF_D172 multi-texture draws): which
// draws are counted, what the lines say, and how many are logged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gfx_test_common.h"

using gfxtest::fv;
using tst::DlBuilder;

namespace {

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

class TriTraces : public gfxtest::GfxTest {
  protected:
    // Cycle 1: texel 0 x shade; cycle 2: texel 1 x combined. Tile 0 at word 0, tile 1 at 0x100.
    std::string drawTwoCycle(int tris, u32 geometry, bool lod = false, u32 tile1Fmt = 0) {
        const tst::CombineSel c1 = {1, 15, 4, 7, 1, 7, 4, 7};
        const tst::CombineSel c2 = {2, 15, 0, 7, 0, 7, 2, 7};
        DlBuilder b;
        b.combine(c1, c2)
            .otherMode(gfxtest::kPersp | (1u << 20), 0)
            .otherModeH(16, 1, lod ? 1u << 16 : 0) // the word command derives the LOD switch
            .texture(0x8000, 0x8000, 0, 0)
            .setTile(0, 2, 4, 0, 0, 0, 0, 4, 0, 0, 4, 0)
            .setTile(tile1Fmt, 2, 4, 0x100, 1, 0, 0, 4, 0, 0, 4, 0)
            .setGeometry(geometry)
            .extraGeometry(0, 0x100)
            .floatVertices(3, 0, floatVerts({fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)}));
        for (int i = 0; i < tris; i++) {
            b.tri1(0, 1, 2);
        }
        testing::internal::CaptureStderr();
        run(b.end());
        gfx_flush();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(TriTraces, TextureUnitsOfTwoCycleDraws) {
    setenv("QF_D229", "1", 1);
    const std::string err = drawTwoCycle(13, 0);
    EXPECT_EQ(countOf(err, "D229: texunit"), 12u) << "the first twelve units";
    EXPECT_NE(err.find("D229: texunit0 first=0 lodoff=0 tile=0 tmem=0 fmt=0 siz=2 | "), std::string::npos)
        << err;
    EXPECT_NE(err.find("D229: texunit1 first=0 lodoff=1 tile=1 tmem=256 fmt=0 siz=2 | "), std::string::npos)
        << err;
    EXPECT_NE(err.find("same_tmem_as_other=0"), std::string::npos) << err;
}

TEST_F(TriTraces, LevelOfDetailPicksTheTilesOfBothUnits) {
    setenv("QF_D229", "1", 1);
    // With LOD on both units sample the first tile ...
    std::string err = drawTwoCycle(1, 0, true);
    EXPECT_NE(err.find("D229: texunit1 first=0 lodoff=0 tile=0 tmem=0 "), std::string::npos) << err;
    // ... unless the base-tile option is on and tile 1 is another load of another format.
    g_detail_base_tile = true;
    err = drawTwoCycle(1, 0, true, 3);
    EXPECT_NE(err.find("D229: texunit1 first=0 lodoff=1 tile=1 tmem=256 fmt=3 "), std::string::npos) << err;
    g_detail_base_tile = false;
}

TEST_F(TriTraces, MultiTextureDrawsUnlit) {
    setenv("QF_D172", "1", 1);
    const std::string err = drawTwoCycle(41, 0);
    EXPECT_EQ(countOf(err, "D172: multitex tri"), 40u);
    EXPECT_NE(err.find("tex_lod=0 first=0 | cfg1[tile=1 tmem=256 fmt=0 siz=2] | SAMPLED0=tile0(tmem=0) "
                       "SAMPLED1=tile1(tmem=256 fmt=0) | geometry_mode=00000000 LIGHTING=off | TEXEL1_addr="),
              std::string::npos)
        << err;
}

TEST_F(TriTraces, MultiTextureDrawsLitAreAlwaysLogged) {
    setenv("QF_D172", "1", 1);
    const std::string err = drawTwoCycle(45, GFX_GEO_LIGHTING);
    EXPECT_EQ(countOf(err, "LIGHTING=ON <-- D219 SUSPECT"), 45u);
}

} // namespace
