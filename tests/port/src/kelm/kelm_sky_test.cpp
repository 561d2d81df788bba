// The HD skydome: the vignette alpha, the lists made from a decoded mesh, the per-view list,
// and when the game's sky is drawn instead.
#include "kelm/kelm_sky.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PR/gu.h"
#include "core/vi.h"
#include "fixtures.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "kelm/kelm.h"
#include "kelm/kelm_testhooks.h"
#include "kelm/kelmmesh.h"
#include "kelm/kelmpics.h"
#include "players.h"

namespace fs = std::filesystem;

namespace {

// The tests look for the addresses of these buffers in the lists and commands, not for their
// contents.
u8 g_proxy0[2048], g_proxy2[2048];

// For class 0, pictures other than 0 fade smoothly with the distance d from the centre: 255 up to
// d = 0.33, 0 from d = 0.475, with x = (0.475 - d) / 0.145 in between. The result is truncated, so
// 241.8 gives 241. Picture 0 and classes 1 and 2 stay opaque.
TEST(KelmSkyAlpha, Vignette) {
    struct Case {
        s32 picture, cls;
        f32 u, v;
        u8 alpha;
    };
    // (0.5, 0.9): d 0.4, x = 0.075 / 0.145, (3 - 2x) x 255 x x^2 = 134.09.
    // (0.9, 0.5) the same; (0.5, 0.85): d 0.35, x = 0.125 / 0.145, 1.2759 x 255 x 0.7432 = 241.8.
    const Case cases[] = {
        {2, 0, 0.5f, 0.9f, 134}, {1, 0, 0.9f, 0.5f, 134},  {3, 0, 0.5f, 0.85f, 241}, {2, 0, 0.5f, 1.0f, 0},
        {2, 0, 0.5f, 0.5f, 255}, {2, 0, 0.5f, 0.83f, 255}, {2, 0, 0.0f, 0.0f, 0},    {0, 0, 0.5f, 1.0f, 255},
        {2, 1, 0.5f, 1.0f, 255}, {2, 2, 0.0f, 0.0f, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelmSkyAlpha(c.picture, c.cls, c.u, c.v), c.alpha)
            << c.picture << " " << c.cls << " (" << c.u << ", " << c.v << ")";
    }
}

// A hand-made decoded mesh: n triangles with their corners, uvs and picture indices.
struct Mesh {
    // Flat arrays with 9 position floats, 6 uv floats and 1 picture index per triangle, which
    // get() presents in the shape KlMesh expects.
    std::vector<float> pos, uv;
    std::vector<s32> tex;
    KlMesh m{};
    // The three corners share one uv, so a triangle has the same alpha at each of its vertices.
    void add(const float p[3][3], s32 t, float u = 0.5f, float v = 0.5f) {
        for (int j = 0; j < 3; j++) {
            pos.insert(pos.end(), {p[j][0], p[j][1], p[j][2]});
            uv.insert(uv.end(), {u, v});
        }
        tex.push_back(t);
    }
    // Call this after the last add: the KlMesh points into the vectors, and a later add may move
    // their storage. The Mesh must also outlive the use of the result.
    KlMesh* get() {
        m.n = static_cast<u32>(tex.size());
        m.pos = reinterpret_cast<float(*)[3][3]>(pos.data());
        m.uv = reinterpret_cast<float(*)[3][2]>(uv.data());
        m.tex = tex.data();
        return &m;
    }
};

struct Pics {
    bool give[4];
    int cls[4];
};

// Returns 0 where the test wants a picture to be missing. The tables have four entries, so an
// index must be 0 to 3; the picture 5 used below has to be dropped before this is called.
int fakePic(void* ctx, int index, KelmPic* out) {
    const Pics* p = static_cast<const Pics*>(ctx);
    if (!p->give[index]) {
        return 0;
    }
    out->stand = index == 0 ? g_proxy0 : g_proxy2;
    out->cls = p->cls[index];
    return 1;
}

// Widens a pointer to the 64-bit command word so that the two can be compared.
u64 addr(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

class KelmSky : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        kelmSkyResetForTest();
    }
    void TearDown() override { kelmSkyResetForTest(); }
};

// Extent 5000 (the corner (3000, 4000, 0)); picture 5 is left out; pictures 0 and 2 drawn.
TEST_F(KelmSky, ListsFromTheMesh) {
    Mesh mesh;
    const float a[3][3] = {{3000, 4000, 0}, {2500, 0, 0}, {0, -1666.7f, 0}};
    // At 90000 from the origin this would set the extent if it counted, so the logged 5000 also
    // proves that the triangle was dropped.
    const float far[3][3] = {{90000, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    mesh.add(a, 0, 0.25f, 0.75f);
    mesh.add(far, 5);
    // Six triangles are 18 vertices, three more than one batch of 15 holds, so this list has to be
    // split.
    for (int i = 0; i < 6; i++) {
        mesh.add(a, 2, 0.5f, 0.9f);
    }
    Pics pics = {{true, true, true, true}, {0, 0, 0, 0}};
    const KSky* sky = nullptr;
    const std::string log = tst::stderrOf([&] { sky = kelmSkyFill(mesh.get(), fakePic, &pics); });
    EXPECT_NE(log.find("kelmsky: stage 36: surface: 3 pictures, 1 + 0 triangles, extent 5000"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("not drawn"), std::string::npos);
    ASSERT_EQ(sky->ok, 1);
    // Picture 1 has no triangles but keeps an empty list, so that a list's index remains its
    // picture number.
    EXPECT_EQ(sky->count, 3);
    EXPECT_EQ(sky->lists[0].ntris, 1);
    EXPECT_EQ(sky->lists[1].ntris, 0);
    EXPECT_EQ(sky->lists[2].ntris, 6);
    EXPECT_EQ(sky->lists[2].stand, g_proxy2);
    const Vertex* v = sky->lists[0].vtx;
    // x 30000 / 5000 = 6, truncated: (18000, 24000, 0), (15000, 0, 0), (0, -10000.2 -> -10000, 0).
    EXPECT_EQ(v[0].coord.x, 18000);
    EXPECT_EQ(v[0].coord.y, 24000);
    EXPECT_EQ(v[1].coord.x, 15000);
    EXPECT_EQ(v[2].coord.y, -10000);
    // A texture 32 texels wide is 1024 units: s is 0.25 x 1024 = 256, and t is (1 - 0.75) x 1024 =
    // 256, so v is flipped.
    EXPECT_EQ(v[0].s, 256);
    EXPECT_EQ(v[0].t, 256);
    EXPECT_EQ(v[0].r, 255);
    EXPECT_EQ(v[0].a, 255) << "picture 0 is opaque";
    // The same uv (0.5, 0.9) as in the vignette test, now carried into the vertex colour.
    EXPECT_EQ(sky->lists[2].vtx[0].a, 134);
    // Picture 0: one batch of 3 vertices; picture 2: 15 then 3.
    const Gfx_le* g = sky->lists[0].gdl;
    // A vertex load: 0x20 is (3 - 1) x 16 for three vertices and 0x30 is their size of 3 x 16
    // bytes. The full batch of 15 below gives 0xE0 and 0xF0 in the same way.
    EXPECT_EQ(g[0].w0, 0x04200030u);
    EXPECT_EQ(g[0].w1, addr(sky->lists[0].vtx));
    EXPECT_EQ(g[1].w0, 0xBF000000u);
    // Vertex indices are stored times 10, so 00 0A 14 means vertices 0, 1 and 2.
    EXPECT_EQ(g[1].w1, 0x000A14u);
    EXPECT_EQ(g[2].w0, 0xB8000000u);
    g = sky->lists[2].gdl;
    EXPECT_EQ(g[0].w0, 0x04E000F0u);
    for (int l = 0; l < 5; l++) {
        // Triangles do not share vertices, so triangle l uses 3l, 3l + 1 and 3l + 2. The last one
        // ends at 14 x 10 = 140, which still fits its byte.
        EXPECT_EQ(g[1 + l].w1, u64(30 * l) << 16 | u64(30 * l + 10) << 8 | u64(30 * l + 20)) << l;
    }
    EXPECT_EQ(g[6].w0, 0x04200030u);
    // The second batch loads from vertex 15 on, and its triangle counts from 0 again, because
    // indices refer to the loaded batch and not to the whole array.
    EXPECT_EQ(g[6].w1, addr(sky->lists[2].vtx + 15));
    EXPECT_EQ(g[7].w1, 0x000A14u);
    EXPECT_EQ(g[8].w0, 0xB8000000u);
}

TEST_F(KelmSky, MissingPicturesDropTheirLists) {
    Mesh mesh;
    const float a[3][3] = {{100, 0, 0}, {0, 100, 0}, {0, 0, 100}};
    mesh.add(a, 0);
    mesh.add(a, 1);
    Pics pics = {{false, true, false, false}, {0, 0, 0, 0}};
    const KSky* sky = nullptr;
    std::string log = tst::stderrOf([&] { sky = kelmSkyFill(mesh.get(), fakePic, &pics); });
    EXPECT_EQ(sky->ok, 1);
    // The triangle of the missing picture is dropped, but the sky is still usable because picture
    // 1 has one.
    EXPECT_EQ(sky->lists[0].ntris, 0);
    EXPECT_NE(log.find("2 pictures, 0 + 1 triangles, extent 100"), std::string::npos) << log;
    kelmSkyResetForTest();
    // Now neither picture is available. With no triangle left, ok is 0 and the log line becomes a
    // warning.
    pics.give[1] = false;
    log = tst::stderrOf([&] { sky = kelmSkyFill(mesh.get(), fakePic, &pics); });
    EXPECT_EQ(sky->ok, 0);
    EXPECT_NE(
        log.find("[WARN ] kelmsky: stage 36: surface: 2 pictures, 0 + 0 triangles, extent 100 - not drawn, "
                 "Quillfern's sky"),
        std::string::npos)
        << log;
}

// The view: fill with the fog colour, the dome matrices (a vertex at 30000 lands at half the
// far distance), the set-up, then per list its modes, proxy and call.
TEST_F(KelmSky, ViewListGolden) {
    Mesh mesh;
    // The first corner is the farthest at 5000, so it is scaled by 6 to x 30000, the value the
    // matrix check at the end relies on.
    const float a[3][3] = {{5000, 0, 0}, {0, 100, 0}, {0, 0, 100}};
    mesh.add(a, 0);
    mesh.add(a, 2);
    Pics pics = {{true, true, true, true}, {0, 0, 0, 0}};
    const KSky* sky = nullptr;
    tst::stderrOf([&] { sky = kelmSkyFill(mesh.get(), fakePic, &pics); });
    fogLoadLevelEnvironment(33, 0);
    const EnvironmentRecord* env = fogGetCurrentEnvironmentp();
    ASSERT_NE(env, nullptr);
    // With identity view and projection, the model matrix holds nothing but the dome's own scale.
    Mtxf w{}, p{};
    for (int i = 0; i < 4; i++) {
        w.m[i][i] = p.m[i][i] = 1;
    }
    // The commands store the addresses of these matrices, so they must stay in place for as long
    // as the list is used.
    Mtx mv, pr;
    Gfx_le buf[64] = {};
    Gfx_le* end = kelmSkyDraw(buf, &w, &p, 1000.0f, &mv, &pr);
    ASSERT_NE(end, nullptr);
    Gfx_le fill[4] = {};
    // The expected fill commands come from viSetFillColor itself, so the list does not depend on
    // how many it writes or how it packs the colour.
    const s32 nfill =
        static_cast<s32>(viSetFillColor(fill, env->Sky.Red, env->Sky.Green, env->Sky.Blue) - fill);
    const u32 x0 = viGetViewLeft(), y0 = viGetViewTop();
    // The rectangle's last column and row are included, hence the - 1.
    const u32 x1 = x0 + viGetViewWidth() - 1, y1 = y0 + viGetViewHeight() - 1;
    struct Cmd {
        u32 w0;
        u64 w1;
    };
    std::vector<Cmd> want = {{0xE7000000, 0}, {0xBA001402, 0x300000}};
    for (int i = 0; i < nfill; i++) {
        want.push_back({static_cast<u32>(fill[i].w0), fill[i].w1});
    }
    want.insert(want.end(), {{0xB900031D, 0},
                             {0xF6000000 | ((x1 << 14) & 0xFFC000) | ((y1 << 2) & 0xFFC),
                              ((x0 << 14) & 0xFFC000) | ((y0 << 2) & 0xFFC)},
                             {0xE7000000, 0}});
    // Remembers where the scissor comes, since the loop below checks just its opcode there and not
    // its coordinates.
    const size_t scissorAt = want.size();
    want.push_back({0, 0}); // the view scissor
    // The Z-buffer bit is among those cleared before the dome and is set again at the end, so the
    // dome is drawn without depth. Picture 0 gets an opaque mode and picture 2 a blending one that
    // uses its vignette alpha. Picture 1 has no triangles and adds no commands.
    want.insert(want.end(), {{0xBA001402, 0},
                             {0xBA001301, 0x80000},
                             {0xBA001001, 0},
                             {0xBA000903, 0xC00},
                             {0xBA000C02, 0x2000},
                             {0xB9000002, 0},
                             {0xB6000000, 0xF3001},
                             {0xB7000000, 0x204},
                             {0x01030040, addr(&pr)},
                             {0x01020040, addr(&mv)},
                             {0xBB000001, 0xFFFFFFFF},
                             {0xE7000000, 0},
                             {0xB900031D, 0xF0A4000},
                             {0xFCFFFFFF, 0xFFFCF87C},
                             {0xE7000000, 0},
                             {0xFD100000, addr(g_proxy0)},
                             {0xF5100000, 0x7094050},
                             {0xE6000000, 0},
                             {0xF3000000, 0x73FF100},
                             {0xE7000000, 0},
                             {0xF5101000, 0x94050},
                             {0xF2000000, 0x7C07C},
                             {0x06000000, addr(sky->lists[0].gdl)},
                             {0xE7000000, 0},
                             {0xB900031D, 0x504240},
                             {0xFCFF99FF, 0xFF30FE7F},
                             {0xE7000000, 0},
                             {0xFD100000, addr(g_proxy2)},
                             {0xF5100000, 0x7094250},
                             {0xE6000000, 0},
                             {0xF3000000, 0x73FF100},
                             {0xE7000000, 0},
                             {0xF5101000, 0x94250},
                             {0xF2000000, 0x7C07C},
                             {0x06000000, addr(sky->lists[2].gdl)},
                             {0xB7000000, 1},
                             {0xE7000000, 0}});
    // Stops here on a different length, since one extra or absent command would shift the
    // comparisons that follow and the loop could read past what was written.
    ASSERT_EQ(end - buf, static_cast<ptrdiff_t>(want.size()));
    for (size_t i = 0; i < want.size(); i++) {
        if (i == scissorAt) {
            EXPECT_EQ(buf[i].w0 >> 24, 0xEDu);
            continue;
        }
        EXPECT_EQ(buf[i].w0, want[i].w0) << "command " << i;
        EXPECT_EQ(buf[i].w1, want[i].w1) << "command " << i;
    }
    // The farthest vertex (5000 from the origin) is at 30000; x 0.5 x 1000 / 30000 = 500.
    f32 m[4][4];
    guMtxL2F(m, &mv);
    // The scale is 1 / 60, stored in 16.16 as 1092 / 65536, so the product is about 499.88 instead
    // of 500.
    EXPECT_NEAR(sky->lists[0].vtx[0].coord.x * m[0][0], 500.0f, 0.5f); // one 16.16 step x 30000 is 0.46
    EXPECT_FLOAT_EQ(m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(m[3][0], 0.0f);
}

TEST_F(KelmSky, TheGamesSkyWhereTheDomeDrawsNothing) {
    Gfx_le buf[64];
    fogLoadLevelEnvironment(33, 0);
    for (s32 stage : {9, 33, 36}) {
        g_CurrentStageToLoad = stage; // 36 too: no HD level is routed to it here
        // A null result tells the caller to draw the game's sky instead.
        EXPECT_EQ(kelmSkyRender(buf), nullptr) << stage;
    }
    Mtxf w{}, p{};
    Mtx mv, pr;
    // SetUp has cleared the record and nothing filled it, so the call must give up before it needs
    // the zeroed matrices.
    EXPECT_EQ(kelmSkyDraw(buf, &w, &p, 1000.0f, &mv, &pr), nullptr) << "nothing built";
}

TEST_F(KelmSky, BuildOnlyOnTheSurfaceStageWithItsContainer) {
    const fs::path files = fs::path(testing::TempDir()) / "kelmsky-dump" / "files";
    // Makes the dump directory but no skydome file in it, so the build for stage 36 gets as far as
    // opening its container and fails there.
    fs::create_directories(files);
    setenv("QF_KELMDUMP", files.c_str(), 1);
    // Stage 9 has no dome to build: it is recorded without a message, even though a dump is set.
    std::string log = tst::stderrOf([] { kelmsky::build(9); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(kelmSkyRecord()->stage, 9);
    log = tst::stderrOf([] { kelmsky::build(36); });
    EXPECT_NE(log.find("kelmsky: no sky at " + files.string() +
                       "/new/skydome/surface/default.bin: Quillfern's sky"),
              std::string::npos)
        << log;
    // The stage is recorded after a failed build too, with ok left at 0.
    EXPECT_EQ(kelmSkyRecord()->stage, 36);
    EXPECT_EQ(kelmSkyRecord()->ok, 0);
    unsetenv("QF_KELMDUMP");
    fs::remove_all(files.parent_path());
}

} // namespace
