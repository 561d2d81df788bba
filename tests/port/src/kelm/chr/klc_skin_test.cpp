// Per-frame skinning of HD bodies, the head's share on the back joint, and the frame ring.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "PR/gu.h"
#include "game/main/dyn.h"
#include "game/model/model.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/kelm.h"
#include "chr_model.h"

namespace {

using namespace klct;

RenderPosView floatMtx(float sx, float tx, float ty, float tz) {
    RenderPosView v{};
    float m[16] = {sx, 0, 0, 0, 0, sx, 0, 0, 0, 0, sx, 0, tx, ty, tz, 1};
    std::memcpy(v.mtx.m, m, sizeof m);
    return v;
}
RenderPosView fixedTranslate(float x, float y, float z) {
    RenderPosView v{};
    Mtx fx;
    guTranslate(&fx, x, y, z);
    std::memcpy(v.words, &fx, 64);
    return v;
}

class KlcSkin : public testing::Test {
  protected:
    void SetUp() override {
        kelmChrTestReset();
        g_GfxActiveBufferIndex = 0;
    }
};

TEST_F(KlcSkin, BodyVerticesFromWeightedMatrices) {
    ModelFileHeader hdr{};
    hdr.numMatrices = 80; // only the first 64 count
    std::vector<RenderPosView> pose(80, floatMtx(1, 0, 0, 0));
    pose[1] = floatMtx(1, 10, 0, 0);
    pose[2] = floatMtx(2, 0, 0, 0);
    pose[4] = fixedTranslate(0, 0, -8); // 16th float is not 1.0: converted
    pose[6] = floatMtx(NAN, 0, 0, 0);   // a damaged pose
    Model inst{};
    inst.obj = &hdr;
    inst.render_pos = pose.data();

    KlcBody e{};
    e.basemtx = 0;
    for (int m : {0, 1, 2, 3, 4, 6}) {
        e.rig.haspal[m] = 1;
        e.rig.pal[m][0] = e.rig.pal[m][5] = e.rig.pal[m][10] = 1;
        e.mtxused[m] = 1;
    }
    e.mtxused[5] = 1; // no palette entry
    struct Vert {
        float sb[3];
        u8 vm[3];
        float vw[3];
        s16 want[3];
    } verts[] = {
        // (1 2 3) moved by 10 in x: (11 2 3) in sixteenths.
        {{1, 2, 3}, {1, 1, 1}, {1, 0, 0}, {176, 32, 48}},
        // 0.25 (11 2 3) + 0.75 (2 4 6) = (4.25 3.5 5.25).
        {{1, 2, 3}, {1, 2, 1}, {0.25f, 0.75f, 0}, {68, 56, 84}},
        // Halves go away from zero: 0.5 -> 1, -0.5 -> -1, 1.5 -> 2.
        {{0.03125f, -0.03125f, 0.09375f}, {3, 3, 3}, {1, 0, 0}, {1, -1, 2}},
        // A matrix without a palette entry adds nothing: the base joint's origin.
        {{5, 5, 5}, {5, 5, 5}, {1, 0, 0}, {0, 0, 0}},
        // A matrix past the first 64 adds nothing either; the rest is not renormalised.
        {{1, 2, 3}, {70, 3, 3}, {0.5f, 0.5f, 0}, {8, 16, 24}},
        // The fixed-point matrix moves by -8 in z.
        {{1, 1, 1}, {4, 4, 4}, {1, 0, 0}, {16, 16, -112}},
        // Far outside the vertex range: clamped.
        {{5000, -5000, 0}, {3, 3, 3}, {1, 0, 0}, {32767, -32768, 0}},
        // Weights of 0, below 0 or NaN add nothing, not even the damaged pose's NaN.
        {{1, 2, 3}, {1, 6, 6}, {1, 0, 0}, {176, 32, 48}},
        {{1, 2, 3}, {1, 2, 6}, {1, -0.5f, NAN}, {176, 32, 48}},
        // A weight on the damaged pose: the position is lost (0), not garbage.
        {{1, 2, 3}, {1, 6, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}},
    };
    const int n = int(std::size(verts));
    std::vector<float> sb(size_t(n) * 3), vw(size_t(n) * 3), skinned(size_t(n) * 3);
    std::vector<u8> vm(size_t(n) * 3);
    for (int i = 0; i < n; i++) {
        std::memcpy(&sb[size_t(i) * 3], verts[i].sb, 12);
        std::memcpy(&vw[size_t(i) * 3], verts[i].vw, 12);
        std::memcpy(&vm[size_t(i) * 3], verts[i].vm, 3);
    }
    e.nu = n;
    e.sb = reinterpret_cast<float(*)[3]>(sb.data());
    e.vw = reinterpret_cast<float(*)[3]>(vw.data());
    e.vm = reinterpret_cast<u8(*)[3]>(vm.data());
    e.skinned = reinterpret_cast<float(*)[3]>(skinned.data());
    // Emitted vertices: each unique one once, the first twice.
    std::vector<u16> bsrc = {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9};
    std::vector<KlcVtx> tmpl(bsrc.size());
    for (size_t k = 0; k < tmpl.size(); k++) {
        tmpl[k].tc[0] = s16(k);
    }
    e.nv = int(bsrc.size());
    e.bsrc = bsrc.data();
    e.tmpl = tmpl.data();
    std::vector<Gfx_le> list = {
        {0x01000040, 0x03000000}, {0x04700080, 0}, {0xBF000000, 0x000A14}, {0x04000010, 7}, {0xB8000000, 0}};
    e.list = list.data();
    e.ncmd = int(list.size());

    // On four lanes, and on eight where the processor has them (pairs of vertices, the odd
    // one left on four).
    for (int wide : {0, 1}) {
        klcTestSkinWide(wide);
        Gfx_le* out = drawBody(&e, &inst);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(out, list.data());
        auto* v = reinterpret_cast<KlcVtx*>(out[1].w1);
        EXPECT_EQ(reinterpret_cast<KlcVtx*>(out[3].w1), v + 7);
        EXPECT_EQ(out[0].w1, 0x03000000u);
        EXPECT_EQ(out[2].w1, 0x000A14u);
        for (size_t k = 0; k < bsrc.size(); k++) {
            const Vert& want = verts[bsrc[k]];
            for (int c = 0; c < 3; c++) {
                EXPECT_EQ(v[k].ob[c], want.want[c]) << wide << " " << k << " " << c;
            }
            EXPECT_EQ(v[k].flag, 0) << k;
            EXPECT_EQ(v[k].tc[0], s16(k));
        }
        // The float positions kept for the diagnostics: (11 2 3) for the first.
        EXPECT_EQ(skinned[0], 11.0f);
        EXPECT_EQ(skinned[2], 3.0f);
        EXPECT_EQ(skinned[size_t(n - 2) * 3 + 1], 2.0f);
    }
    // Relative to the base joint: a base moved by 10 in x takes 10 off every position.
    pose[0] = floatMtx(1, 10, 0, 0);
    Gfx_le* out = drawBody(&e, &inst);
    ASSERT_NE(out, nullptr);
    auto* v = reinterpret_cast<KlcVtx*>(out[1].w1);
    EXPECT_EQ(v[0].ob[0], 16);
    // A base outside the model or singular: no list.
    pose[0] = floatMtx(0, 0, 0, 0);
    EXPECT_EQ(drawBody(&e, &inst), nullptr);
    e.basemtx = 64;
    EXPECT_EQ(drawBody(&e, &inst), nullptr);
    inst.render_pos = nullptr;
    e.basemtx = 0;
    EXPECT_EQ(drawBody(&e, &inst), nullptr);
}

TEST_F(KlcSkin, InverseAndProduct) {
    const float a[4][4] = {{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {1, 2, 3, 1}};
    float ai[4][4], p[4][4];
    ASSERT_EQ(inv4(a, ai), 1);
    // Scale by 1/2, 1/4, 1/8, translation -(1/2, 2/4, 3/8).
    EXPECT_FLOAT_EQ(ai[0][0], 0.5f);
    EXPECT_FLOAT_EQ(ai[3][0], -0.5f);
    EXPECT_FLOAT_EQ(ai[3][1], -0.5f);
    EXPECT_FLOAT_EQ(ai[3][2], -0.375f);
    mul4(a, ai, p);
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(p[r][c], r == c ? 1 : 0, 1e-6);
        }
    }
    const float sing[4][4] = {{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_EQ(inv4(sing, ai), 0);
    const float tiny[4][4] = {{1e-6f, 0, 0, 0}, {0, 1e-6f, 0, 0}, {0, 0, 1e-6f, 0}, {0, 0, 0, 1e-6f}};
    EXPECT_EQ(inv4(tiny, ai), 0); // det 1e-24
}

TEST_F(KlcSkin, RingWrapsAndKeepsTheFrameBeingDrawn) {
    constexpr u32 MiB = 1u << 20;
    g_GfxActiveBufferIndex = 0;
    u8* a = static_cast<u8*>(ringAlloc(20 * MiB));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(klcTestRingAt(), 20 * MiB);
    EXPECT_EQ(ringAlloc(24 * MiB + 1), nullptr);
    EXPECT_EQ(klcTestRingAt(), 20 * MiB);
    // Next frame: 3 MiB still fit after the first block.
    g_GfxActiveBufferIndex = 1;
    u8* b = static_cast<u8*>(ringAlloc(3 * MiB - 5)); // rounded up to 16
    EXPECT_EQ(b, a + 20 * MiB);
    EXPECT_EQ(klcTestRingAt(), 23 * MiB);
    // 2 MiB do not fit the end: the ring would wrap over the previous frame's block, which the
    // render worker may still be drawing.
    EXPECT_EQ(ringAlloc(2 * MiB), nullptr);
    EXPECT_EQ(klcTestRingAt(), 23 * MiB);
    // A frame later the first block is done with: the wrap starts at offset 0 although 1 MiB
    // would have fitted at the end.
    g_GfxActiveBufferIndex = 0;
    EXPECT_EQ(static_cast<u8*>(ringAlloc(2 * MiB)), a);
    EXPECT_EQ(klcTestRingAt(), 2 * MiB);
    EXPECT_EQ(static_cast<u8*>(ringAlloc(16)), a + 2 * MiB);
}

TEST_F(KlcSkin, HeadBackShares) {
    ChrModel body;
    standardSkeleton(body);
    std::vector<RenderPosView> pose(16, floatMtx(1, 0, 0, 0));
    pose[M_NECK] = floatMtx(1, 0, 250, 0);
    pose[M_BACK] = floatMtx(1, 5, 100, 0); // the back moved by 5 in x, the head not
    Model inst{};
    inst.obj = &body.hdr;
    inst.render_pos = pose.data();
    KlcBody* rec = klcTestAdd(&body.hdr);
    ASSERT_NE(rec, nullptr);
    rec->state = 1;
    std::snprintf(rec->name, sizeof rec->name, "Cbody");

    KlcBody h{};
    h.ishead = 1;
    h.hmtx = M_NECK;
    std::vector<KlcVtx> hv(4);
    for (auto& x : hv) {
        x.ob[0] = 16;
        x.ob[1] = 32;
        x.ob[2] = 48;
    }
    std::vector<float> wb = {0, 1, 0.5f, 0.25f};
    std::vector<Gfx_le> hl = {{0x01000040, 0x030000C0},
                              {0x04300040, reinterpret_cast<u64>(hv.data())},
                              {0x04000010, 0x1234},
                              {0xB8000000, 0}};
    h.hvtx = hv.data();
    h.hwb = wb.data();
    h.hnv = 4;
    h.headlist = hl.data();
    h.hncmd = 4;
    int bk = -1;
    float d[3];
    ASSERT_EQ(neckBack(&body.hdr, M_NECK, &bk, d), 1);
    EXPECT_EQ(bk, M_BACK);
    EXPECT_FLOAT_EQ(d[1], 150);

    Gfx_le* out = drawHeadBack(&h, &inst);
    ASSERT_NE(out, nullptr);
    auto* v = reinterpret_cast<KlcVtx*>(out[1].w1);
    EXPECT_NE(v, hv.data());
    EXPECT_EQ(out[2].w1, 0x1234u); // not inside the head's vertices: left alone
    // X carries the head by the back's 5 units (80 sixteenths) in x.
    const s16 wantX[4] = {16, 96, 56, 36};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(v[i].ob[0], wantX[i]) << i;
        EXPECT_EQ(v[i].ob[1], 32) << i;
        EXPECT_EQ(v[i].ob[2], 48) << i;
    }
    EXPECT_EQ(hv[1].ob[0], 16); // the built vertices stay
    // No body record for the model, or a singular head matrix: no list.
    pose[M_NECK] = floatMtx(0, 0, 0, 0);
    EXPECT_EQ(drawHeadBack(&h, &inst), nullptr);
    rec->state = -1;
    pose[M_NECK] = floatMtx(1, 0, 250, 0);
    EXPECT_EQ(drawHeadBack(&h, &inst), nullptr);
}

} // namespace

namespace {

// Row-vector rigid transform: a turn about y by a, then a move.
void rigid(double a, double tx, double ty, double tz, double m[4][4]) {
    const double c = std::cos(a), s = std::sin(a);
    const double r[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {tx, ty, tz, 1}};
    std::memcpy(m, r, sizeof r);
}

TEST_F(KlcSkin, AgainstADoublePrecisionReference) {
    constexpr int kM = 6, kU = 200;
    ModelFileHeader hdr{};
    hdr.numMatrices = kM;
    std::vector<RenderPosView> pose(kM);
    double poseD[kM][4][4];
    for (int m = 0; m < kM; m++) {
        rigid(0.3 * m + 0.1, 5.0 * m, -2.0 * m, 1.5 * m, poseD[m]);
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                pose[size_t(m)].mtx.m[r][c] = float(poseD[m][r][c]);
                poseD[m][r][c] = pose[size_t(m)].mtx.m[r][c]; // the reference sees the same floats
            }
        }
    }
    Model inst{};
    inst.obj = &hdr;
    inst.render_pos = pose.data();
    Rec rec;
    KlcBody& e = rec.e;
    e.basemtx = 2;
    u32 seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65536.0;
    };
    for (int m = 0; m < kM; m++) {
        e.rig.haspal[m] = m != 4;
        e.mtxused[m] = 1;
        for (int k = 0; k < 12; k++) {
            e.rig.pal[m][k] = float(k % 4 == 3 ? rnd() * 40 - 20 : rnd() * 2 - 1);
        }
    }
    e.nu = e.nv = kU;
    e.sb = static_cast<float(*)[3]>(std::calloc(kU, sizeof *e.sb));
    e.vm = static_cast<u8(*)[3]>(std::calloc(kU, sizeof *e.vm));
    e.vw = static_cast<float(*)[3]>(std::calloc(kU, sizeof *e.vw));
    e.skinned = static_cast<float(*)[3]>(std::calloc(kU, sizeof *e.skinned));
    e.bsrc = static_cast<u16*>(std::calloc(kU, sizeof *e.bsrc));
    e.tmpl = static_cast<KlcVtx*>(std::calloc(kU, sizeof *e.tmpl));
    e.list = static_cast<Gfx_le*>(std::calloc(2, sizeof *e.list));
    e.list[0] = {0x04000010, 0};
    e.list[1] = {0xB8000000, 0};
    e.ncmd = 2;
    for (int u = 0; u < kU; u++) {
        e.bsrc[u] = u16(kU - 1 - u);
        for (int l = 0; l < 3; l++) {
            e.sb[u][l] = float(rnd() * 60 - 30);
        }
        const double w0 = rnd(), w1 = rnd() * (1 - w0);
        const float w[3] = {float(w0), float(w1), float(1 - w0 - w1)};
        for (int k = 0; k < 3; k++) {
            e.vm[u][k] = u8(u8(rnd() * kM) % kM);
            e.vw[u][k] = w[k];
        }
    }
    // Both paths: 200 vertices make 99 pairs and the last one on four lanes. They do the same
    // float operations in the same order, so they agree to the bit.
    std::vector<KlcVtx> narrowV;
    std::vector<float> narrowF;
    for (int wide : {0, 1}) {
        klcTestSkinWide(wide);
        Gfx_le* out = drawBody(&e, &inst);
        ASSERT_NE(out, nullptr);
        const auto* v = reinterpret_cast<const KlcVtx*>(out[0].w1);
        // Reference: Bb^-1 of a rigid transform is its transpose with the move turned back.
        double bi[4][4] = {};
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                bi[r][c] = poseD[2][c][r];
            }
        }
        for (int c = 0; c < 3; c++) {
            bi[3][c] = -(poseD[2][3][0] * bi[0][c] + poseD[2][3][1] * bi[1][c] + poseD[2][3][2] * bi[2][c]);
        }
        bi[3][3] = 1;
        int off = 0;
        for (int k = 0; k < kU; k++) {
            const int u = e.bsrc[k];
            double o[3] = {0, 0, 0};
            for (int p = 0; p < 3; p++) {
                const int mx = e.vm[u][p];
                if (!(e.vw[u][p] > 0) || !e.rig.haspal[mx]) {
                    continue;
                }
                double q[4] = {0, 0, 0, 1};
                for (int l = 0; l < 3; l++) {
                    q[l] = e.rig.pal[mx][4 * l] * double(e.sb[u][0]) +
                           e.rig.pal[mx][4 * l + 1] * double(e.sb[u][1]) +
                           e.rig.pal[mx][4 * l + 2] * double(e.sb[u][2]) + e.rig.pal[mx][4 * l + 3];
                }
                double r[4] = {0, 0, 0, 0}; // q x pose(mx)
                for (int c = 0; c < 4; c++) {
                    for (int l = 0; l < 4; l++) {
                        r[c] += q[l] * poseD[mx][l][c];
                    }
                }
                for (int c = 0; c < 3; c++) {
                    double t = 0;
                    for (int l = 0; l < 4; l++) {
                        t += r[l] * bi[l][c];
                    }
                    o[c] += e.vw[u][p] * t;
                }
            }
            for (int c = 0; c < 3; c++) {
                const double want = std::round(o[c] * 16);
                EXPECT_NEAR(v[k].ob[c], want, 1) << k << " " << c;
                off += v[k].ob[c] != want ? 1 : 0;
                EXPECT_NEAR(e.skinned[u][c], o[c], 1e-3 * (1 + std::fabs(o[c])));
            }
        }
        // Float against double may land on the other side of a half now and then, rarely.
        EXPECT_LT(off, 6);
        const float* f = &e.skinned[0][0];
        if (!wide) {
            narrowV.assign(v, v + kU);
            narrowF.assign(f, f + kU * 3);
        } else {
            EXPECT_EQ(std::memcmp(narrowV.data(), v, kU * sizeof *v), 0);
            EXPECT_EQ(std::memcmp(narrowF.data(), f, kU * 3 * sizeof *f), 0);
        }
    }
}

} // namespace
