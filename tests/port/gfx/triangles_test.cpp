// Triangle set-up and batching: rejection, culling, near clipping, backend state, vertex
// emission, the batch split and the back-to-front sort of translucent room geometry.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "gfx/addr.h"
#include "gfx/combiner.h"
#include "gfx_test_common.h"

using gfxtest::fv;
using gfxtest::GfxTest;
using tst::DlBuilder;

namespace {

// The base fixture turns a vertex list and slot triples into a display list, runs it and hands
// back the triangle count, so a test can state its case as data. Tests that need the emitted
// floats or the backend calls read them from rec() afterwards.
class Triangles : public GfxTest {
  protected:
    // Loads float vertices into slots 0.. and draws the triangles, all with the shade combiner.
    size_t draw(const std::vector<PortFloatVtx>& v, const std::vector<std::array<u8, 3>>& tris,
                u32 geometry = 0, u32 extra = 0) {
        // The vertices are loaded after the geometry bits are set and before the triangles, which
        // name slots 0 to v.size() - 1. Several tests read rec().draws() straight after this
        // method returns, with no gfx_flush of their own, so the count must come from finished
        // draws.
        DlBuilder b = shadeList();
        b.extraGeometry(0, extra).setGeometry(geometry).floatVertices(static_cast<u32>(v.size()), 0,
                                                                      floatVerts(v));
        for (const auto& t : tris) {
            b.tri1(t[0], t[1], t[2]);
        }
        run(b.end());
        return drawnTris();
    }
};

// One row of the table: geometry holds the cull bits, extra the extra geometry bits, where 0x100
// turns the off-screen rejection off, and drawn is the triangle count that must reach the backend.
struct CullCase {
    const char* name;
    std::vector<PortFloatVtx> verts;
    u32 geometry;
    u32 extra;
    size_t drawn;
};

TEST_F(Triangles, RejectionAndCulling) {
    // Winding decides the facing. For ccw the edge cross product is 0.5 x 0.5 - 0 x 0 = 0.25,
    // positive, which is the front face; cw swaps two corners and gives -0.25, the back face.
    const auto ccw = std::vector<PortFloatVtx>{fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)};
    const auto cw = std::vector<PortFloatVtx>{fv(0, 0, 0, 1), fv(0, 0.5f, 0, 1), fv(0.5f, 0, 0, 1)};
    // With w 1 the left edge of the view is x = -1, and all three corners lie at -2 or beyond, so
    // the triangle can be dropped whole. No cull bit is set in its two rows, so its winding plays
    // no part.
    const auto left = std::vector<PortFloatVtx>{fv(-2, 0, 0, 1), fv(-3, 0, 0, 1), fv(-2, 0.5f, 0, 1)};
    // The three corners lie on the line y = x, so the cross product is 0.25 x 0.5 - 0.25 x 0.5 =
    // 0. Back culling must drop this borderline value too.
    const auto flat = std::vector<PortFloatVtx>{fv(0, 0, 0, 1), fv(0.25f, 0.25f, 0, 1), fv(0.5f, 0.5f, 0, 1)};
    const CullCase cases[] = {
        {"wholly left of the view", left, 0, 0, 0},
        {"left of the view with rejection off", left, 0, 0x100, 1},
        {"front face, back culling", ccw, GFX_GEO_CULL_BACK, 0, 1},
        {"back face, back culling", cw, GFX_GEO_CULL_BACK, 0, 0},
        {"front face, front culling", ccw, GFX_GEO_CULL_FRONT, 0, 0},
        {"back face, front culling", cw, GFX_GEO_CULL_FRONT, 0, 1},
        {"both culled", ccw, GFX_GEO_CULL_FRONT | GFX_GEO_CULL_BACK, 0, 0},
        {"zero area, back culling", flat, GFX_GEO_CULL_BACK, 0, 0},
        {"no culling", cw, 0, 0, 1},
    };
    for (const CullCase& c : cases) {
        // The recorder is emptied so that the count returned by draw() belongs to this row alone.
        rec().clear();
        // draw() adds geometry bits without removing others, so the cull bits of the row before
        // are cleared first. Without this, the front-culling rows would still carry the
        // back-culling bit and draw nothing.
        run(DlBuilder().clearGeometry(0xFFFFFFFF).extraGeometry(0, 0).end());
        EXPECT_EQ(draw(c.verts, {{0, 1, 2}}, c.geometry, c.extra), c.drawn) << c.name;
    }
}

// A triangle cut by the near plane keeps the part in front. One corner in front leaves a triangle;
// two leave a four-sided shape, drawn as two triangles. The plane is at w = 0.01, and the last row
// puts a corner exactly there: it must not count as in front, or a sliver would be drawn.
TEST_F(Triangles, NearClipping) {
    struct Case {
        const char* name;
        float w0, w1, w2;
        size_t drawn;
    } cases[] = {
        {"all in front", 1, 1, 1, 1},
        {"one in front: one smaller triangle", 1, -1, -1, 1},
        {"two in front: two triangles", 1, 1, -1, 2},
        {"none in front", -1, 0.01f, -1, 0},
    };
    for (const Case& c : cases) {
        rec().clear();
        // x and y are multiplied by the corner's own w, so x / w and y / w stay at 0.5 for either
        // sign. The rows therefore differ in the sign of w and not in the projected place.
        const size_t n = draw({fv(0, 0, 0, c.w0), fv(0.5f * c.w1, 0, 0, c.w1), fv(0, 0.5f * c.w2, 0, c.w2)},
                              {{0, 1, 2}}, 0, 0);
        EXPECT_EQ(n, c.drawn) << c.name;
    }
}

TEST_F(Triangles, ClippedVerticesInterpolateAndRoundColours) {
    // A in front (w 1, red 255), B and C behind (w -1, red 0): the edge A-B is cut at
    // t = 0.99 / 2.00 = 0.495, where red = 255 - 255 x 0.495 = 128.8, rounded half up: 129.
    draw({fv(0, 0, 0, 1, 255, 0, 0), fv(1, 0, 0, -1, 0, 0, 0), fv(0, 1, 0, -1, 0, 0, 0)}, {{0, 1, 2}});
    const auto d = rec().draws();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0]->vbo.size(), 3u * 7) << "x y z w and the shade colour's r g b";
    // Seven floats make a vertex, so index 7 starts the second one: 0 is x, 3 is w and 4 is red.
    // Its x of 0.495 also shows that the cut on edge A-B follows A; the cut on A-C would have x 0.
    const float* second = &d[0]->vbo[7];
    EXPECT_NEAR(second[0], 0.495f, 1e-6);
    EXPECT_NEAR(second[3], 0.01f, 1e-6) << "on the near plane";
    // The interpolated colour is rounded to a whole byte before it is divided by 255. Without that
    // step the value would be about 128.8 / 255, and the exact comparison would fail.
    EXPECT_FLOAT_EQ(second[4], 129.0f / 255.0f);
    EXPECT_FLOAT_EQ(d[0]->vbo[4], 1.0f) << "the unclipped vertex keeps its colour";
}

TEST_F(Triangles, The257thTriangleStartsANewDrawCall) {
    // All 257 triangles use the same three slots and the same state, so nothing but the batch
    // limit of 256 can split them.
    std::vector<std::array<u8, 3>> tris(257, {0, 1, 2});
    EXPECT_EQ(draw({fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)}, tris), 257u);
    const auto d = rec().draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0]->tris, 256u);
    // The recorded vbo holds the corners written out, three a triangle, even where the batch
    // shares its vertices by index. The number of distinct vertices is recorded separately.
    EXPECT_EQ(d[0]->vbo.size(), 256u * 3 * 7);
    EXPECT_EQ(d[1]->tris, 1u);
}

// A vertex that several triangles of a list share is written into the batch once, and the
// batch draws its triangles by index. A backend without indexed drawing gets the same corners
// written out: the same triangles, float for float.
TEST_F(Triangles, SharedVerticesAreWrittenOnceABatch) {
    const auto quad =
        std::vector<PortFloatVtx>{fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0.5f, 0.5f, 0, 1), fv(0, 0.5f, 0, 1)};
    // The third corner has w -1, so near clipping turns this triangle into two with four corners
    // between them.
    const auto behind = std::vector<PortFloatVtx>{fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, -1)};
    // The two expectation lists run in parallel, one entry for each draw the list must produce:
    // its triangles, and the distinct vertices written for them.
    struct Case {
        const char* name;
        std::function<void(DlBuilder&)> list;
        std::vector<size_t> tris, vertices; // per draw
    } cases[] = {
        {"two triangles over four slots",
         [&](DlBuilder& b) {
             // The command carries four triangles. The two entries that name slot 0 three times
             // fill it up and add nothing, which is why two triangles are expected over the four
             // slots.
             const u8 idx[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 0, 0}, {0, 0, 0}};
             b.floatVertices(4, 0, floatVerts(quad)).tri4(idx);
         },
         {2},
         {4}},
        {"the same three slots 257 times: the second batch writes them again",
         [&](DlBuilder& b) {
             // Sharing ends with the batch: the 257th triangle opens a second draw, whose indices
             // cannot reach the first draw's vertices, so the three are written again.
             b.floatVertices(3, 0, floatVerts(quad));
             for (int i = 0; i < 257; i++) {
                 b.tri1(0, 1, 2);
             }
         },
         {256, 1},
         {3, 3}},
        {"slots loaded again between triangles: the new vertices are added",
         [&](DlBuilder& b) {
             b.floatVertices(3, 0, floatVerts(quad)).tri1(0, 1, 2).tri1(0, 1, 2);
             // Loading a slot again makes it a new vertex, even where the values match the old
             // ones. The two first triangles share 3 vertices and the clipped one adds 4, which
             // gives 2 + 2 triangles over 7 vertices.
             b.floatVertices(3, 0, floatVerts(behind)).tri1(0, 1, 2);
         },
         {4},
         {3 + 4}}, // the near-clipped third: two triangles over its own four corners
        {"a rectangle: two triangles of their own corners",
         [&](DlBuilder& b) {
             // A rectangle's corners do not come from the vertex slots, so its two triangles share
             // none: 6 vertices, where a quad drawn from slots has 4.
             gfx_current_native_viewport = {0, 0, 320, 240};
             b.colorImage(0x00100000).otherMode(3u << 20, 0).fillRect(0, 0, 40, 40);
         },
         {2},
         {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 holds the draws made with indexed drawing, index 1 those made without it.
        std::vector<tst::GfxCall> drawn[2];
        const auto indexed = rec().rapi.draw_indexed_triangles;
        for (int flat = 0; flat < 2; flat++) {
            // A null entry in the backend table is how a backend says it has no indexed drawing;
            // the batch must then be sent as written-out corners.
            rec().rapi.draw_indexed_triangles = flat ? nullptr : indexed;
            rec().clear();
            DlBuilder b = shadeList();
            c.list(b);
            run(b.end());
            gfx_flush();
            // The calls are copied by value, because draws() gives pointers into the recorder and
            // the second pass clears it.
            for (const tst::GfxCall* d : rec().draws()) {
                drawn[flat].push_back(*d);
            }
            // The entry is put back before any assertion, since a failing ASSERT leaves the test
            // at once.
            rec().rapi.draw_indexed_triangles = indexed;
        }
        ASSERT_EQ(drawn[0].size(), c.tris.size());
        ASSERT_EQ(drawn[1].size(), c.tris.size());
        for (size_t i = 0; i < c.tris.size(); i++) {
            EXPECT_TRUE(drawn[0][i].indexed);
            EXPECT_EQ(drawn[0][i].tris, c.tris[i]);
            EXPECT_EQ(drawn[0][i].vertices, c.vertices[i]);
            EXPECT_FALSE(drawn[1][i].indexed);
            // The recorded call text and the floats must match exactly, so the two ways of drawing
            // may differ in how vertices are stored but not in what is drawn.
            EXPECT_EQ(drawn[1][i].text, drawn[0][i].text);
            EXPECT_EQ(drawn[1][i].vbo, drawn[0][i].vbo);
        }
    }
}

TEST_F(Triangles, StateChangesSplitBatches) {
    const u32 verts = floatVerts({fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)});
    DlBuilder b = shadeList();
    // Five triangles follow in all: three under the first state, one after the depth bias changes
    // and one after the primitive colour changes. The last two must share a draw, which gives 3 +
    // 2.
    b.floatVertices(3, 0, verts).tri1(0, 1, 2).tri1(0, 1, 2).tri1(0, 1, 2);
    b.depthBias(4).tri1(0, 1, 2);
    b.primColor(0, 0, 1, 2, 3, 4).tri1(0, 1, 2);
    run(b.end());
    gfx_flush();
    const auto d = rec().draws();
    ASSERT_EQ(d.size(), 2u) << "identical state shares a draw; the depth bias splits it";
    EXPECT_EQ(d[0]->tris, 3u);
    EXPECT_EQ(d[1]->tris, 2u) << "a colour change is vertex data, not state";
    // The bias is the last argument. Two calls for five triangles also show that unchanged depth
    // state is not sent again.
    const std::vector<std::string> depth = {"set_depth_mode(0,0,0,0,0,0)", "set_depth_mode(0,0,0,0,0,4)"};
    EXPECT_EQ(rec().texts({"set_depth_mode"}), depth);
}

TEST_F(Triangles, BackendStateFromOtherModes) {
    // z-buffer on, depth compare and write, depth mode 3 (bits 10-11), memory blending with
    // coverage x alpha: test, write, compare, zmode 0xC00; alpha blending.
    const u32 verts = floatVerts({fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)});
    // Viewport values carry two fraction bits: 640 / 4 = 160 and 480 / 4 = 120, as half size and
    // as centre. That spans 320 x 240, which doubles to the 640 x 480 expected below.
    const Vp vp = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
    // The exact rectangles are compared below, so the crop switch is set here and not taken as an
    // earlier test left it.
    g_safe_area_crop_enabled = false;
    DlBuilder b = shadeList();
    b.otherMode(gfxtest::kPersp, 0x10 | 0x20 | 0xC00 | 0x100000 | 0x1000 | 0x4000)
        .setGeometry(GFX_GEO_ZBUFFER)
        .moveMem(0x80, arena.put(vp))
        .scissor(0, 0, 1280, 960)
        .floatVertices(3, 0, verts)
        .tri1(0, 1, 2);
    run(b.end());
    gfx_flush();
    const std::vector<std::string> expected = {
        "set_depth_mode(1,1,1,0,3072,0)",
        "set_viewport(0,0,640,480)",
        "set_scissor(2,0,636,480)", // the scissor keeps off the outer columns: 1 to 318
        "set_use_alpha(1,0,0)",
    };
    EXPECT_EQ(rec().texts({"set_depth_mode", "set_viewport", "set_scissor", "set_use_alpha"}), expected);
    const auto d = rec().draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->vbo.size(), 3u * 8) << "use-alpha adds the shade alpha to the input";
}

TEST_F(Triangles, TextureCoordinateEmission) {
    // Texel-0 x shade, a 16 x 16 RGBA16 tile; the vertex sits at texel (8, 4).
    const tst::CombineSel tex = {1, 15, 4, 7, 1, 7, 4, 7};
    // The row gives the expected u as texel over texture width. shifts acts on s alone and uls is
    // in quarter texels, so 8 moves the origin by two texels: (8 - 2) / 16.
    struct Case {
        const char* name;
        u32 omh;
        u32 shifts;
        u32 uls;
        float u;
    } cases[] = {
        {"point sampling with perspective", gfxtest::kPersp, 0, 0, 8.0f / 16},
        {"without perspective: halved", 0, 0, 0, 4.0f / 16},
        {"bilinear: plus half a texel", gfxtest::kPersp | 0x2000, 0, 0, 8.5f / 16},
        {"shift 1 halves", gfxtest::kPersp, 1, 0, 4.0f / 16},
        {"shift 15 doubles", gfxtest::kPersp, 15, 0, 16.0f / 16},
        {"tile origin at texel 2", gfxtest::kPersp, 0, 8, 6.0f / 16},
    };
    for (const Case& c : cases) {
        // A new recorder for each row leaves this row's single draw in draws().
        tst::installRecordingBackend(640, 480);
        PortFloatVtx v = fv(0, 0, 0, 1);
        // Coordinates have five fraction bits, and the texture scale 0x8000 halves them. 8 x 32 x
        // 2 = 512 becomes 256, which is texel 8, and over a width of 16 that gives u = 0.5.
        v.s = 8 * 32 * 2; // scaled by 0x8000 / 65536
        v.t = 4 * 32 * 2;
        // Three copies of one point have no area. The triangle still reaches the backend because
        // no cull bit is set, and any corner can then be checked.
        const u32 verts = floatVerts({v, v, v});
        DlBuilder b;
        // Tile edges name the last texel, in quarter texels, so 15 x 4 stands for a width of 16.
        // The origin uls is added to both s edges, which moves the tile without resizing it.
        b.combine(tex, gfxtest::kNone)
            .otherMode(c.omh, 0)
            .texture(0x8000, 0x8000, 0, 0)
            .textureImage(0, 2, 15, 0x70200000)
            .setTile(0, 2, 4, 0, 0, 0, 0, 4, 0, 0, 4, c.shifts)
            .loadTile(0, 0, 0, 15 * 4, 15 * 4)
            .tileSize(0, c.uls, 0, c.uls + 15 * 4, 15 * 4)
            .extraGeometry(0, 0x100)
            .floatVertices(3, 0, verts)
            .tri1(0, 1, 2);
        run(b.end());
        gfx_flush();
        const auto d = rec().draws();
        ASSERT_EQ(d.size(), 1u) << c.name;
        ASSERT_EQ(d[0]->vbo.size(), 3u * 9) << c.name << ": position, u v, shade rgb";
        EXPECT_FLOAT_EQ(d[0]->vbo[4], c.u) << c.name;
        // t has no shift and no origin in any row, so its value follows from the mode bits: 4 /
        // 16, halved without perspective, plus half a texel when a filter bit is set.
        EXPECT_FLOAT_EQ(d[0]->vbo[5], 4.0f / 16 * (c.omh & gfxtest::kPersp ? 1.0f : 0.5f) +
                                          ((c.omh & 0x3000) ? 0.5f / 16 : 0.0f))
            << c.name;
    }
}

TEST_F(Triangles, AStateChangeBetweenTrianglesReachesTheNextOne) {
    // Two triangles of one list, texel 0 x shade over a 16 x 16 RGBA16 tile, the vertex at
    // texel (8, 4); a command between them must show in the second triangle's vertices.
    const tst::CombineSel tex = {1, 15, 4, 7, 1, 7, 4, 7};
    const auto tile16 = [](DlBuilder& b, u32 shifts) { b.setTile(0, 2, 4, 0, 0, 0, 0, 4, 0, 0, 4, shifts); };
    struct Case {
        const char* name;
        std::function<void(DlBuilder&)> change;
        // A vertex has 9 floats: four of position, u v and the shade rgb. Grayscale adds four, and
        // the shade combiner drops u v and leaves 7.
        size_t floats; // of the second triangle's vertex
        float u, v;
    } cases[] = {
        {"nothing", [](DlBuilder&) {}, 9, 8.0f / 16, 4.0f / 16},
        {"tile origin moved to texel 2", [](DlBuilder& b) { b.tileSize(0, 8, 0, 8 + 15 * 4, 15 * 4); }, 9,
         6.0f / 16, 4.0f / 16},
        {"tile shift 1", [&](DlBuilder& b) { tile16(b, 1); }, 9, 4.0f / 16, 4.0f / 16},
        {"bilinear filtering", [](DlBuilder& b) { b.otherMode(gfxtest::kPersp | 0x2000, 0); }, 9, 8.5f / 16,
         4.5f / 16},
        {"perspective off", [](DlBuilder& b) { b.otherMode(0, 0); }, 9, 4.0f / 16, 2.0f / 16},
        {"an 8 x 8 texture loaded",
         [](DlBuilder& b) {
             // The load replaces the texture with one half as wide, so the same texel (8, 4) is
             // now divided by 8 and u becomes 1.
             b.textureImage(0, 2, 7, 0x70300000)
                 .setTile(0, 2, 2, 0, 0, 0, 0, 3, 0, 0, 3, 0)
                 .loadTile(0, 0, 0, 7 * 4, 7 * 4)
                 .tileSize(0, 0, 0, 7 * 4, 7 * 4);
         },
         9, 8.0f / 8, 4.0f / 8},
        {"grayscale on", [](DlBuilder& b) { b.grayscale(true); }, 13, 8.0f / 16, 4.0f / 16},
        {"shade combiner", [](DlBuilder& b) { b.combine(gfxtest::kShade, gfxtest::kNone); }, 7, 0, 0},
        {"the slots loaded again at texel (4, 12)",
         [&](DlBuilder& b) {
             PortFloatVtx w = fv(0, 0, 0, 1);
             w.s = 4 * 32 * 2;
             w.t = 12 * 32 * 2;
             b.floatVertices(3, 0, floatVerts({w, w, w}));
         },
         9, 4.0f / 16, 12.0f / 16},
    };
    for (const Case& c : cases) {
        tst::installRecordingBackend(640, 480);
        PortFloatVtx v = fv(0, 0, 0, 1);
        v.s = 8 * 32 * 2; // scaled by 0x8000 / 65536
        v.t = 4 * 32 * 2;
        DlBuilder b;
        b.combine(tex, gfxtest::kNone)
            .otherMode(gfxtest::kPersp, 0)
            .texture(0x8000, 0x8000, 0, 0)
            .textureImage(0, 2, 15, 0x70200000);
        tile16(b, 0);
        b.loadTile(0, 0, 0, 15 * 4, 15 * 4)
            .tileSize(0, 0, 0, 15 * 4, 15 * 4)
            .extraGeometry(0, 0x100)
            .floatVertices(3, 0, floatVerts({v, v, v}))
            .tri1(0, 1, 2);
        c.change(b);
        b.tri1(0, 1, 2);
        run(b.end());
        gfx_flush();
        // A change may or may not split the batch. Joining the floats of all draws puts the second
        // triangle at 3 x 9 = 27 in both cases.
        std::vector<float> vbo;
        for (const auto* d : rec().draws()) {
            vbo.insert(vbo.end(), d->vbo.begin(), d->vbo.end());
        }
        ASSERT_EQ(vbo.size(), 3 * 9 + 3 * c.floats) << c.name;
        // The first triangle must keep the values of its own time, although the change comes
        // before the batch is flushed.
        EXPECT_FLOAT_EQ(vbo[4], 8.0f / 16) << c.name << ": the first triangle";
        // Without a texture, floats 4 and 5 of a vertex are colours, so there is no u v to
        // compare.
        if (c.floats > 7) {
            EXPECT_FLOAT_EQ(vbo[27 + 4], c.u) << c.name;
            EXPECT_FLOAT_EQ(vbo[27 + 5], c.v) << c.name;
        }
    }
}

TEST_F(Triangles, TranslucentRoomBatchesDrawFarthestFirst) {
    // Four triangles with w sums 3, 9, 9, 6; x tells them apart.
    std::vector<PortFloatVtx> v;
    const float ws[4] = {1, 3, 3, 2};
    for (int t = 0; t < 4; t++) {
        for (int k = 0; k < 3; k++) {
            // The third corner is lifted by 0.02 to give the triangle an area. The first corner
            // sits at x = 0.1 x t, and that is the value used below to recognise it.
            v.push_back(fv(0.1f * t + 0.01f * k, 0.01f * k * (k == 2), 0, ws[t]));
        }
    }
    v[2].x = 0.1f * 0, v[2].y = 0.1f;
    DlBuilder b = shadeList();
    // Depth compare is on in the mode bits, but GFX_GEO_ZBUFFER is not set, so the batch is drawn
    // once and not as a solid and a fringe pass. The single draw asserted below depends on that.
    b.otherMode(gfxtest::kPersp, 0x100000 | 0x10).floatVertices(12, 0, floatVerts(v)).extraGeometry(0, 0x100);
    for (u8 t = 0; t < 4; t++) {
        b.tri1(3 * t, 3 * t + 1, 3 * t + 2);
    }
    // The switch stays on until after the flush, as the batch may still be pending when the list
    // ends. It goes off again before the assertions, which may leave the test early.
    s_qol_room_xlu_depth = 1;
    run(b.end());
    gfx_flush();
    s_qol_room_xlu_depth = 0;
    const auto d = rec().draws();
    ASSERT_EQ(d.size(), 1u);
    const size_t perTri = d[0]->vbo.size() / 4;
    // The triangles have equal float counts, so the first float of every quarter is the x of a
    // triangle's first corner.
    const float order[4] = {d[0]->vbo[0], d[0]->vbo[perTri], d[0]->vbo[2 * perTri], d[0]->vbo[3 * perTri]};
    EXPECT_FLOAT_EQ(order[0], 0.1f) << "w 9, first of the equal pair";
    EXPECT_FLOAT_EQ(order[1], 0.2f) << "w 9, equal keys keep their order";
    EXPECT_FLOAT_EQ(order[2], 0.3f) << "w 6";
    EXPECT_FLOAT_EQ(order[3], 0.0f) << "w 3, nearest last";
}

TEST_F(Triangles, ClampedTileLargerThanItsTextureIsClampedInTheShader) {
    // An 8 x 8 RGBA16 texture (16-byte lines) under a 16 x 16 tile clamped on both axes.
    const tst::CombineSel tex = {1, 15, 4, 7, 1, 7, 4, 7};
    DlBuilder b;
    b.combine(tex, gfxtest::kNone)
        .otherMode(gfxtest::kPersp, 0)
        .texture(0x8000, 0x8000, 0, 0)
        .textureImage(0, 2, 7, 0x70200000)
        .setTile(0, 2, 2, 0, 0, 0, 2, 3, 0, 2, 3, 0)
        .loadTile(0, 0, 0, 7 * 4, 7 * 4)
        .tileSize(0, 0, 0, 15 * 4, 15 * 4)
        .extraGeometry(0, 0x100)
        .floatVertices(3, 0, floatVerts({fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)}))
        .tri1(0, 1, 2);
    run(b.end());
    gfx_flush();
    // Clamping in the sampler would stop at the texture's edge, after 8 texels, while the tile
    // runs on to 16 and must repeat the texture once before it clamps.
    const std::vector<std::string> sampler = {"set_sampler_parameters(0,0,0,0,0)"};
    EXPECT_EQ(rec().texts({"set_sampler_parameters"}), sampler) << "the sampler wraps; the shader clamps";
    const std::vector<std::string> created = {"create_and_load_new_shader(0000000001080108:00000300)"};
    EXPECT_EQ(rec().texts({"create_and_load_new_shader"}), created) << "clamp bits s and t of texture 0";
    const auto d = rec().draws();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0]->vbo.size(), 3u * 11) << "position, u v, two clamp limits, shade rgb";
    // The limit is the centre of the tile's last texel in units of the texture's width: 15.5 / 8 =
    // 1.9375. A value above 1 lets the texture repeat inside the tile.
    EXPECT_FLOAT_EQ(d[0]->vbo[6], (16 - 0.5f) / 8);
    EXPECT_FLOAT_EQ(d[0]->vbo[7], (16 - 0.5f) / 8);
}

TEST_F(Triangles, WrapFixRepeatsATileSmallerThanItsTexture) {
    // A 16 x 16 RGBA16 texture under an 8 x 8 tile, unclamped; the vertex at texel (12, 4).
    const tst::CombineSel tex = {1, 15, 4, 7, 1, 7, 4, 7};
    // With the fix the coordinate is folded into the tile, 12 mod 8 = 4, so u is 0.25 and not
    // 0.75. t is at texel 4, already inside the tile, and must be the same in both passes.
    for (const bool fix : {false, true}) {
        tst::installRecordingBackend(640, 480);
        g_wrap_fix = fix;
        PortFloatVtx v = fv(0, 0, 0, 1);
        v.s = 12 * 32 * 2;
        v.t = 4 * 32 * 2;
        DlBuilder b;
        b.combine(tex, gfxtest::kNone)
            .otherMode(gfxtest::kPersp, 0)
            .texture(0x8000, 0x8000, 0, 0)
            .textureImage(0, 2, 15, 0x70200000)
            .setTile(0, 2, 4, 0, 0, 0, 0, 4, 0, 0, 4, 0)
            .loadTile(0, 0, 0, 15 * 4, 15 * 4)
            .tileSize(0, 0, 0, 7 * 4, 7 * 4)
            .extraGeometry(0, 0x100)
            .floatVertices(3, 0, floatVerts({v, v, v}))
            .tri1(0, 1, 2);
        run(b.end());
        gfx_flush();
        const auto d = rec().draws();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_FLOAT_EQ(d[0]->vbo[4], fix ? 4.0f / 16 : 12.0f / 16) << (fix ? "12 mod 8" : "as given");
        EXPECT_FLOAT_EQ(d[0]->vbo[5], 4.0f / 16);
    }
    // The switch is a global that installing a new backend does not stand in for, so it is turned
    // off for the tests that follow.
    g_wrap_fix = false;
}

// Draws two translucent triangles with the room sort on and the z-buffer set. The z-buffer bit is
// what sets this apart from the sort test above and brings in the two passes.
class TranslucentSplit : public Triangles {
  protected:
    void drawTranslucent() {
        DlBuilder b = shadeList();
        b.otherMode(gfxtest::kPersp, 0x100000 | 0x10).setGeometry(GFX_GEO_ZBUFFER).extraGeometry(0, 0x100);
        b.floatVertices(3, 0, floatVerts({fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)}));
        b.tri1(0, 1, 2).tri1(0, 1, 2);
        s_qol_room_xlu_depth = 1;
        run(b.end());
        gfx_flush();
        s_qol_room_xlu_depth = 0;
    }
};

TEST_F(TranslucentSplit, DepthTestedBatchIsDrawnSolidThenFringe) {
    drawTranslucent();
    // Shade combiner 0x10001000 with use-alpha; solid adds 0x4000, fringe 0x20000000.
    // The first program is loaded by its creation (the shader list stores it as current), so
    // no separate load_shader precedes the solid pass's.
    const std::vector<std::string> expected = {
        "set_depth_mode(1,0,1,0,0,0)",
        "load_shader(0000000010001000:00004001)",
        "set_depth_mode(1,1,1,0,0,0)",
        "draw_triangles(48,2)",
        "load_shader(0000000010001000:20000001)",
        "set_depth_mode(1,0,1,0,0,0)",
        "draw_triangles(48,2)",
        "load_shader(0000000010001000:00000001)",
    };
    EXPECT_EQ(rec().texts({"set_depth_mode", "load_shader", "draw_triangles"}), expected);
}

TEST_F(TranslucentSplit, SwitchedOffItIsDrawnOnce) {
    // The variable is set before the list runs and removed afterwards, so that other tests in the
    // same process see the default, which is to split.
    setenv("QF_QOLXLU_SPLIT", "0", 1);
    drawTranslucent();
    EXPECT_EQ(rec().draws().size(), 1u);
    unsetenv("QF_QOLXLU_SPLIT");
}

TEST_F(Triangles, WideVertexLayoutFlushesBeforeTheBufferOverflows) {
    gfx_refusal_reset();
    // Four colour inputs (prim, shade, prim alpha, env), texel 0 and 1 in alpha, fog,
    // grayscale and use-alpha, both textures clamped on both axes: 4 + 2 x 4 + 4 + 4 + 4 x 4
    // = 36 floats a vertex, so 256 triangles would need 27,648 floats of 24,576.
    const tst::CombineSel wide = {3, 4, 10, 5, 1, 2, 4, 3};
    DlBuilder b;
    b.combine(wide, gfxtest::kNone)
        .otherMode(gfxtest::kPersp, 0xC0000000u | 0x1000)
        .grayscale(true)
        .texture(0x8000, 0x8000, 0, 0)
        .textureImage(0, 2, 7, 0x70200000);
    // The second tile starts at word 0x10, which is 128 bytes on and directly behind the first
    // load, so the two textures do not overlap. The tiles span 16 x 16 texels over 8 x 8 loaded,
    // which is what calls for the clamp limits.
    for (u32 t = 0; t < 2; t++) {
        // 128 bytes loaded: 8 rows of the 8-texel line, so both axes clamp (the wide layout).
        b.setTile(0, 2, 2, 0x10 * t, t, 0, 2, 3, 0, 2, 3, 0)
            .tileSize(t, 0, 0, 15 * 4, 15 * 4)
            .loadBlock(t, 63, 0);
    }
    b.extraGeometry(0, 0x100).floatVertices(
        3, 0, floatVerts({fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)}));
    // One triangle more than the 256 a batch may hold, yet here the float limit must be met first.
    for (int i = 0; i < 257; i++) {
        b.tri1(0, 1, 2);
    }
    // The capture spans the run and the flush, since a batch can be sent, and a message written,
    // in either.
    testing::internal::CaptureStderr();
    run(b.end());
    gfx_flush();
    const std::string log = testing::internal::GetCapturedStderr();
    const auto d = rec().draws();
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d[0]->vbo.size() / (3 * d[0]->tris), 36u);
    // 227 triangles take 227 x 108 = 24,516 floats, and one more would need 24,624. The limit
    // counts written-out corners: these triangles share three slots, and the batch must still end
    // here.
    EXPECT_EQ(d[0]->tris, 227u) << "24,576 / 108 floats a triangle";
    // The remaining 30 triangles are all in the second draw, so none is lost at the split.
    EXPECT_EQ(d[0]->tris + d[1]->tris, 257u);
    // Drawn whole in two batches: nothing was refused, so nothing is reported as an error.
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
}

} // namespace
