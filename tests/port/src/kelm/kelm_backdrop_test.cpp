// The far backdrop: keeping the runtime triangles, the drawing order, the squeeze toward the
// eye, the display lists of the runtime and blob backdrops, and the blob's size test.
#include "kelm/kelm_backdrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PR/gu.h"
#include "fixtures.h"
#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/player/player.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "kelm/kelm_rooms.h"
#include "kelm/level/klm_tri.h"
#include "players.h"

namespace {

// The goldens compare just the addresses of these two arrays, which tell picture A from picture B
// in a list; their bytes stay zero and no test looks at them.
u8 g_proxyA[2048], g_proxyB[2048];

// A right triangle with legs of 10 in the plane at z, its first corner at (x, 0, z) and uv (u0,
// v0). The uv grow by 1 along each leg, so one triangle spans a whole repeat of the picture. tex
// is the index into the stand array given with the triangles.
KlmTri tri(f32 z, f32 u0, f32 v0, s16 tex, f32 x = 0) {
    KlmTri t{};
    const f32 p[3][3] = {{x, 0, z}, {x + 10, 0, z}, {x, 10, z}};
    const f32 uv[3][2] = {{u0, v0}, {u0 + 1, v0}, {u0, v0 + 1}};
    std::memcpy(t.pos, p, sizeof p);
    std::memcpy(t.uv, uv, sizeof uv);
    t.argb[0] = t.argb[1] = t.argb[2] = 0x80112233;
    t.tex = tex;
    return t;
}

Mtxf identity() {
    Mtxf m{};
    for (int i = 0; i < 4; i++) {
        m.m[i][i] = 1;
    }
    return m;
}

// Commands carry whole pointers in the 64-bit w1, so expected addresses are widened to the same
// type before comparing.
u64 addr(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

struct Cmd {
    u32 w0;
    u64 w1;
};

// The scissor command first, then these commands exactly.
void expectList(const Gfx_le* begin, const Gfx_le* end, const std::vector<Cmd>& want) {
    ASSERT_EQ(begin[0].w0 >> 24, 0xEDu) << "the view scissor";
    // The length is checked before the loop so that a short list is not read past its end. A
    // failed ASSERT leaves just this helper; the calling test runs on to its own vertex checks.
    ASSERT_EQ(end - begin, static_cast<ptrdiff_t>(want.size() + 1));
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(begin[i + 1].w0, want[i].w0) << "command " << i;
        EXPECT_EQ(begin[i + 1].w1, want[i].w1) << "command " << i;
    }
}

// The view writes fixed-point matrices. Element [0][0] equals the uniform scale here because W is
// the identity; with a turned view it would hold the scale times a cosine.
f32 scaleOf(Mtx* m) {
    f32 f[4][4];
    guMtxL2F(f, m);
    return f[0][0];
}

// The backdrop's state and the two environment variables belong to the whole process, so they are
// cleared on both sides of each test. Tests build their lists in buf, and a returned pointer equal
// to buf means that nothing was drawn.
class KelmBackdrop : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        kelmBackdropResetForTest();
        portKelmRoomsResetForTest();
        unsetenv("QF_KLBD");
        unsetenv("QF_KLBDCHECK");
        // The golden lists are those of an unfogged view. A test that wants fog turns it on after
        // this.
        g_FogSkyIsEnabled = 0;
        w = identity();
        p = identity();
    }
    void TearDown() override {
        kelmBackdropResetForTest();
        unsetenv("QF_KLBD");
        unsetenv("QF_KLBDCHECK");
    }
    // Sets the triangles for stage 20 with pictures for tex 0 and 1 and none for 2, and swallows
    // the log line. tris is gone once this returns while the views come later, so the backdrop has
    // to work from its own copy.
    void set(std::vector<KlmTri> tris) {
        void* stand[3] = {g_proxyA, g_proxyB, nullptr};
        tst::stderrOf([&] { kelmBackdropSetRuntime(20, tris.data(), static_cast<int>(tris.size()), stand); });
    }
    // A view with k 1, near 10 and the given far plane. The last field, the list's limit, is left
    // null; NothingDrawnWithoutWhatItNeeds passes a real one.
    Gfx_le* view(f32 far, Vertex* vtx, Mtx* mv, Mtx* pr) {
        const BdView v = {&w, &p, 1.0f, 10.0f, far, nullptr};
        return kelmBackdropRuntimeView(buf, &v, vtx, mv, pr);
    }
    Mtxf w, p;
    Gfx_le buf[4096];
};

TEST_F(KelmBackdrop, SettingKeepsTrianglesWithAPicture) {
    // Two of the four are dropped: tex -1 names no picture, and tex 2 points at the null entry of
    // stand. The first and the last remain.
    std::vector<KlmTri> tris = {tri(-100, 0, 0, 0), tri(-100, 0, 0, -1), tri(-100, 0, 0, 2),
                                tri(-200, 0, 0, 1)};
    void* stand[3] = {g_proxyA, g_proxyB, nullptr};
    // The cast gives both elements the type const char*; a bare nullptr beside a string literal
    // would leave the list's type undeducible.
    for (const char* klbd : {static_cast<const char*>(nullptr), "0"}) {
        kelmBackdropResetForTest();
        if (klbd) {
            setenv("QF_KLBD", klbd, 1);
        }
        const std::string log = tst::stderrOf([&] { kelmBackdropSetRuntime(20, tris.data(), 4, stand); });
        const std::string line =
            std::string("kelmbackdrop: stage 20: runtime backdrop, 2 of 4 triangles kept") +
            (klbd ? ", not drawn (QF_KLBD=0)" : ", drawn after the sky (QF_KLBD=0 turns it off)");
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    s32 n = 0, stage = 0;
    // QF_KLBD is still 0 from the second round, so this also shows that triangles are kept when
    // they are not to be drawn.
    const bdRt* rt = kelmBackdropRuntime(&n, &stage);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(stage, 20);
    EXPECT_EQ(rt[0].stand, g_proxyA);
    EXPECT_EQ(rt[1].stand, g_proxyB);
    // The kept triangles close up in input order: index 1 here was index 3 of the input, the one
    // at z -200.
    EXPECT_FLOAT_EQ(rt[1].pos[0][2], -200.0f);
    // Stage -1 with no triangles empties the backdrop, and the stage number goes back to -1 with
    // it.
    tst::stderrOf([&] { kelmBackdropSetRuntime(-1, nullptr, 0, nullptr); });
    kelmBackdropRuntime(&n, &stage);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(stage, -1);
}

// Two triangles 100 and 200 units in front of an eye at the origin (W and P identity, k 1, far
// 1000): farther first; maxabs 200, ks = 32000 / 200 = 160; the farthest corner (10, 0, -200)
// at sqrt(40100) gives kv = 450 / (sqrt(40100) x 160).
TEST_F(KelmBackdrop, RuntimeListGolden) {
    set({tri(-100, 1000.3f, 2.25f, 0), tri(-200, 0.3f, 0.25f, 1)});
    Vertex vtx[6] = {};
    Mtx mv, pr;
    Gfx_le* end = view(1000.0f, vtx, &mv, &pr);
    // The triangle at -200 was set second but is drawn first, so picture B is loaded before A. One
    // vertex load serves both triangles, as a change of picture does not touch loaded vertices.
    // The triangle bytes are vertex numbers times ten: 0x000A14 is 0, 10, 20 for vertices 0 to 2,
    // and 0x1E2832 is 30, 40, 50 for 3 to 5.
    const std::vector<Cmd> want = {
        {0x01030040, addr(&pr)},
        {0x01020040, addr(&mv)},
        {0xE7000000, 0},
        {0xBA001402, 0},
        {0xBA001301, 0x80000},
        {0xBA001001, 0},
        {0xBA000903, 0xC00},
        {0xBA000C02, 0x2000},
        {0xB9000002, 0},
        {0xB6000000, 0xF3001},
        {0xB7000000, 0x204},
        {0xB900031D, 0x504240},
        {0xFC121824, 0xFF33FFFF},
        {0xBB000001, 0xFFFFFFFF},
        {0x04500060, addr(vtx)}, // (6 - 1) << 20 | 96
        {0xE7000000, 0},
        {0xFD100000, addr(g_proxyB)},
        {0xF5100000, 0x7014050},
        {0xE6000000, 0},
        {0xF3000000, 0x73FF100},
        {0xE7000000, 0},
        {0xF5101000, 0x14050},
        {0xF2000000, 0x7C07C},
        {0xBF000000, 0x000A14},
        {0xE7000000, 0},
        {0xFD100000, addr(g_proxyA)},
        {0xF5100000, 0x7014050},
        {0xE6000000, 0},
        {0xF3000000, 0x73FF100},
        {0xE7000000, 0},
        {0xF5101000, 0x14050},
        {0xF2000000, 0x7C07C},
        {0xBF000000, 0x1E2832},
        {0xB6000000, 0xD0000},
        {0xB7000000, 1},
        {0xE7000000, 0},
    };
    expectList(buf, end, want);
    // Vertices stand in drawing order, not input order. With ks 160, -200 becomes -32000, -100
    // becomes -16000 and the legs of 10 become 1600.
    const s16 xyz[6][3] = {{0, 0, -32000}, {1600, 0, -32000}, {0, 1600, -32000},
                           {0, 0, -16000}, {1600, 0, -16000}, {0, 1600, -16000}};
    // uv (0.3, 0.25) and (1000.3, 2.25) both give s 307 (0.3 x 1024), t 768 ((0 + 1 - 0.25) x 1024).
    const s16 st[3][2] = {{307, 768}, {1331, 768}, {307, -256}};
    // Whole repeats are taken off per triangle, not per corner. The corner at u 1.3 gives 307 +
    // 1024 = 1331 and the one at v 1.25 gives (1 - 1.25) x 1024 = -256; with a floor of its own
    // each would fall back on the first corner's value and the picture would collapse.
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vtx[i].coord.x, xyz[i][0]);
        EXPECT_EQ(vtx[i].coord.y, xyz[i][1]);
        EXPECT_EQ(vtx[i].coord.z, xyz[i][2]);
        EXPECT_EQ(vtx[i].index, 0);
        EXPECT_EQ(vtx[i].s, st[i % 3][0]);
        EXPECT_EQ(vtx[i].t, st[i % 3][1]);
        EXPECT_EQ(vtx[i].r, 0x11);
        EXPECT_EQ(vtx[i].g, 0x22);
        EXPECT_EQ(vtx[i].b, 0x33);
        EXPECT_EQ(vtx[i].a, 0x80);
    }
    // About 450 / (200.25 x 160) = 0.01404. The tolerance leaves room for the matrix's fixed-point
    // steps of 1/65536, about 0.000015. The projection is passed on unscaled.
    EXPECT_NEAR(scaleOf(&mv), 450.0 / (std::sqrt(40100.0) * 160.0), 1e-4);
    EXPECT_FLOAT_EQ(scaleOf(&pr), 1.0f);
}

// The farthest corner ends at 45 % of the far plane whatever the plane; the vertices do not move.
TEST_F(KelmBackdrop, FarthestAtFortyFivePercentOfTheFarPlane) {
    set({tri(-3000, 0, 0, 0, 500), tri(-10000, 0, 0, 1, -400), tri(-7000, 0, 0, 0, 9000)});
    // The largest coordinate and the farthest corner come from different triangles: 10000 in z
    // from the second, so ks is 3.2, but the corner (9010, 0, -7000) of the third is about 11410
    // away against 10008. A scale built on the wrong one of the two misses the 45 %.
    Vertex first[9];
    for (f32 far : {2000.0f, 8000.0f, 30000.0f}) {
        SCOPED_TRACE(far);
        Vertex vtx[9];
        Mtx mv, pr;
        view(far, vtx, &mv, &pr);
        // The first pass fills the reference that the other planes are compared with, so 2000 has
        // to stay first in the list; until then the array is uninitialised.
        if (far == 2000.0f) {
            std::memcpy(first, vtx, sizeof vtx);
        }
        EXPECT_EQ(std::memcmp(first, vtx, sizeof vtx), 0);
        f32 farthest = 0;
        for (const Vertex& v : vtx) {
            farthest = std::max(farthest, std::sqrt(f32(v.coord.x) * v.coord.x + f32(v.coord.y) * v.coord.y +
                                                    f32(v.coord.z) * v.coord.z));
        }
        // Distance in vertex units times the model scale is the drawn distance. The scale for far
        // 2000 is about 0.0247, where a fixed-point step of 1/65536 shifts the ratio by about
        // 0.0003, inside the tolerance.
        EXPECT_NEAR(farthest * scaleOf(&mv) / far, 0.45, 1e-3);
    }
}

TEST_F(KelmBackdrop, EqualDistancesKeepTheirStoredOrder) {
    // Distances: 0, 2 and 3 equal, 1 nearer.
    set({tri(-200, 0, 0, 0), tri(-100, 0, 0, 0), tri(-200, 0, 0, 1), tri(-200, 5, 5, 1)});
    Vertex vtx[12];
    Mtx mv, pr;
    view(1000.0f, vtx, &mv, &pr);
    // The order holds indices into the kept triangles, farthest first. It is read after view,
    // which sorts for that view's eye.
    const s32* ord = kelmBackdropOrder();
    EXPECT_EQ(std::vector<s32>(ord, ord + 4), (std::vector<s32>{0, 2, 3, 1}));
    // A larger set with many ties: the order is bdRtFar's.
    std::vector<KlmTri> many;
    for (int i = 0; i < 300; i++) {
        // i * 7 % 13 runs through 13 values, so the 300 triangles share 13 distances from 100 to
        // 220, with 23 or 24 ties at each, and neighbours in the input lie at different distances.
        many.push_back(tri(-100.0f - 10.0f * (i * 7 % 13), 0, 0, static_cast<s16>(i % 2)));
    }
    set(many);
    std::vector<Vertex> v(900);
    view(1000.0f, v.data(), &mv, &pr);
    std::vector<int> want(300);
    for (int i = 0; i < 300; i++) {
        want[i] = i;
    }
    // std::sort does not keep equal elements in order, so the two results can be relied on to
    // agree only if bdRtFar never returns 0 for two different indices. It gets pointers to copies
    // here and so has to decide by the index values, not by where they stand. The distances come
    // from the backdrop's own state, so set and view must have run.
    std::sort(want.begin(), want.end(), [](int a, int b) { return bdRtFar(&a, &b) < 0; });
    ord = kelmBackdropOrder();
    EXPECT_EQ(std::vector<s32>(ord, ord + 300), std::vector<s32>(want.begin(), want.end()));
}

// A suite name of its own, since googletest does not let TEST and TEST_F share one.
TEST(KelmBackdropOrder, BdRtFarAndBdMul4) {
    // bdMul4: out[i] = sum p[k] m[4k + i].
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The matrix is not symmetric, so a transposed product would show: row by row the first
    // element would be 1 - 3 + 8 = 6 instead of 18.
    const float p[4] = {1, 0, -1, 2};
    float out[4];
    bdMul4(p, m, out);
    // (1 - 9 + 26, 2 - 10 + 28, 3 - 11 + 30, 4 - 12 + 32)
    EXPECT_FLOAT_EQ(out[0], 18);
    EXPECT_FLOAT_EQ(out[1], 20);
    EXPECT_FLOAT_EQ(out[2], 22);
    EXPECT_FLOAT_EQ(out[3], 24);
}

// Seven triangles of one picture: one texture load; batches of five and two.
TEST_F(KelmBackdrop, OneTextureLoadWhileTheProxyStaysTheSame) {
    std::vector<KlmTri> tris;
    for (int i = 0; i < 7; i++) {
        tris.push_back(tri(-100.0f - 10.0f * i, 0, 0, 0));
    }
    // Being nearest, it is drawn after the seven others, so the picture changes once. Placed
    // between them it would force a second load of picture A.
    tris.push_back(tri(-1.0f, 0, 0, 1)); // the nearest, last, another picture
    set(tris);
    // Eight triangles of three vertices each.
    Vertex vtx[24];
    Mtx mv, pr;
    Gfx_le* end = view(1000.0f, vtx, &mv, &pr);
    // The second load's 9 vertices are the last two triangles of picture A and the one of picture
    // B: a new picture does not start a new batch. A batch holds whole triangles, five at most
    // here.
    std::vector<u32> loads, proxies;
    for (Gfx_le* g = buf; g < end; g++) {
        if (g->w0 >> 24 == 0x04) {
            loads.push_back(static_cast<u32>(g->w0));
        }
        if (g->w0 == 0xFD100000) {
            proxies.push_back(g->w1 == addr(g_proxyA) ? 0 : 1);
        }
    }
    // (15 - 1) << 20 | 240, then (9 - 1) << 20 | 144.
    EXPECT_EQ(loads, (std::vector<u32>{0x04E000F0, 0x04800090}));
    EXPECT_EQ(proxies, (std::vector<u32>{0, 1}));
}

// QF_KLBDCHECK: one check per run of the drawn vertices against the true geometry.
TEST_F(KelmBackdrop, GeometryCheckOnce) {
    // The variable is set before the triangles and the first view, so the check is already on when
    // that view is built.
    setenv("QF_KLBDCHECK", "1", 1);
    set({tri(-100, 0, 0, 0), tri(-200, 0, 0, 1, 40000)}); // the second reaches 40000 across
    Vertex vtx[6];
    Mtx mv, pr;
    const std::string first = tst::stderrOf([&] { view(1000.0f, vtx, &mv, &pr); });
    // Unscaled, 40000 would not fit an s16. With the largest coordinate 40010 brought to 32000
    // nothing is clamped, hence the 0, and the farthest corner lands at 45 % of 1000.
    EXPECT_NE(first.find("kelmbackdrop: A2 check: 6 vertices ("), std::string::npos) << first;
    EXPECT_NE(first.find(" 0 s16 clamps, eye (0 0 0), model (0 0 0), farthest at 450 of far 1000"),
              std::string::npos)
        << first;
    const std::string again = tst::stderrOf([&] { view(1000.0f, vtx, &mv, &pr); });
    EXPECT_EQ(again.find("A2 check"), std::string::npos);
}

TEST_F(KelmBackdrop, NothingDrawnWithoutWhatItNeeds) {
    Vertex vtx[6];
    Mtx mv, pr;
    // This has to come before set: it relies on the empty backdrop that SetUp leaves. Each refusal
    // returns the pointer it was given, so a caller can go on writing at the same place.
    EXPECT_EQ(view(1000.0f, vtx, &mv, &pr), buf) << "no backdrop";
    set({tri(-100, 0, 0, 0)});
    const BdView noScale = {&w, &p, 0.0f, 10.0f, 1000.0f, nullptr};
    EXPECT_EQ(kelmBackdropRuntimeView(buf, &noScale, vtx, &mv, &pr), buf);
    const BdView flat = {&w, &p, 1.0f, 1000.0f, 1000.0f, nullptr};
    EXPECT_EQ(kelmBackdropRuntimeView(buf, &flat, vtx, &mv, &pr), buf) << "far not beyond near";
    // One triangle takes 28 commands by the golden list (37 with the scissor, less the 9 of the
    // second triangle), so a limit of 20 is too small and nothing at all may count as written.
    const BdView tight = {&w, &p, 1.0f, 10.0f, 1000.0f, buf + 20};
    EXPECT_EQ(kelmBackdropRuntimeView(buf, &tight, vtx, &mv, &pr), buf) << "the list has no room";
}

// A fogged view: fog render mode, colour and range, then the fog lines and HD fog (nothing here:
// HD rooms are not active), then fog on.
TEST_F(KelmBackdrop, FogCommands) {
    set({tri(-100, 0, 0, 0)});
    fogLoadLevelEnvironment(33, 0);
    // Set after the environment is loaded, so the flag is on whatever the load left in it.
    g_FogSkyIsEnabled = 1;
    const EnvironmentRecord* env = fogGetCurrentEnvironmentp();
    ASSERT_NE(env, nullptr);
    Vertex vtx[3];
    Mtx mv, pr;
    Gfx_le* end = view(1000.0f, vtx, &mv, &pr);
    // Guards the fixed indices up to 15 below.
    ASSERT_GT(end - buf, 16);
    const s32 s = env->Fog.DifferenceFromFarIntensity, e = env->Fog.FarIntensity;
    // The scissor and eleven setup commands come first, the same number as in the unfogged golden,
    // so the render mode stands at index 12. Its value differs from the unfogged one.
    EXPECT_EQ(buf[12].w0, 0xB900031Du);
    EXPECT_EQ(buf[12].w1, 0xC8104240u);
    EXPECT_EQ(buf[13].w0, 0xF8000000u);
    EXPECT_EQ(buf[13].w1,
              u64(env->Sky.Red) << 24 | u64(env->Sky.Green) << 16 | u64(env->Sky.Blue) << 8 | 0xFF);
    EXPECT_EQ(buf[14].w0, 0xBC000008u);
    // The multiplier goes in the upper half and the offset in the lower. The offset turns negative
    // for s above 500 and is masked so that its sign does not spill into the multiplier: with s
    // 990 and e 1000 they would be 12800 and -12544, the latter stored as 0xCF00.
    EXPECT_EQ(buf[14].w1, u64(u32(128000 / (e - s)) << 16 | (u32((500 - s) * 256 / (e - s)) & 0xFFFF)));
    EXPECT_EQ(buf[15].w0, 0xB7000000u);
    EXPECT_EQ(buf[15].w1, 0x10000u);
    // TearDown does not touch this flag, so it is put back here for tests outside the fixture.
    g_FogSkyIsEnabled = 0;
}

// A "KBD1" blob: triangle count, extra command, setup commands, then 20-byte vertices.
std::string blob(u32 f, const std::vector<std::pair<u32, u32>>& setup,
                 const std::vector<std::vector<f32>>& verts, u32 declaredSetup = ~0u) {
    // The header takes 20 bytes: magic, triangle count, the two words of the extra command and the
    // setup count. Each setup command adds 8 bytes and each triangle 60, so one triangle without
    // setup makes 80.
    std::string b = "KBD1";
    auto u32le = [&](u32 v) {
        for (int i = 0; i < 4; i++) {
            b.push_back(static_cast<char>(v >> (8 * i)));
        }
    };
    u32le(f);
    u32le(0xE3001201);
    u32le(0x2000);
    // The default ~0u writes the true number of setup commands. Any other value is written as it
    // is, so a test can declare a count that does not match the bytes that follow.
    u32le(declaredSetup != ~0u ? declaredSetup : static_cast<u32>(setup.size()));
    for (auto [a, c] : setup) {
        u32le(a);
        u32le(c);
    }
    for (const auto& v : verts) {
        for (int i = 0; i < 3; i++) {
            u32 bits;
            std::memcpy(&bits, &v[i], 4);
            u32le(bits);
        }
        // Low byte first, and the shift keeps the sign: -64 becomes C0 FF.
        b.push_back(static_cast<char>(static_cast<s16>(v[3])));
        b.push_back(static_cast<char>(static_cast<s16>(v[3]) >> 8));
        b.push_back(static_cast<char>(static_cast<s16>(v[4])));
        b.push_back(static_cast<char>(static_cast<s16>(v[4]) >> 8));
        b += std::string("\x10\x20\x30\x40", 4);
    }
    return b;
}

// Eye at the origin (k 2: model position 0), corners up to 60000 away: ks = 30000 / 60000 = 0.5;
// far 1000: kv = min(900 / (1.75 x 60000 x 2), 1).
TEST_F(KelmBackdrop, BlobListGolden) {
    const std::string b =
        blob(1, {{0xFC000000, 0x12345678}},
             {{0, 0, -60000, 32, -64}, {59001, 0, -60000, 1056, -64}, {0, 3, -60000, 32, 960}});
    // No distance is measured for the blob's scale: a corner whose three coordinates all equal the
    // largest one lies sqrt(3), about 1.732, times that far away, so the factor 1.75 covers it and
    // the blob stays within 90 % of the far plane.
    Vertex vtx[3];
    Mtx mv, pr;
    const BdView v = {&w, &p, 2.0f, 10.0f, 1000.0f, nullptr};
    const f32 eye[3] = {0, 0, 0};
    Gfx_le* end = kelmBackdropBlobView(buf, reinterpret_cast<const u8*>(b.data()), static_cast<u32>(b.size()),
                                       &v, eye, vtx, 3, &mv, &pr);
    // The extra command stands before the setup commands in the blob but follows them in the list.
    expectList(buf, end,
               {{0x01030040, addr(&pr)},
                {0x01020040, addr(&mv)},
                {0xB6000000, 0xF3001},
                {0xB7000000, 0x204},
                {0xFC000000, 0x12345678},
                {0xE3001201, 0x2000},
                {0x04200030, addr(vtx)},
                {0xBF000000, 0x000A14},
                {0xB6000000, 0xD0000},
                {0xB7000000, 1},
                {0xE7000000, 0}});
    // 59001 x 0.5 = 29500.5 rounds away from zero; 3 x 0.5 = 1.5 to 2.
    const s16 xyz[3][3] = {{0, 0, -30000}, {29501, 0, -30000}, {0, 2, -30000}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(vtx[i].coord.x, xyz[i][0]);
        EXPECT_EQ(vtx[i].coord.y, xyz[i][1]);
        EXPECT_EQ(vtx[i].coord.z, xyz[i][2]);
        EXPECT_EQ(vtx[i].r, 0x10);
        EXPECT_EQ(vtx[i].a, 0x40);
    }
    // Texture coordinates are copied as stored, without the repeat handling of the runtime
    // triangles.
    EXPECT_EQ(vtx[1].s, 1056);
    EXPECT_EQ(vtx[2].t, 960);
    // k x kv / ks with kv = 900 / 210000.
    EXPECT_NEAR(scaleOf(&mv), 2.0 * (900.0 / 210000.0) / 0.5, 1e-4);
}

// The size test 20 + 8c + 60f in 64 bits: counts that wrap 32 bits are refused.
TEST_F(KelmBackdrop, BlobSizeTestDoesNotWrap) {
    const std::vector<std::vector<f32>> one = {{0, 0, -1, 0, 0}, {1, 0, -1, 0, 0}, {0, 1, -1, 0, 0}};
    struct Case {
        const char* what;
        std::string b;
        bool drawn;
    };
    // Each wrapping count is picked so that a 32-bit sum would pass: 71582789 x 60 is 2^32 + 44,
    // giving 20 + 44 = 64 for a blob of 80 bytes, and 0x20000000 x 8 is 2^32, giving 20 + 0 + 60 =
    // 80 exactly. The blob without triangles has a matching size of 20, and the one with the other
    // magic has the right length, so those two are refused for other reasons.
    const Case cases[] = {
        {"whole", blob(1, {}, one), true},
        {"a byte short", blob(1, {}, one).substr(0, 79), false},
        {"f x 60 wraps to 44", blob(71582789, {}, one), false},
        {"8c wraps to 0", blob(1, {}, one, 0x20000000), false},
        {"no triangles", blob(0, {}, {}), false},
        {"other magic", "KBD2" + blob(1, {}, one).substr(4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vertex vtx[3];
        Mtx mv, pr;
        const BdView v = {&w, &p, 1.0f, 10.0f, 1000.0f, nullptr};
        const f32 eye[3] = {0, 0, 0};
        Gfx_le* end = kelmBackdropBlobView(buf, reinterpret_cast<const u8*>(c.b.data()),
                                           static_cast<u32>(c.b.size()), &v, eye, vtx, 3, &mv, &pr);
        EXPECT_EQ(end != buf, c.drawn);
    }
}

// Kept outside the test because hookFinder is a plain function and cannot capture, and because the
// pointer it returns must outlive the call. It stays valid until the next case assigns a new blob.
std::string g_hookBlob;
const void* hookFinder(const char* name, u32* size) {
    // The name carries the stage number, so a request for another stage finds nothing. An empty
    // string stands for a stage without a blob.
    if (std::string(name) != "kelm-backdrop-20" || g_hookBlob.empty()) {
        *size = 0;
        return nullptr;
    }
    *size = static_cast<u32>(g_hookBlob.size());
    return g_hookBlob.data();
}

// The hook on stage 20 for the current player's view: which backdrop follows the sky.
TEST_F(KelmBackdrop, HookDrawsTheRuntimeBackdropOrABlobOnRequest) {
    tst::setUpMemoryBanks();
    dynInitMemory();
    fogLoadLevelEnvironment(9, 0);
    g_FogSkyIsEnabled = 0;
    // The hook gets no view and takes it from the game's globals. These lines give it the numbers
    // the fixture's view uses: scale 1, near 10, far 1000 and the identity matrices.
    room_data_float2 = 1.0f;
    viSetZRange(10.0f, 1000.0f);
    g_CurrentPlayer->field_10CC = &w;
    g_CurrentPlayer->projmatrixf = &p;
    g_CurrentStageToLoad = 20;
    kelmSetBlobFinderForTest(hookFinder);
    const std::vector<std::vector<f32>> one = {{0, 0, -100, 0, 0}, {10, 0, -100, 0, 0}, {0, 10, -100, 0, 0}};
    struct Case {
        const char* what;
        bool runtime, blob;
        const char* klbd;
        const char* drawn; // "runtime", "blob" or ""
    };
    // A runtime backdrop is drawn unless QF_KLBD is 0 and goes before a blob; a blob needs
    // QF_KLBD=1 and no runtime backdrop.
    const Case cases[] = {
        {"runtime", true, false, nullptr, "runtime"},
        {"runtime, QF_KLBD=0", true, true, "0", ""},
        {"runtime before a blob", true, true, "1", "runtime"},
        {"blob without QF_KLBD", false, true, nullptr, ""},
        {"blob with QF_KLBD=1", false, true, "1", "blob"},
        {"nothing", false, false, "1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous case's triangles; without it the blob cases would still find a
        // runtime backdrop.
        kelmBackdropResetForTest();
        if (c.klbd != nullptr) {
            setenv("QF_KLBD", c.klbd, 1);
        } else {
            unsetenv("QF_KLBD");
        }
        g_hookBlob = c.blob ? blob(1, {}, one) : "";
        if (c.runtime) {
            set({tri(-100, 0, 0, 0)});
        }
        Gfx_le* start = static_cast<Gfx_le*>(dynGetMasterDisplayList());
        Gfx_le* end = portSkyRenderHook(start);
        std::string drawn;
        // Each kind is known by a command of its own: the runtime list's 0xFC121824, and the
        // blob's extra command, as this blob has no setup commands. The names are appended, so
        // drawing both or one twice would fail as well.
        for (Gfx_le* g = start; g < end; g++) {
            if (g->w0 == 0xFC121824) {
                drawn += "runtime";
            }
            if (g->w0 == 0xE3001201 && g->w1 == 0x2000) {
                drawn += "blob";
            }
        }
        EXPECT_EQ(drawn, c.drawn);
    }
    kelmSetBlobFinderForTest(nullptr);
    // The player outlives the fixture, whose w and p these pointers refer to.
    g_CurrentPlayer->field_10CC = nullptr;
    g_CurrentPlayer->projmatrixf = nullptr;
}

} // namespace
