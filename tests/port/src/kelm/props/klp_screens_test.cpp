// Monitor screens: the game's quads found in switch nodes, corners, recess and backing moves,
// and the programme fitted onto an HD pane, on a 40 x 30 quad in the z = 0 plane.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "caff_builder.h"
#include "chr_model.h"
#include "kelm/props/kelmprops.h"

namespace {

using klct::ChrModel;
using klct::mtxCmd;

const Gfx_le kVtx{0x04000000u, 0};
const Gfx_le kEnd{0xB8000000u, 0};

// Only positions are filled in; the other vertex fields stay zero. The number of corners given
// decides the vertex count.
std::vector<Vertex> quadVerts(const std::vector<std::array<s16, 3>>& c) {
    std::vector<Vertex> v(c.size());
    for (size_t i = 0; i < c.size(); i++) {
        for (int a = 0; a < 3; a++) {
            v[i].coord.s[a] = c[i][size_t(a)];
        }
    }
    return v;
}

// The header points into sw, so a copied Monitor would still refer to the first one's vector. The
// order of sw matters: a found screen's part is its index there.
struct Monitor {
    ChrModel m;
    std::vector<ModelNode*> sw;
    Monitor() {
        ModelNode* root = m.header(0);
        m.dl(root, {mtxCmd(0), kVtx, kEnd});
        sw.push_back(
            m.dl(root, {mtxCmd(0), kVtx, kEnd}, quadVerts({{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}})));
        // Under another matrix; a degenerate quad; five vertices (not a plain quad).
        sw.push_back(
            m.dl(root, {mtxCmd(1), kVtx, kEnd}, quadVerts({{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}})));
        // All four points lie on the x axis, so no normal can be formed and the node yields no
        // screen.
        sw.push_back(
            m.dl(root, {mtxCmd(0), kVtx, kEnd}, quadVerts({{0, 0, 0}, {40, 0, 0}, {80, 0, 0}, {0, 0, 0}})));
        sw.push_back(m.dl(root, {mtxCmd(0), kVtx, kEnd},
                          quadVerts({{0, 0, 5}, {0, 20, 5}, {0, 20, 25}, {0, 0, 25}, {0, 0, 0}})));
        // Taken after the last push_back, since growth of the vector would move the array and
        // leave the header with a stale pointer.
        m.hdr.Switches = sw.data();
        m.hdr.numSwitches = 4;
        m.hdr.numMatrices = 2;
    }
};

// The axis rows are u, v and the normal n, here x, y and z. size is the longer side, 40, and
// offsets along n are shares of it: 0.4 is 1 % and 0.8 is 2 %.
KlpScreen flatScreen(int corners = 0) {
    KlpScreen s{};
    s.axis[0][0] = 1;
    s.axis[1][1] = 1;
    s.axis[2][2] = 1;
    s.hi[0] = 40;
    s.hi[1] = 30;
    s.size = 40;
    s.quad = 1;
    s.corners = corners;
    return s;
}

// Matrix 0 has three candidate nodes but two screens: the degenerate node is dropped without
// leaving a gap, so the second result is s[1] with part 3.
TEST(KlpScreens, FoundInTheFirstSwitchesUnderTheBodyMatrix) {
    Monitor mon;
    KlpScreen s[4];
    ASSERT_EQ(klpFindScreens(&mon.m.hdr, 0, s), 2);
    const float want[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; r++) {
        for (int a = 0; a < 3; a++) {
            EXPECT_FLOAT_EQ(s[0].axis[r][a], want[r][a]) << r << a;
        }
    }
    EXPECT_EQ(s[0].lo[0], 0.0f);
    EXPECT_EQ(s[0].hi[0], 40.0f);
    EXPECT_EQ(s[0].hi[1], 30.0f);
    EXPECT_EQ(s[0].size, 40.0f);
    EXPECT_EQ(s[0].quad, 1);
    EXPECT_EQ(s[0].part, 0);
    // The side screen: u along y, n = u x (0 20 20) = (20*20, 0, 0) / |.| = +x, v = n x u = +z.
    EXPECT_EQ(s[1].part, 3);
    EXPECT_EQ(s[1].quad, 0);
    EXPECT_FLOAT_EQ(s[1].axis[0][1], 1);
    EXPECT_FLOAT_EQ(s[1].axis[2][0], 1);
    EXPECT_FLOAT_EQ(s[1].axis[1][2], 1);
    EXPECT_EQ(s[1].hi[1], 20.0f);
    EXPECT_EQ(s[1].size, 20.0f);
    ASSERT_EQ(klpFindScreens(&mon.m.hdr, 1, s), 1);
    EXPECT_EQ(s[0].part, 1);
}

// A corner's bit is 1 shifted by its place in the quad's vertex order, so (40, 30) gives 4 and all
// four together are 0xF. The reach is about 0.4 on each axis separately, not a distance: (0.3,
// 0.3, 0.3) is 0.52 from its corner and still counts.
TEST(KlpScreens, CornersFaceAndBacking) {
    struct Corner {
        float p[3];
        int bits;
    } corners[] = {
        {{0.3f, 0.3f, 0.3f}, 1}, {{40.5f, 30, 0}, 0},     {{40, 30.4f, 0}, 4},
        {{0, 30, 0.41f}, 0},     {{39.7f, 0, -0.39f}, 2},
    };
    for (const Corner& c : corners) {
        KlpScreen s = flatScreen();
        klpScreenCorners(&s, c.p);
        EXPECT_EQ(s.corners, c.bits) << c.p[0] << " " << c.p[1] << " " << c.p[2];
    }
    // 2 % of 40 behind the plane: z = -0.8.
    struct Move {
        float p[3];
        int corners;
        bool moved;
    } face[] = {
        {{20, 15, 0.39f}, 0xF, true},  {{40.39f, 15, 0}, 0xF, true}, {{40.5f, 15, 0}, 0xF, false},
        {{20, 15, 0.41f}, 0xF, false}, {{20, 15, 0}, 0x7, false},
    };
    // A point moves only when all four corner bits are set; with 0x7 even the quad's centre stays.
    // klpScreenFace changes p in place, hence the copy, and x is kept even at 40.39, past the
    // edge.
    for (const Move& m : face) {
        KlpScreen s = flatScreen(m.corners);
        float p[3] = {m.p[0], m.p[1], m.p[2]};
        EXPECT_EQ(klpScreenFace(&s, 1, p), m.moved ? 1 : 0) << m.p[0] << " " << m.p[2];
        EXPECT_FLOAT_EQ(p[2], m.moved ? -0.8f : m.p[2]);
        EXPECT_EQ(p[0], m.p[0]);
    }
    Move backing[] = {
        {{20, 15, 2}, 0, true},
        {{20, 15, 2.1f}, 0, false},
        {{44, 15, -2}, 0, true},
        {{44.1f, 15, 0}, 0, false},
    };
    // Backing needs no corner bits and reaches further: 2 off the plane on either side and 4 past
    // the edge in x. Points are set onto the plane at -0.8, not pushed back by a fixed amount, so
    // z = -2 comes forward. The colour turns opaque black only with a move.
    for (const Move& m : backing) {
        KlpScreen s = flatScreen();
        float p[3] = {m.p[0], m.p[1], m.p[2]};
        u32 argb = 0xFF112233u;
        EXPECT_EQ(klpScreenBacking(&s, 1, p, &argb), m.moved ? 1 : 0) << m.p[0] << " " << m.p[2];
        EXPECT_FLOAT_EQ(p[2], m.moved ? -0.8f : m.p[2]);
        EXPECT_EQ(argb, m.moved ? 0xFF000000u : 0xFF112233u);
    }
}

// Triangles over four shared vertices (buffer 0, indices 0..3), one draw, one picture.
struct Face {
    std::vector<KlmTri> tris;
    std::vector<int> meshTri;
    int draw[2] = {0, 0}, vbo[2] = {0, 0};
    int vi[2][3] = {{0, 1, 2}, {0, 2, 3}};
    KlPropMesh mesh{};
    int picOrd[1] = {0};
    // The mesh view of this face (set on use: a Face may have been copied).
    KlPropMesh* m() {
        mesh.n = 2;
        mesh.draw = draw;
        mesh.vbo = vbo;
        mesh.vi = vi;
        return &mesh;
    }
    KlTex tex[1]{};
    // Corners run round the rectangle in the quad's order, and vi cuts it along the diagonal from
    // corner 0 to corner 2. w is the height along the normal, the same for all four.
    Face(float u0, float v0, float u1, float v1, float w = 0, const char* texName = "bezel") {
        const float c[4][3] = {{u0, v0, w}, {u1, v0, w}, {u1, v1, w}, {u0, v1, w}};
        for (int t = 0; t < 2; t++) {
            KlmTri tri{};
            for (int k = 0; k < 3; k++) {
                std::memcpy(tri.pos[k], c[vi[t][k]], sizeof tri.pos[k]);
            }
            tris.push_back(tri);
            meshTri.push_back(t);
        }
        std::snprintf(tex[0].name, sizeof tex[0].name, "%s", texName);
    }
};

TEST(KlpScreens, FitOntoASmallerCentredPane) {
    Face f(4, 3, 36, 27); // 20 % smaller on each axis, centred
    KlpScreen s = flatScreen();
    testing::internal::CaptureStderr();
    klpScreenFit(&s, "Ptv1Z", 0, f.tris.data(), f.meshTri.data(), 2, f.m(), f.picOrd, f.tex, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(s.fit, 1);
    EXPECT_EQ(s.fitlo[0], 4.0f);
    EXPECT_EQ(s.fitlo[1], 3.0f);
    EXPECT_EQ(s.fithi[0], 36.0f);
    EXPECT_EQ(s.fithi[1], 27.0f);
    EXPECT_NE(
        err.find("kelmprops: Ptv1Z screen 0: the HD pane is 4..36 x 3..27, Quillfern's quad 0..40 x 0..30, "
                 "programme fitted to the pane (D940)\n"),
        std::string::npos)
        << err;
    // The programme's corners: the pane's, 1 % of the size (0.4) in front.
    Monitor mon;
    float q[4][3];
    // The node's own vertices span 0..40 x 0..30, so corners at the pane's bounds show that the
    // fit overrides them.
    klpScreenQuadOf(s, mon.sw[0], q);
    const float want[4][3] = {{4, 3, 0.4f}, {36, 3, 0.4f}, {36, 27, 0.4f}, {4, 27, 0.4f}};
    for (int c = 0; c < 4; c++) {
        for (int a = 0; a < 3; a++) {
            EXPECT_FLOAT_EQ(q[c][a], want[c][a]) << c << " " << a;
        }
    }
}

// The first two panes are refused with a log line: 80 x 30 is 2400 against the quad's 1200, and
// 12..44 is centred on 28 instead of 20. The other three are passed over silently; the last two
// have the very bounds that fit in the test before, so only the picture's name or the full corner
// mask decides.
TEST(KlpScreens, ScreensLeftAlone) {
    struct Case {
        const char* what;
        Face face;
        int corners;
        const char* log; // null: nothing said
    };
    // Faces move when pushed and when the vector grows, so c.face.m() is called only in the loop,
    // once they have settled.
    std::vector<Case> cases;
    cases.push_back({"twice the area", Face(-20, 0, 60, 30), 0, ", not a screen's size: left alone (D940)"});
    cases.push_back({"off centre", Face(12, 3, 44, 27), 0, ", not a screen's size: left alone (D940)"});
    cases.push_back({"not flat", Face(4, 3, 36, 27, 1), 0, nullptr});
    cases.push_back({"own placeholder", Face(4, 3, 36, 27, 0, "_0x008C4635_screen"), 0, nullptr});
    cases.push_back({"all corners backed", Face(4, 3, 36, 27), 0xF, nullptr});
    for (Case& c : cases) {
        KlpScreen s = flatScreen(c.corners);
        testing::internal::CaptureStderr();
        klpScreenFit(&s, "Ptv1Z", 0, c.face.tris.data(), c.face.meshTri.data(), 2, c.face.m(), c.face.picOrd,
                     c.face.tex, 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.fit, 0) << c.what;
        if (c.log) {
            EXPECT_NE(err.find(c.log), std::string::npos) << c.what << err;
        } else {
            EXPECT_EQ(err.find("(D940)"), std::string::npos) << c.what << err;
        }
    }
}

TEST(KlpScreens, PaneFoundInTheFacesPicture) {
    // A face four times the quad (u -20..60, v -15..45) whose 16 x 16 picture is dark in its
    // middle 8 x 8 texels: s and t 0.25..0.75, that is u 0..40 and v 0..30.
    const int zero[16] = {};
    std::string blocks;
    // Each block covers 4 x 4 texels, so blocks 1 and 2 on each axis are texels 4 to 11. Index 0
    // throughout picks the block's first colour, black or white.
    for (int by = 0; by < 4; by++) {
        for (int bx = 0; bx < 4; bx++) {
            const bool dark = bx >= 1 && bx <= 2 && by >= 1 && by <= 2;
            blocks += tst::dxtColorBlock(dark ? 0x0000 : 0xFFFF, 0, zero);
        }
    }
    const std::string texels = tst::tile(blocks, 4, 4, 8);
    struct Case {
        const char* what;
        bool darkCentre;
        int fit;
    } cases[] = {{"dark under the centre", true, 1}, {"bright under the centre", false, 0}};
    // In the bright case s is shifted by 0.5, so the face's centre reads s = 1.0, which wraps to
    // the bright column 0. With no dark pane there, the whole face counts: 80 x 60 is four times
    // the quad's area and is refused.
    for (const Case& c : cases) {
        Face f(-20, -15, 60, 45);
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int t = 0; t < 2; t++) {
            for (int k = 0; k < 3; k++) {
                const float* q = uv[f.vi[t][k]];
                // A bright picture: the same blocks seen a half repeat over.
                f.tris[size_t(t)].uv[k][0] = q[0] + (c.darkCentre ? 0 : 0.5f);
                f.tris[size_t(t)].uv[k][1] = q[1];
            }
        }
        f.tex[0].fmt = KLTEX_DXT1;
        f.tex[0].w = f.tex[0].h = 16;
        f.tex[0].mips = 1;
        f.tex[0].gpu = reinterpret_cast<const u8*>(texels.data());
        f.tex[0].gpulen = texels.size();
        KlpScreen s = flatScreen();
        testing::internal::CaptureStderr();
        klpScreenFit(&s, "Ptv1Z", 0, f.tris.data(), f.meshTri.data(), 2, f.m(), f.picOrd, f.tex, 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.fit, c.fit) << c.what << err;
        if (c.fit) {
            EXPECT_NEAR(s.fitlo[0], 0, 1e-3);
            EXPECT_NEAR(s.fitlo[1], 0, 1e-3);
            EXPECT_NEAR(s.fithi[0], 40, 1e-3);
            EXPECT_NEAR(s.fithi[1], 30, 1e-3);
            EXPECT_NE(
                err.find(
                    "the HD pane is 0..40 x 0..30, Quillfern's quad 0..40 x 0..30, programme fitted to the "
                    "pane (D940)"),
                std::string::npos)
                << err;
        } else {
            EXPECT_NE(err.find(", not a screen's size: left alone (D940)"), std::string::npos) << err;
        }
    }
}

} // namespace
