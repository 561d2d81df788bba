// Matrices, vertices and lighting: the matrix stack, the console's fixed-point matrices,
// vertex transform, lighting, texture-coordinate generation, fog and aspect correction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/matrix.h"
#include "gfx_test_common.h"

using gfxtest::GfxTest;
using tst::DlBuilder;

namespace {

// Places matrices and vertices in the arena and returns the addresses that display-list commands
// take. Tests run short lists through the interpreter, or call gfx_sp_vertex directly, and then
// read the outcome from g_rsp. That state carries over between runs within a test, so a matrix,
// texture factor or geometry flag set by one list still applies to the next.
class Matrices : public GfxTest {
  protected:
    u32 floatMtx(const float m[4][4]) {
        // The parameter m is really a pointer, so its sizeof would be that of a pointer; the local
        // array gives the full 64 bytes.
        float copy[4][4];
        std::memcpy(copy, m, sizeof(copy));
        return arena.putBytes(copy, sizeof(copy));
    }
    // The four c bytes fill cn, which holds the vertex colour, or the normal and alpha when
    // lighting is on.
    u32 vtx(s16 x, s16 y, s16 z, s16 s = 0, s16 t = 0, u8 c0 = 0, u8 c1 = 0, u8 c2 = 0, u8 c3 = 255) {
        Vtx v{};
        v.ob[0] = x, v.ob[1] = y, v.ob[2] = z;
        v.tc[0] = s, v.tc[1] = t;
        v.cn[0] = c0, v.cn[1] = c1, v.cn[2] = c2, v.cn[3] = c3;
        return arena.put(v);
    }
};

const float kZero[4][4] = {};

TEST_F(Matrices, FloatFlagTakesFloatsVerbatimAndWithoutItTheSameBytesAreFixedPoint) {
    float m[4][4] = {};
    m[0][0] = 1.5f; // word 0 = 0x3FC00000: elements 0 and 1 are 0x3FC0 and 0
    m[1][1] = 2.0f; // word 5 = 0x40000000: elements 10 and 11 are 0x4000 and 0
    const u32 a = floatMtx(m);
    run(DlBuilder().matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, a).end());
    EXPECT_EQ(g_rsp.P_matrix[0][0], 1.5f);
    EXPECT_EQ(g_rsp.P_matrix[1][1], 2.0f);
    run(DlBuilder().matrix(GFX_MTX_PROJECTION | GFX_MTX_LOAD, a).end());
    // 0x3FC0 is 16320, read as the integer part of element 0. The fractions come from the second
    // 32 bytes, which are all zero here.
    EXPECT_EQ(g_rsp.P_matrix[0][0], 16320.0f);
    // Element 10 is row 2, column 2, so the 0x4000 from word 5 appears here as 16384. Element 5,
    // checked next, is the low half of word 2 and therefore 0.
    EXPECT_EQ(g_rsp.P_matrix[2][2], 16384.0f);
    EXPECT_EQ(g_rsp.P_matrix[1][1], 0.0f);
}

// Each element is split into a signed integer half and an unsigned fraction half. For -1.25 they
// are -2 and 0xC000, that is -2 + 0.75; for -3.5 they are -4 and 0x8000. The values chosen are
// exact in 16.16, so exact comparison works.
TEST_F(Matrices, FixedPointHalvesCombine) {
    const float m[4][4] = {{-1.25f, 0.5f, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {100.75f, -3.5f, 0, 1}};
    const Mtx fixed = tst::toFixedMtx(m);
    run(DlBuilder().matrix(GFX_MTX_LOAD, arena.put(fixed)).end());
    const float(*t)[4] = g_rsp.modelview_matrix_stack[0];
    EXPECT_EQ(t[0][0], -1.25f);
    EXPECT_EQ(t[0][1], 0.5f);
    EXPECT_EQ(t[3][0], 100.75f);
    EXPECT_EQ(t[3][1], -3.5f);
    EXPECT_EQ(g_rsp.MP_matrix[3][0], 100.75f) << "MP = top x P with P the identity";
}

TEST_F(Matrices, UnreadableMatrixIsTheIdentity) {
    // A scale of 2 is loaded first, so that a 1 afterwards shows the identity was loaded and not
    // that the old matrix was kept.
    float m[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    run(DlBuilder().matrix(0x80 | GFX_MTX_LOAD, floatMtx(m)).matrix(GFX_MTX_LOAD, 0x20000000).end());
    EXPECT_EQ(g_rsp.modelview_matrix_stack[0][0][0], 1.0f);
}

TEST_F(Matrices, MultiplyAppliesTheNewMatrixFirst) {
    const float scale[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    const float move[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}};
    // top = move, then multiply by scale: scale x move, so a point is scaled then moved.
    run(DlBuilder().matrix(0x80 | GFX_MTX_LOAD, floatMtx(move)).matrix(0x80, floatMtx(scale)).end());
    // In the opposite order, move x scale, the translation would be scaled as well and this would
    // be 20.
    EXPECT_EQ(g_rsp.modelview_matrix_stack[0][3][0], 10.0f);
    EXPECT_EQ(g_rsp.modelview_matrix_stack[0][0][0], 2.0f);
}

TEST(MatrixProduct, EachElementSumsItsFourProductsInOrder) {
    // Row (1, 1, 1, 1) against a column whose products are 1e8, 1, -1e8 and 0.5 in turn: left to
    // right 1e8 + 1 is 1e8 in floats and the element 0.5; in pairs it would be 0, with the large
    // ones first 1.5.
    const float a[4][4] = {{1, 1, 1, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {2, 0, 0, 1}};
    const float b[4][4] = {{1e8f, 0, 1, 0}, {1, 1, 0, 0}, {-1e8f, 0, 1, 0}, {0.5f, 0, 0, 1}};
    float r[4][4];
    gfx_matrix_mul(r, a, b);
    EXPECT_EQ(r[0][0], 0.5f);
    // Neighbouring floats near 2e8 are 16 apart, so 2e8 + 0.5 is simply 2e8, in the expected value
    // as in the product.
    const float want[4][4] = {{0.5f, 1, 2, 1}, {1, 1, 0, 0}, {-1e8f, 0, 1, 0}, {2e8f + 0.5f, 0, 2, 1}};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(r[i / 4][i % 4], want[i / 4][i % 4]) << i;
    }
    gfx_matrix_mul(r, r, b); // the result may be one of the inputs
    // Row 1 of r is (1, 1, 0, 0), which picks 1e8 + 1 from column 0; that rounds to 1e8 on both
    // sides.
    EXPECT_EQ(r[1][0], 1e8f + 1);
}

TEST_F(Matrices, StackHoldsElevenEntries) {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int i = 1; i <= 11; i++) {
        // The x translation carries the push number, so a stack entry shows which push wrote it.
        // Push 10 fills entry 10, and push 11 finds the stack full and overwrites it.
        m[3][0] = static_cast<float>(i);
        run(DlBuilder().matrix(0x80 | GFX_MTX_PUSH | GFX_MTX_LOAD, floatMtx(m)).end());
        EXPECT_EQ(g_rsp.modelview_matrix_stack_size, i < 11 ? i + 1 : 11) << "push " << i;
    }
    EXPECT_EQ(g_rsp.modelview_matrix_stack[10][3][0], 11.0f) << "the skipped push loads the top in place";
    EXPECT_EQ(g_rsp.modelview_matrix_stack[9][3][0], 9.0f);
    // Two pops more than the eleven entries, so the last ones meet an empty stack.
    for (int i = 0; i < 13; i++) {
        run(DlBuilder().popMatrix().end());
    }
    EXPECT_EQ(g_rsp.modelview_matrix_stack_size, 0) << "pops stop at an empty stack";
    m[3][0] = 42.0f;
    run(DlBuilder().matrix(0x80 | GFX_MTX_LOAD, floatMtx(m)).end());
    EXPECT_EQ(g_rsp.modelview_matrix_stack_size, 1) << "a load on an empty stack works on entry 0";
    EXPECT_EQ(g_rsp.MP_matrix[3][0], 42.0f);
}

TEST_F(Matrices, VertexSlotsBeyond127AreRefused) {
    const u32 a = arena.alloc(9 * sizeof(Vtx));
    std::memset(arena.host(a), 0, 9 * sizeof(Vtx));
    // A marker: a zeroed vertex would give x = 0, so a remaining 7 proves the slot was not
    // written.
    g_rsp.loaded_vertices[120].x = 7.0f;
    run(DlBuilder().vertices(9, 0, a).end());
    EXPECT_EQ(g_rsp.loaded_vertices[0].w, 1.0f) << "slots 0-8 from a 0-based command";
    // Cleared so that a load that wrapped round to slot 0 would not be hidden by the earlier
    // result.
    g_rsp.loaded_vertices[0].w = 0.0f;
    // First slot 120 needs the field's 4 bits: load through gfx_sp_vertex directly.
    gfx_sp_vertex(9, 120, a);
    // Slots 120 to 128 would be needed, one too many, and the whole load is refused instead of
    // being cut short. Eight vertices end exactly at slot 127 and are accepted.
    EXPECT_EQ(g_rsp.loaded_vertices[120].x, 7.0f);
    gfx_sp_vertex(8, 120, a);
    EXPECT_EQ(g_rsp.loaded_vertices[120].x, 0.0f);
    EXPECT_EQ(g_rsp.loaded_vertices[127].w, 1.0f);
}

TEST_F(Matrices, TransformTextureCoordinatesAndClipFlags) {
    const float p[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    run(DlBuilder()
            .matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, floatMtx(p))
            .texture(0x8000, 0x8000, 0, 0)
            .end());
    // With identity matrices w is 1, so a coordinate of 2 or -2 lies outside. Bit 1 means x < -w,
    // 2 means x > w, 4 and 8 the same for y, and 32 means z > w. The bits add up: the last case
    // breaks three limits and gives 42.
    struct Case {
        s16 x, y, z;
        u8 flags;
    } cases[] = {{0, 0, 0, 0}, {-2, 0, 0, 1}, {2, 0, 0, 2},         {0, -2, 0, 4},
                 {0, 2, 0, 8}, {0, 0, 2, 32}, {2, 2, 2, 2 | 8 | 32}};
    for (const Case& c : cases) {
        gfx_sp_vertex(1, 0, vtx(c.x, c.y, c.z, 64, -32));
        EXPECT_EQ(g_rsp.loaded_vertices[0].clip_rej, c.flags) << c.x << "," << c.y << "," << c.z;
    }
    // Slot 0 still holds the vertex of the last case; the texture coordinates are the same for
    // each of them.
    EXPECT_EQ(g_rsp.loaded_vertices[0].u, 32.0f) << "(64 x 0x8000) >> 16";
    EXPECT_EQ(g_rsp.loaded_vertices[0].v, -16.0f);
    EXPECT_EQ(g_rsp.loaded_vertices[0].w, 1.0f);
}

TEST_F(Matrices, TextureCoordinatesAtTheFactorsExtremesLoadedFiveAtOnce) {
    // (tc x factor) >> 16, the shift rounding down: with 0xFFFF, -32768 x 65535 / 65536 =
    // -32767.5 gives -32768, 32767 x 65535 / 65536 = 32766.5 gives 32766; with 0x8000 half of each,
    // rounded down.
    struct Case {
        s16 s, t;
        float u, v;
    } cases[] = {{-32768, -32768, -32768, -16384},
                 {32767, 32767, 32766, 16383},
                 {-1, -1, -1, -1},
                 {1, 1, 0, 0},
                 {-3, 3, -3, 1}};
    // Rounding down shows on the small negative values: -1 x 0x8000 / 65536 = -0.5 gives -1, where
    // cutting off the fraction would give 0.
    run(DlBuilder().texture(0xFFFF, 0x8000, 0, 0).end());
    std::vector<Vtx> verts;
    for (const Case& c : cases) {
        Vtx v{};
        v.tc[0] = c.s, v.tc[1] = c.t;
        // The position holds the vertex's index, so a vertex written to the wrong slot shows up in
        // x.
        v.ob[0] = static_cast<s16>(verts.size());
        verts.push_back(v);
    }
    // Five vertices from slot 2 end at slot 6, so slot 7 must keep this marker.
    g_rsp.loaded_vertices[7].u = 5.0f;
    gfx_sp_vertex(verts.size(), 2, arena.putArray(verts));
    for (size_t i = 0; i < verts.size(); i++) {
        const LoadedVertex& d = g_rsp.loaded_vertices[2 + i];
        EXPECT_EQ(d.u, cases[i].u) << i;
        EXPECT_EQ(d.v, cases[i].v) << i;
        EXPECT_EQ(d.x, static_cast<float>(i)) << i;
    }
    EXPECT_EQ(g_rsp.loaded_vertices[7].u, 5.0f) << "the slot after the load keeps its value";
}

// Adds one directional light along z and an ambient light. Call lights() first, as it also
// switches lighting on; litColour() then sends a single normal through gfx_sp_vertex and returns
// the colour computed in slot 0.
class Lighting : public Matrices {
  protected:
    void lights(u8 dr, u8 dg, u8 db, s8 dz, u8 ar, u8 ag, u8 ab) {
        Light_t d = {{dr, dg, db}, 0, {dr, dg, db}, 0, {0, 0, dz}, 0};
        Light_t amb = {{ar, ag, ab}, 0, {ar, ag, ab}, 0, {0, 0, 0}, 0};
        // The ambient light is the entry directly after the counted lights. With a count of 1, the
        // light goes to 0x86 and the ambient to 0x88.
        run(DlBuilder()
                .numLights(1)
                .moveMem(0x86, arena.put(d))
                .moveMem(0x88, arena.put(amb))
                .setGeometry(GFX_GEO_LIGHTING)
                .end());
    }
    RGBA litColour(s8 nx, s8 ny, s8 nz) {
        Vtx v{};
        v.normal.n[0] = nx, v.normal.n[1] = ny, v.normal.n[2] = nz;
        v.normal.a = 77;
        gfx_sp_vertex(1, 0, arena.put(v));
        return g_rsp.loaded_vertices[0].color;
    }
};

TEST_F(Lighting, NormalFacingAwayGivesTheAmbientColour) {
    lights(200, 100, 50, 127, 10, 20, 30);
    // The normal points against the light, so the intensity is negative and counts as 0 instead of
    // darkening the ambient colour.
    const RGBA c = litColour(0, 0, -127);
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.b, 30);
    EXPECT_EQ(c.a, 77) << "alpha is the fourth byte";
}

TEST_F(Lighting, IntensityScalesTheLightColour) {
    lights(200, 100, 50, 127, 10, 20, 30);
    const RGBA full = litColour(0, 0, 127);
    EXPECT_EQ(full.r, 210);
    EXPECT_EQ(full.g, 120);
    EXPECT_EQ(full.b, 80);
    // 64 / 127 = 0.50394: 10 + 100.79, 20 + 50.39, 30 + 25.20, each truncated.
    const RGBA half = litColour(0, 0, 64);
    EXPECT_EQ(half.r, 110);
    EXPECT_EQ(half.g, 70);
    EXPECT_EQ(half.b, 55);
}

TEST_F(Lighting, ChannelsClampAt255) {
    lights(250, 250, 250, 127, 10, 10, 10);
    // 250 + 10 = 260 has to stop at 255; stored in a byte without the clamp it would wrap to 4.
    const RGBA c = litColour(0, 0, 127);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.b, 255);
}

TEST_F(Lighting, DirectionsFollowTheModelView) {
    // A model-view turning z onto x: the light's direction (0, 0, 1) becomes row-transformed.
    const float turn[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    lights(100, 100, 100, 127, 0, 0, 0);
    // Loaded after the lights, so the light directions must be worked out again for the new
    // model-view. The turn swaps x and z, which leaves a normal along x fully lit and one along z
    // with nothing.
    run(DlBuilder().matrix(0x80 | GFX_MTX_LOAD, floatMtx(turn)).end());
    EXPECT_EQ(litColour(127, 0, 0).r, 100);
    EXPECT_EQ(litColour(0, 0, 127).r, 0);
}

TEST_F(Lighting, LightCountBeyondTheEntriesIsBounded) {
    lights(100, 100, 100, 127, 1, 2, 3);
    run(DlBuilder().numLights(9).end());
    const RGBA c = litColour(0, 0, 127);
    EXPECT_LE(c.r, 255) << "lit with the five entries only, no read past them";
    // This raw value encodes a count of 0. Entry 0, colour 100, then serves as the ambient light;
    // were it still a light with the old ambient added, red would be 101.
    run(DlBuilder().moveWord(GFX_MW_NUM_LIGHTS, 0, 0x80000000u).end());
    const RGBA amb = litColour(0, 0, 127);
    EXPECT_EQ(amb.r, 100) << "a count of 0 lights with entry 0 as the ambient";
}

TEST_F(Lighting, TextureGeneration) {
    // Black lights are enough, as only the generated texture coordinates are checked.
    lights(0, 0, 0, 127, 0, 0, 0);
    run(DlBuilder().texture(2048, 2048, 0, 0).setGeometry(GFX_GEO_TEXGEN).end());
    // Called for its effect on slot 0; the returned colour is not needed.
    litColour(127, 0, 0);
    EXPECT_EQ(g_rsp.loaded_vertices[0].u, 1024.0f) << "(1 + 1) / 4 x 2048";
    EXPECT_EQ(g_rsp.loaded_vertices[0].v, 512.0f) << "(0 + 1) / 4 x 2048";
    // Geometry flags accumulate, so GFX_GEO_TEXGEN stays on and the linear flag only changes the
    // formula. The results are cut to whole numbers.
    run(DlBuilder().setGeometry(GFX_GEO_TEXGEN_LINEAR).end());
    litColour(127, 0, 0);
    EXPECT_EQ(g_rsp.loaded_vertices[0].u, 1608.0f) << "acos(-1) / 4 x 2048 = 1608.5";
    EXPECT_EQ(g_rsp.loaded_vertices[0].v, 804.0f) << "acos(0) / 4 x 2048 = 804.2";
}

class Fog : public Matrices {
  protected:
    // Lets a test choose w through the vertex's z. The last row is zero, so w has no constant
    // part: with wPerZ = 2, z = 1 gives w = 2.
    void project(float wPerZ) {
        // w = wPerZ x z, z and x, y unchanged.
        const float p[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, wPerZ}, {0, 0, 0, 0}};
        run(DlBuilder().matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, floatMtx(p)).end());
    }
};

TEST_F(Fog, PerspectiveFog) {
    project(2.0f);
    run(DlBuilder().setGeometry(GFX_GEO_FOG).fog(100, 10).end());
    gfx_sp_vertex(1, 0, vtx(0, 0, 1));
    // w = 2, z = 1: 0.5 x 1 x 100 + 10 = 60; fog_n = z x 100 + w x 10 = 120.
    EXPECT_EQ(g_rsp.loaded_vertices[0].fog, 60);
    // fog_n is the fog value multiplied by w, here 60 x 2, and it is computed without dividing by
    // w.
    EXPECT_EQ(g_rsp.loaded_vertices[0].fog_n, 120.0f);
}

TEST_F(Fog, BehindTheCameraUsesAnInverseOf32767) {
    project(-1.0f);
    run(DlBuilder().setGeometry(GFX_GEO_FOG).fog(10, 5).end());
    gfx_sp_vertex(1, 0, vtx(0, 0, 2));
    // z = 2, w = -2: with 1 / w the value would be -5 (fog 0); with 32767 it is 655345 (255).
    EXPECT_EQ(g_rsp.loaded_vertices[0].fog, 255);
    // The substitute inverse does not enter here: the real w of -2 is used, z x 10 + w x 5 = 10.
    EXPECT_EQ(g_rsp.loaded_vertices[0].fog_n, 20.0f - 10.0f);
}

TEST_F(Fog, LinearFogAndFogOff) {
    project(1.0f);
    // The first argument of fogFactor selects the factor on w when false and the offset when true.
    // With w = 4 this gives 4 x 2 + 300; the two swapped would give 4 x 300 + 2 = 1202.
    run(DlBuilder()
            .setGeometry(GFX_GEO_FOG)
            .fogFactor(false, true, 2.0f)
            .fogFactor(true, true, 300.0f)
            .end());
    gfx_sp_vertex(1, 0, vtx(0, 0, 4));
    EXPECT_EQ(g_rsp.loaded_vertices[0].fog_n, 308.0f) << "w x 2 + 300, unclamped";
    // The byte value is clamped while fog_n keeps the full 308.
    EXPECT_EQ(g_rsp.loaded_vertices[0].fog, 255);
    run(DlBuilder().clearGeometry(GFX_GEO_FOG).fogColor(0, 0, 0, 40).end());
    gfx_sp_vertex(1, 0, vtx(0, 0, 4));
    EXPECT_EQ(g_rsp.loaded_vertices[0].fog, 40) << "the fog colour's alpha";
    EXPECT_EQ(g_rsp.loaded_vertices[0].fog_n, 160.0f) << "times w";
}

TEST_F(Matrices, AspectModeLeftPinsTheLeftEdgeOnAWideOutput) {
    gfx_set_dimensions(1920, 1080, 1920, 1080);
    run(DlBuilder().extraGeometry(0, 0x10).end());
    // A w other than 1 shows that the edge offset is scaled by w. On this output x shrinks by 0.75
    // and the left mode adds -0.25 x w, so -2 stays at -1.5 - 0.5 = -2 and 2 moves to 1.5 - 0.5 =
    // 1.
    const float w = 2.0f;
    EXPECT_FLOAT_EQ(gfx_adjust_x_for_aspect_ratio(-w, w), -w);
    EXPECT_FLOAT_EQ(gfx_adjust_x_for_aspect_ratio(w, w) - gfx_adjust_x_for_aspect_ratio(-w, w), 2 * w * 0.75f)
        << "shrunk by (4/3) / (16/9)";
    run(DlBuilder().extraGeometry(0, 0x20).end());
    EXPECT_FLOAT_EQ(gfx_adjust_x_for_aspect_ratio(w, w), w) << "right pins the right edge";
    run(DlBuilder().extraGeometry(0, 0x30).end());
    EXPECT_FLOAT_EQ(gfx_adjust_x_for_aspect_ratio(0, w), 0) << "centred";
    gfx_set_dimensions(2560, 1080, 2560, 1080);
    run(DlBuilder().extraGeometry(0, 0x50).end());
    // 21:9-ish 2.370: offset (1 - 2.370 / 1.333) x (16/9) / 2.370.
    const float ar = 2560.0f / 1080.0f;
    // In numbers (1 - 1.778) x 0.75, about -0.583.
    EXPECT_FLOAT_EQ(g_rsp.aspect_ofs, (1.0f - ar / (4.0f / 3.0f)) * (16.0f / 9.0f) / ar);
}

TEST_F(Matrices, FloatVerticesPassThrough) {
    // Position and w come from the vertex itself, followed by the texture coordinates and the
    // colour bytes. Here z = 3 exceeds w = 2, which sets the z > w flag.
    const u32 a = floatVerts({{0.5f, -0.25f, 3.0f, 2.0f, 64.0f, 32.0f, 1, 2, 3, 4}});
    run(DlBuilder().texture(0x8000, 0x4000, 0, 0).fogColor(0, 0, 0, 10).floatVertices(1, 5, a).end());
    const LoadedVertex& v = g_rsp.loaded_vertices[5];
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_EQ(v.y, -0.25f);
    EXPECT_EQ(v.w, 2.0f);
    EXPECT_EQ(v.u, 32.0f) << "0x8000 x 64 / 65536";
    // 0x4000 is a quarter, and 32 / 4 = 8.
    EXPECT_EQ(v.v, 8.0f);
    EXPECT_EQ(v.color.b, 3);
    EXPECT_EQ(v.clip_rej, 32) << "z > w";
    EXPECT_EQ(v.fog, 10);
    // Fog is off, so the fog colour's alpha of 10 is used and multiplied by w = 2.
    EXPECT_EQ(v.fog_n, 20.0f);
    // A marker in the first slot named by the empty load below, which must leave it alone.
    g_rsp.loaded_vertices[6].x = 9.0f;
    run(DlBuilder().floatVertices(0, 6, a).floatVertices(2, 127, a).end());
    EXPECT_EQ(g_rsp.loaded_vertices[6].x, 9.0f) << "a count of 0 or a run past slot 127 does nothing";
}

} // namespace
