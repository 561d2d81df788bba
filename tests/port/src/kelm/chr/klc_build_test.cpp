// HD body and head builds on hand-made meshes and pictures: the triangles kept, the weights,
// the neck mending and the list form command by command.
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "kelm/chr/kelmchr.h"
#include "chr_model.h"
#include "process.h"

namespace {

using namespace klct;

// Two pictures: 0 decoded (class 0), 1 not decoded.
u8 s_proxy[4][2048];
KlcPics pics(std::vector<int> cls) {
    KlcPics p{};
    p.n = int(cls.size());
    for (size_t i = 0; i < cls.size(); i++) {
        p.stand[i] = cls[i] >= 0 ? s_proxy[i] : nullptr;
        p.cls[i] = cls[i] >= 0 ? cls[i] : 0;
    }
    return p;
}

// The bind pose twice the standard skeleton: scale 0.5, no turn.
void doubledBones(Mesh& m) {
    float bind[KLC_JOINTS][3];
    for (int j = 0; j < KLC_JOINTS; j++) {
        for (int l = 0; l < 3; l++) {
            bind[j][l] = 2 * standardJoints()[j][l];
        }
    }
    m.bones(jointNames(), bind);
}

void setTri(Mesh& m, u32 t, float x, float y, float z) {
    for (int k = 0; k < 3; k++) {
        m.m.pos[t][k][0] = x + float(k);
        m.m.pos[t][k][1] = y;
        m.m.pos[t][k][2] = z;
    }
}

u64 word(const void* p) {
    return reinterpret_cast<u64>(p);
}

TEST(KlcBody, ChoiceWeightsAndTheListForm) {
    ChrModel model;
    standardSkeleton(model);
    Mesh m(6);
    doubledBones(m);
    // t0: on the base, picture 0. Kept.
    m.bone(0, SKEL_BASE);
    setTri(m, 0, 0, 0, 0);
    // t1: no bone at all: no dominant joint.
    // t2: on the elbow, picture 1 did not decode.
    m.bone(2, SKEL_LF_ELBOW);
    m.m.tex[2] = 1;
    // t3: on the neck of a body whose head is drawn separately (no neck lists to measure).
    m.bone(3, SKEL_NECK);
    // t4: on the back, but one corner only on bone 20 (no joint): unusable.
    m.bone(4, SKEL_BACK);
    m.m.bone4[4][2][0] = 20;
    // t5: shares t0's first two corners (same draw, same source vertices); its third corner
    // hangs 3/4 on the back and 1/4 on the base.
    m.bone(5, SKEL_BASE);
    m.m.vi[5][0] = 0;
    m.m.vi[5][1] = 1;
    m.m.vi[5][2] = 17;
    m.m.bone4[5][2][0] = SKEL_BASE;
    m.m.weight4[5][2][0] = 64;
    m.m.bone4[5][2][1] = SKEL_BACK;
    m.m.weight4[5][2][1] = 191;
    m.m.pos[5][2][0] = 8;
    m.m.pos[5][2][1] = 4;
    m.m.uv[5][2][0] = 16384; // a whole picture across
    m.m.uv[5][2][1] = -8192;
    const KlcPics p = pics({0, -1});
    Rec re;
    KlcBody& e = re.e;
    e.hashead = 0;
    const Gfx_le gm = mtxCmd(7);
    ASSERT_EQ(buildBodyFrom(&e, &model.hdr, "guard", &m.m, &p, &gm), 1);
    EXPECT_EQ(e.basemtx, M_BASE);
    EXPECT_EQ(e.neckmtx, M_NECK);
    EXPECT_EQ(e.fillOn, 0);
    ASSERT_EQ(e.nu, 4);
    ASSERT_EQ(e.nv, 4);
    // Unique vertices in order of first use; positions scaled by 0.5.
    EXPECT_FLOAT_EQ(e.sb[1][0], 0.5f);
    EXPECT_FLOAT_EQ(e.sb[3][0], 4);
    EXPECT_FLOAT_EQ(e.sb[3][1], 2);
    const u8 vm3[3] = {M_BACK, M_BASE, M_BACK};
    const float vw3[3] = {191.0f / 255, 64.0f / 255, 0};
    for (int a = 0; a < 3; a++) {
        EXPECT_EQ(e.vm[0][a], M_BASE);
        EXPECT_FLOAT_EQ(e.vw[0][a], a == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(e.vm[3][a], vm3[a]);
        EXPECT_NEAR(e.vw[3][a], vw3[a], 1e-6);
    }
    for (int mx = 0; mx < KLC_MTX; mx++) {
        EXPECT_EQ(e.mtxused[mx], mx == M_BASE || mx == M_BACK || mx == M_NECK ? 1 : 0) << mx;
    }
    const u16 bsrc[4] = {0, 1, 2, 3};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(e.bsrc[k], bsrc[k]);
    }
    // 16384 / 16384 * 1024 and -8192 / 16384 * 1024.
    EXPECT_EQ(e.tmpl[3].tc[0], 1024);
    EXPECT_EQ(e.tmpl[3].tc[1], -512);
    EXPECT_EQ(e.tmpl[3].cn[2], 0xFF);
    const Gfx_le want[] = {
        {0x01000040, 0x03000040}, // the node's G_MTX, loading the base joint's matrix
        {0x01840040, word(klcUnitMtx())},
        {0xE7000000, 0},
        {0xFC1219FF, 0xFFFFFE38},
        {0xBA001001, 0},
        {0xBB000001, 0xFFFFFFFF},
        {0xE7000000, 0},
        {0xFD100000, word(s_proxy[0])},
        {0xF5100000, 0x07014050},
        {0xE6000000, 0},
        {0xF3000000, 0x073FF100},
        {0xE7000000, 0},
        {0xF5101000, 0x00014050},
        {0xF2000000, 0x0007C07C},
        {0x04300040, 0},      // four slots from emitted vertex 0
        {0xBF000000, 0x0A14}, // slots 0 1 2
        {0xBF000000, 0x0A1E}, // slots 0 1 3
        {0xBD000000, 0},
        {0xB8000000, 0},
    };
    ASSERT_EQ(e.ncmd, int(std::size(want)));
    for (int i = 0; i < e.ncmd; i++) {
        EXPECT_EQ(e.list[i].w0, want[i].w0) << i;
        EXPECT_EQ(e.list[i].w1, want[i].w1) << i;
    }
}

TEST(KlcBody, DropCountsInTheAuditLine) {
    const int r = tst::runForked([] {
        ChrModel model;
        standardSkeleton(model);
        Mesh m(5);
        doubledBones(m);
        m.bone(0, SKEL_BASE);
        m.bone(2, SKEL_LF_ELBOW);
        m.m.tex[2] = 1;
        m.bone(3, SKEL_NECK);
        m.bone(4, SKEL_BACK);
        m.m.bone4[4][2][0] = 20;
        const KlcPics p = pics({0, -1, 2});
        Rec re;
        KlcBody& e = re.e;
        std::snprintf(e.name, sizeof e.name, "CguardZ");
        const Gfx_le gm = mtxCmd(7);
        testing::internal::CaptureStderr();
        const int ok = buildBodyFrom(&e, &model.hdr, "guard", &m.m, &p, &gm);
        const std::string err = testing::internal::GetCapturedStderr();
        return ok == 1 &&
                       err.find(
                           "kelmchr: AUDIT CguardZ <- char/guard: 5 source tris, kept 1; dropped: 1 "
                           "no-bone-dominant, 1 no picture (of 3 pictures), 1 neck (no head), 1 unusable "
                           "bones; 1 soft pictures drawn blended (D1013), 0 placeholder pictures") !=
                           std::string::npos &&
                       err.find("kelmchr: CguardZ: neck (D1016): console stub kept;") != std::string::npos
                   ? 0
                   : 1;
    });
    EXPECT_EQ(r, 0);
}

TEST(KlcBody, OwnHeadKeepsNeckTrianglesAndSoftPicturesGoLast) {
    ChrModel model;
    standardSkeleton(model);
    Mesh m(3);
    doubledBones(m);
    m.bone(0, SKEL_NECK);
    m.m.tex[0] = 1; // soft
    m.bone(1, SKEL_BASE);
    m.m.tex[1] = 2; // cut-out
    m.bone(2, SKEL_BASE);
    m.m.tex[2] = 0; // opaque
    const KlcPics p = pics({0, 2, 1});
    Rec re;
    KlcBody& e = re.e;
    e.hashead = 1;
    const Gfx_le gm = mtxCmd(7);
    ASSERT_EQ(buildBodyFrom(&e, &model.hdr, "guard", &m.m, &p, &gm), 1);
    // Pictures 0 and 2, then the soft picture 1 with the alpha compare turned off first.
    std::vector<u64> ops;
    for (int i = 6; i < e.ncmd; i++) {
        const u32 op = u32(e.list[i].w0 >> 24);
        if (op == 0xB9 || op == 0xFD || op == 0xBF) {
            ops.push_back(op == 0xFD ? e.list[i].w1 : e.list[i].w0 << 32 | e.list[i].w1);
        }
    }
    const std::vector<u64> want = {
        word(s_proxy[0]),
        0xBF000000ull << 32 | 0x0A14,
        0xB9000002ull << 32 | 1, // the cut-out turns the alpha compare on
        word(s_proxy[2]),
        0xBF000000ull << 32 | 0x0A14,
        0xB9000002ull << 32 | 0, // off before the translucent mode
        0xB900030Dull << 32 | 0x4DD8,
        0xB9001002ull << 32 | 0,
        0xB9001402ull << 32 | 0x100000,
        0xB9001802ull << 32 | 0,
        0xB9001C02ull << 32 | 0,
        word(s_proxy[1]),
        0xBF000000ull << 32 | 0x0A14,
    };
    EXPECT_EQ(ops, want);
}

TEST(KlcBody, KeptTrianglesLimit) {
    struct Case {
        u32 tris;
        int ok;
    } cases[] = {{5461, 1}, {5462, 0}};
    for (const Case& c : cases) {
        ChrModel model;
        standardSkeleton(model);
        Mesh m(c.tris);
        doubledBones(m);
        for (u32 t = 0; t < c.tris; t++) {
            m.bone(t, SKEL_BASE);
        }
        const KlcPics p = pics({0});
        Rec re;
        KlcBody& e = re.e;
        e.hashead = 1;
        const Gfx_le gm = mtxCmd(7);
        EXPECT_EQ(buildBodyFrom(&e, &model.hdr, "guard", &m.m, &p, &gm), c.ok) << c.tris;
        if (c.ok) {
            EXPECT_EQ(e.nu, 16383);
            EXPECT_EQ(e.nv, 16383);
        }
    }
}

TEST(KlcBody, UvDivisor) {
    struct Case {
        float uv;
        s16 tc;
    } cases[] = {
        {16500, 1031},  // 16500 / 16384 * 1024 = 1031.25
        {16501, 515},   // 16501 / 32768 * 1024 = 515.66
        {-16501, -515}, // toward zero
    };
    for (const Case& c : cases) {
        ChrModel model;
        standardSkeleton(model);
        Mesh m(1);
        doubledBones(m);
        m.bone(0, SKEL_BASE);
        m.m.uv[0][0][0] = c.uv;
        const KlcPics p = pics({0});
        Rec re;
        KlcBody& e = re.e;
        e.hashead = 1;
        const Gfx_le gm = mtxCmd(7);
        ASSERT_EQ(buildBodyFrom(&e, &model.hdr, "guard", &m.m, &p, &gm), 1);
        EXPECT_EQ(e.tmpl[0].tc[0], c.tc) << c.uv;
    }
}

TEST(KlcBody, TwoCornersOfOneSourceVertexShareASlot) {
    ChrModel model;
    standardSkeleton(model);
    Mesh m(1);
    doubledBones(m);
    m.bone(0, SKEL_BASE);
    m.m.vi[0][2] = 0;
    const KlcPics p = pics({0});
    Rec re;
    KlcBody& e = re.e;
    e.hashead = 1;
    const Gfx_le gm = mtxCmd(7);
    ASSERT_EQ(buildBodyFrom(&e, &model.hdr, "guard", &m.m, &p, &gm), 1);
    EXPECT_EQ(e.nu, 2);
    EXPECT_EQ(e.nv, 2);
    EXPECT_EQ(e.list[14].w0, 0x04100020u);
    EXPECT_EQ(e.list[15].w1, 0x0A00u); // slots 0 1 0
}

TEST(KlcBody, NeckMeasurement) {
    ChrModel model;
    Skeleton s = standardSkeleton(model);
    neckStub(model, s);
    // A list under another matrix is not measured.
    model.dl(s.back, {{0x04000010, 0x04000000}, {0xB8000000, 0}}, std::vector<Vertex>(1));
    KlcRig rig;
    ASSERT_EQ(kelmChrRig(&model.hdr, &rig), 1);
    KlcNeck n;
    measureNeck(&model.hdr, &rig, M_NECK, &n);
    EXPECT_EQ(n.ok, 1);
    EXPECT_EQ(n.nverts, 16);
    EXPECT_FLOAT_EQ(n.necktop, 20);
    // (0, 10) straight ahead in z: atan2(0, 10) = 0 -> sector 8; (10, 0): pi/2 -> sector 12.
    EXPECT_FLOAT_EQ(n.top[8], 20);
    EXPECT_FLOAT_EQ(n.radius[8], 10);
    EXPECT_FLOAT_EQ(n.top[12], 20);
    EXPECT_FLOAT_EQ(n.top[9], -1e9f); // no vertex there
    EXPECT_FLOAT_EQ(n.radius[9], 0);
    // No rest position for the neck matrix: nothing measured.
    measureNeck(&model.hdr, &rig, 40, &n);
    EXPECT_EQ(n.ok, 0);
}

TEST(KlcBody, CollarFillClampedUnderTheNeckTop) {
    ChrModel model;
    Skeleton s = standardSkeleton(model);
    neckStub(model, s);
    Mesh m(1);
    doubledBones(m);
    // A collar triangle around the HD neck (bind (0 500 0), 250 scaled): corner 0 is 30 above
    // the scaled neck and 40 in front: clamped to the top (20) and the radius (10).
    m.bone(0, SKEL_NECK);
    m.m.bone4[0][0][1] = SKEL_BACK;
    m.m.weight4[0][0][1] = 10;
    m.m.pos[0][0][1] = 560; // 280 scaled
    m.m.pos[0][0][2] = 80;  // 40 scaled
    m.m.pos[0][1][1] = 500;
    m.m.pos[0][1][2] = -2; // behind: not clamped
    m.m.pos[0][2][1] = 500;
    m.m.pos[0][2][2] = 2; // in front but below the top
    const KlcPics p = pics({0});
    Rec re;
    KlcBody& e = re.e;
    e.hashead = 0;
    const Gfx_le gm = mtxCmd(7);
    ASSERT_EQ(buildBodyFrom(&e, &model.hdr, "guard", &m.m, &p, &gm), 1);
    EXPECT_EQ(e.fillOn, 1);
    ASSERT_EQ(e.nu, 3);
    EXPECT_FLOAT_EQ(e.sb[0][1], 270);
    EXPECT_FLOAT_EQ(e.sb[0][2], 10);
    EXPECT_FLOAT_EQ(e.sb[1][2], -1);
    EXPECT_FLOAT_EQ(e.sb[2][1], 250);
    // The clamped vertex is pinned to the neck alone.
    for (int a = 0; a < 3; a++) {
        EXPECT_EQ(e.vm[0][a], M_NECK);
    }
    EXPECT_FLOAT_EQ(e.vw[0][0], 1);
    EXPECT_FLOAT_EQ(e.vw[0][1], 0);
    // Its neighbours keep their neck/back split (no smoothing: three neighbours at most).
    EXPECT_EQ(e.vm[1][0], M_NECK);
}

TEST(KlcBody, TolvFaceIsCutAndItsSeamPinned) {
    ChrModel model;
    standardSkeleton(model);
    Mesh m(3);
    doubledBones(m);
    // t0, t1: neck triangles on picture 1 (the face); t2 on the back, picture 0, touching the
    // face at corner 0.
    m.bone(0, SKEL_NECK);
    m.m.tex[0] = 1;
    m.bone(1, SKEL_NECK);
    m.m.tex[1] = 1;
    setTri(m, 1, 0, 500, 0);
    m.bone(2, SKEL_BACK);
    setTri(m, 2, 0, 500, 0); // same HD positions as t1, other source vertices
    m.m.vi[2][0] = 100;
    m.m.vi[2][1] = 101;
    m.m.vi[2][2] = 102;
    m.m.pos[2][2][1] = 300;
    const KlcPics p = pics({0, 0});
    Rec re;
    KlcBody& e = re.e;
    e.hashead = 0;
    const Gfx_le gm = mtxCmd(7);
    ASSERT_EQ(buildBodyFrom(&e, &model.hdr, "djtolv", &m.m, &p, &gm), 1);
    EXPECT_EQ(e.fillOn, 0);
    ASSERT_EQ(e.nu, 3); // only t2 stays
    EXPECT_EQ(e.vm[0][0], M_NECK);
    EXPECT_EQ(e.vm[1][0], M_NECK);
    EXPECT_EQ(e.vm[2][0], M_BACK); // not on the seam
    // Without face triangles the Tolv body is like any other: its neck triangle is dropped.
    Mesh m2(1);
    doubledBones(m2);
    m2.bone(0, SKEL_BACK);
    Rec re2;
    KlcBody& e2 = re2.e;
    ASSERT_EQ(buildBodyFrom(&e2, &model.hdr, "djtolv", &m2.m, &p, &gm), 1);
    EXPECT_EQ(e2.nu, 3);
}

TEST(KlcBody, SmoothingOfAStrayNeckBackShare) {
    ChrModel model;
    standardSkeleton(model);
    // A fan of 4 triangles around vertex 0 (all on neck 1/2 back 1/2 but the centre, on the neck
    // alone): the centre has 8 counted neighbours of mean 0.5, its share 0 differs by 0.5.
    Mesh m(4);
    doubledBones(m);
    for (u32 t = 0; t < 4; t++) {
        m.m.vi[t][0] = 0;
        m.m.vi[t][1] = 1 + t;
        m.m.vi[t][2] = 1 + (t + 1) % 4;
        for (int k = 0; k < 3; k++) {
            m.m.bone4[t][k][0] = SKEL_NECK;
            m.m.weight4[t][k][0] = k == 0 ? 255 : 100;
            if (k) {
                m.m.bone4[t][k][1] = SKEL_BACK;
                m.m.weight4[t][k][1] = 100;
            }
        }
    }
    const KlcPics p = pics({0});
    Rec re;
    KlcBody& e = re.e;
    e.hashead = 1;
    const Gfx_le gm = mtxCmd(7);
    ASSERT_EQ(buildBodyFrom(&e, &model.hdr, "guard", &m.m, &p, &gm), 1);
    ASSERT_EQ(e.nu, 5);
    const u8 vm[3] = {M_NECK, M_BACK, M_NECK};
    const float vw[3] = {0.5f, 0.5f, 0};
    for (int a = 0; a < 3; a++) {
        EXPECT_EQ(e.vm[0][a], vm[a]);
        EXPECT_FLOAT_EQ(e.vw[0][a], vw[a]);
    }
    // The rim vertices have 4 neighbours of mean (0 + 0.5 + 0 + 0.5) / 4 = 0.25: share 0.5 is
    // within 0.3 of it.
    EXPECT_EQ(e.vm[1][0], M_NECK);
    EXPECT_FLOAT_EQ(e.vw[1][0], 0.5f);
    EXPECT_EQ(e.vm[1][1], M_BACK);
}

TEST(KlcHead, BatchesOfFifteenAndBackShares) {
    Mesh m(7);
    const float bind[2][3] = {{0, 10, 0}, {0, 0, 0}};
    m.bones({"SKEL_NECK", "SKEL_BACK"}, bind);
    for (u32 t = 0; t < 7; t++) {
        m.bone(t, 0);
        setTri(m, t, 10, 10, 0);
    }
    // Triangle 6's first corner hangs half on the back (128 of 255 neck, 127 back).
    m.m.weight4[6][0][0] = 128;
    m.m.bone4[6][0][1] = 1;
    m.m.weight4[6][0][1] = 127;
    m.m.uv[0][0][0] = 8192;
    const KlcPics p = pics({0});
    Rec rh;
    KlcBody& h = rh.e;
    int ntri = 0;
    const Gfx_le gm = mtxCmd(9);
    Gfx_le* list = buildHeadFrom("CheadguardZ", "headguard", nullptr, &m.m, &p, &gm, &ntri, &h);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ntri, 7);
    EXPECT_EQ(h.hnv, 21);
    EXPECT_EQ(h.hmtx, 9);
    EXPECT_EQ(h.hback, 1);
    EXPECT_NEAR(h.hwb[18], 127.0 / 255, 1e-6);
    EXPECT_FLOAT_EQ(h.hwb[19], 0);
    // (10 - 0) * 0.213 * 16 = 34.08; (11 - 0) * 3.408 = 37.488; y 0.
    EXPECT_EQ(h.hvtx[0].ob[0], 34);
    EXPECT_EQ(h.hvtx[1].ob[0], 37);
    EXPECT_EQ(h.hvtx[0].ob[1], 0);
    EXPECT_EQ(h.hvtx[0].tc[0], 512);
    EXPECT_EQ(list[0].w0, gm.w0); // the head's own matrix, unchanged
    EXPECT_EQ(list[0].w1, gm.w1);
    const Gfx_le tail[] = {
        {0x04E000F0, word(h.hvtx)},
        {0xBF000000, 0x000A14},
        {0xBF000000, 0x1E2832},
        {0xBF000000, 0x3C4650},
        {0xBF000000, 0x5A646E},
        {0xBF000000, 0x78828C},
        {0x04500060, word(h.hvtx + 15)},
        {0xBF000000, 0x000A14},
        {0xBF000000, 0x1E2832},
        {0xBD000000, 0},
        {0xB8000000, 0},
    };
    ASSERT_EQ(h.hncmd, 14 + int(std::size(tail)));
    for (size_t i = 0; i < std::size(tail); i++) {
        EXPECT_EQ(list[14 + i].w0, tail[i].w0) << i;
        EXPECT_EQ(list[14 + i].w1, tail[i].w1) << i;
    }
}

TEST(KlcHead, TolvFaceAndFailures) {
    Mesh m(3);
    doubledBones(m);
    m.bone(0, SKEL_NECK);
    m.m.tex[0] = 1;
    m.bone(1, SKEL_NECK); // the neck on another picture: left to the body
    m.bone(2, SKEL_BACK);
    m.m.tex[2] = 1;
    const KlcPics p = pics({0, 0});
    Rec rh;
    KlcBody& h = rh.e;
    int ntri = 0;
    const Gfx_le gm = mtxCmd(9);
    ASSERT_NE(buildHeadFrom("CheadferrishZ", "headferrish", "djtolv", &m.m, &p, &gm, &ntri, &h), nullptr);
    EXPECT_EQ(ntri, 1);
    EXPECT_EQ(h.hback, 0);
    // No neck bone.
    Mesh m2(1);
    const float bind[1][3] = {{0, 0, 0}};
    m2.bones({"SKEL_BACK"}, bind);
    EXPECT_EQ(buildHeadFrom("CheadxZ", "headx", nullptr, &m2.m, &p, &gm, &ntri, &h), nullptr);
    // All triangles on pictures that did not decode: a list of header and tail only.
    Mesh m3(2);
    doubledBones(m3);
    m3.bone(0, SKEL_NECK);
    m3.bone(1, SKEL_NECK);
    const KlcPics none = pics({-1});
    Rec rh3;
    KlcBody& h3 = rh3.e;
    Gfx_le* l3 = buildHeadFrom("CheadyZ", "heady", nullptr, &m3.m, &none, &gm, &ntri, &h3);
    ASSERT_NE(l3, nullptr);
    EXPECT_EQ(ntri, 0);
    EXPECT_EQ(h3.hncmd, 8);
    EXPECT_EQ(l3[6].w0, 0xBD000000u);
}

TEST(KlcList, MatrixOfAListAndNames) {
    const Gfx_le a[] = {{0xE7000000, 0}, {0x01000040, 0x03000140}, {0xB8000000, 0}};
    Gfx_le got{};
    EXPECT_EQ(listMtx(a, &got), 5);
    EXPECT_EQ(got.w1, 0x03000140u);
    const Gfx_le b[] = {{0x04000010, 0}, {0x01000040, 0x03000140}, {0xB8000000, 0}};
    EXPECT_EQ(listMtx(b, &got), -1);
    std::vector<Gfx_le> c(70, Gfx_le{0xE7000000, 0});
    c[64] = Gfx_le{0x01000040, 0x03000040};
    EXPECT_EQ(listMtx(c.data(), &got), -1);
    c[63] = Gfx_le{0x01000040, 0x03000080};
    EXPECT_EQ(listMtx(c.data(), &got), 2);
    EXPECT_EQ(listMtx(nullptr, &got), -1);
    struct Case {
        const char* name;
        const char* dir;
    } cases[] = {{"CdjtolvZ", "djtolv"}, {"CHeadFerrishZ", "headferrish"},
                 {"CxZ", "x"},           {"Cx", nullptr},
                 {"C", nullptr},         {"dZ", nullptr},
                 {nullptr, nullptr}};
    for (const Case& k : cases) {
        char dir[64];
        const int ok = klcDirOf(k.name, dir, sizeof dir);
        EXPECT_EQ(ok, k.dir ? 1 : 0) << (k.name ? k.name : "null");
        if (ok && k.dir) {
            EXPECT_STREQ(dir, k.dir);
        }
    }
    const std::string longName = "C" + std::string(63, 'a') + "Z";
    const std::string tooLong = "C" + std::string(64, 'a') + "Z";
    char dir[80];
    EXPECT_EQ(klcDirOf(longName.c_str(), dir, sizeof dir), 1);
    EXPECT_EQ(klcDirOf(tooLong.c_str(), dir, sizeof dir), 0);
    const float* u = klcUnitMtx();
    ASSERT_NE(u, nullptr);
    EXPECT_FLOAT_EQ(u[0], 0.0625f);
    EXPECT_FLOAT_EQ(u[15], 1);
    EXPECT_EQ(u, klcUnitMtx());
}

} // namespace

namespace {

TEST(KlcHead, DamagedPositionsGiveZero) {
    Mesh m(1);
    const float bind[1][3] = {{0, 0, 0}};
    m.bones({"SKEL_NECK"}, bind);
    m.bone(0, 0);
    m.m.pos[0][0][0] = std::nanf("");
    m.m.pos[0][1][1] = 1e9f;
    const KlcPics p = pics({0});
    Rec r;
    int ntri = 0;
    const Gfx_le gm = mtxCmd(9);
    ASSERT_NE(buildHeadFrom("CheadzZ", "headz", nullptr, &m.m, &p, &gm, &ntri, &r.e), nullptr);
    EXPECT_EQ(r.e.hvtx[0].ob[0], 0);
    EXPECT_EQ(r.e.hvtx[1].ob[1], 32767);
}

} // namespace
