// The skeleton map, the rig of a character model's node tree and the fit of an HD bind pose.
#include <cmath>
#include <gtest/gtest.h>

#include "kelm/chr/kelmchr.h"
#include "chr_model.h"

namespace {

using namespace klct;

TEST(KlcSkel, BoneNames) {
    struct Case {
        const char* name;
        int joint;
    } cases[] = {
        {"SKEL_BASE", 0},       {"SKEL_NECK", 2},      {"SKEL_NECK_W", 2},  {"SKEL_NECK_PREW", 2},
        {"SKEL_NECK__", 2},     {"SKEL_NECKX", -1},    {"SKEL_NECK_A", -1}, {"SKEL_RT_ANKLE", 15},
        {"SKEL_POSITION_E", 3}, {"SKEL_LF_HIP_W", 10}, {"SKEL_", -1},       {"", -1},
        {"skel_base", -1},      {"SKEL_BACKW", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelmChrSkelOf(c.name), c.joint) << c.name;
    }
    EXPECT_EQ(kelmChrSkelOf(nullptr), -1);
    EXPECT_STREQ(kelmChrSkelName(0), "SKEL_BASE");
    EXPECT_STREQ(kelmChrSkelName(7), "SKEL_RT_SHOULDER");
    EXPECT_STREQ(kelmChrSkelName(15), "SKEL_RT_ANKLE");
    EXPECT_STREQ(kelmChrSkelName(16), "?");
    EXPECT_STREQ(kelmChrSkelName(-1), "?");
}

TEST(KlcRig, StandardSkeleton) {
    ChrModel m;
    standardSkeleton(m);
    KlcRig rig;
    ASSERT_EQ(kelmChrRig(&m.hdr, &rig), 1);
    const int mtx[KLC_JOINTS] = {1, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int j = 0; j < KLC_JOINTS; j++) {
        EXPECT_EQ(rig.have[j], 1) << j;
        EXPECT_EQ(rig.mtx[j], mtx[j]) << j;
        for (int l = 0; l < 3; l++) {
            EXPECT_FLOAT_EQ(rig.joint[j][l], standardJoints()[j][l]) << j << " " << l;
        }
    }
    EXPECT_EQ(rig.hasrest[0], 1);
    EXPECT_EQ(rig.hasrest[3], 1);
    EXPECT_FLOAT_EQ(rig.rest[3][1], 250);
    EXPECT_FLOAT_EQ(rig.rest[12][0], 50);
    EXPECT_FLOAT_EQ(rig.rest[12][1], -210);
    EXPECT_EQ(rig.hasrest[16], 0);
}

TEST(KlcRig, Failures) {
    // A fourth candidate in the left arm's group.
    {
        ChrModel m;
        Skeleton s = standardSkeleton(m);
        m.group(s.lwr, 30, 0, 0, 16);
        KlcRig rig;
        EXPECT_EQ(kelmChrRig(&m.hdr, &rig), 0);
        EXPECT_EQ(rig.badlimb, 1);
        EXPECT_EQ(rig.badcount, 4);
        EXPECT_EQ(rig.missing, 0);
    }
    // A right leg with two joints.
    {
        ChrModel m;
        Skeleton s = standardSkeleton(m);
        s.rkn->Child = nullptr;
        KlcRig rig;
        EXPECT_EQ(kelmChrRig(&m.hdr, &rig), 0);
        EXPECT_EQ(rig.badlimb, 4);
        EXPECT_EQ(rig.badcount, 2);
    }
    // The neck sits below 200: it offers the back, which is taken; the neck is missing.
    {
        ChrModel m;
        Skeleton s = standardSkeleton(m);
        s.neck->Data->Group.Origin.y = 50;
        KlcRig rig;
        EXPECT_EQ(kelmChrRig(&m.hdr, &rig), 0);
        EXPECT_EQ(rig.missing, SKEL_NECK + 1);
    }
    KlcRig rig;
    EXPECT_EQ(kelmChrRig(nullptr, &rig), 0);
    ModelFileHeader empty{};
    EXPECT_EQ(kelmChrRig(&empty, &rig), 0);
}

TEST(KlcRig, BaseFromTheHeaderWhenNoGroupSitsAtTheOrigin) {
    ChrModel m;
    Skeleton s = standardSkeleton(m);
    s.base->Data->Group.Origin.y = 5; // now offers the back, first
    KlcRig rig;
    ASSERT_EQ(kelmChrRig(&m.hdr, &rig), 1);
    EXPECT_EQ(rig.mtx[SKEL_BASE], M_HDR);
    EXPECT_FLOAT_EQ(rig.joint[SKEL_BASE][1], 0);
    EXPECT_EQ(rig.mtx[SKEL_POSITION], M_HDR);
    EXPECT_EQ(rig.mtx[SKEL_BACK], M_BASE);
    EXPECT_FLOAT_EQ(rig.joint[SKEL_BACK][1], 5);
    EXPECT_FLOAT_EQ(rig.joint[SKEL_NECK][1], 255);
}

// The palette entry of matrix mx applied to a point (already scaled).
void applyPal(const KlcRig& r, int mx, const float p[3], float out[3]) {
    for (int l = 0; l < 3; l++) {
        out[l] = r.pal[mx][4 * l] * p[0] + r.pal[mx][4 * l + 1] * p[1] + r.pal[mx][4 * l + 2] * p[2] +
                 r.pal[mx][4 * l + 3];
    }
}

TEST(KlcFit, TurnedAndDoubledBindPoseMapsOntoTheRestPose) {
    ChrModel m;
    standardSkeleton(m);
    KlcRig rig;
    ASSERT_EQ(kelmChrRig(&m.hdr, &rig), 1);
    // HD = twice the game's size, turned a quarter about y: (x, y, z) -> (z, y, -x).
    float bind[KLC_JOINTS][3];
    u8 have[KLC_JOINTS];
    for (int j = 0; j < KLC_JOINTS; j++) {
        const float* g = standardJoints()[j];
        bind[j][0] = 2 * g[2];
        bind[j][1] = 2 * g[1];
        bind[j][2] = -2 * g[0];
        have[j] = 1;
    }
    ASSERT_EQ(kelmChrFit(&rig, bind, have), 1);
    EXPECT_NEAR(rig.scale, 0.5, 1e-6);
    // A bone's HD end lands at the game bone's end, relative to its start's matrix.
    struct Case {
        int joint, child;
    } cases[] = {
        {SKEL_LF_SHOULDER, SKEL_LF_ELBOW}, {SKEL_RT_ELBOW, SKEL_RT_WRIST}, {SKEL_LF_KNEE, SKEL_LF_ANKLE},
        {SKEL_BASE, SKEL_LF_HIP},          {SKEL_BASE, SKEL_BACK},         {SKEL_BACK, SKEL_RT_SHOULDER}};
    for (const Case& c : cases) {
        const float p[3] = {0.5f * bind[c.child][0], 0.5f * bind[c.child][1], 0.5f * bind[c.child][2]};
        float out[3];
        applyPal(rig, rig.mtx[c.joint], p, out);
        for (int l = 0; l < 3; l++) {
            EXPECT_NEAR(out[l], standardJoints()[c.child][l] - standardJoints()[c.joint][l], 1e-3)
                << c.joint << " " << l;
        }
    }
    // Each joint's own bind point lands on its matrix's origin; the wrist takes the elbow's map.
    for (int j : {SKEL_NECK, SKEL_LF_WRIST, SKEL_RT_ANKLE}) {
        const float p[3] = {0.5f * bind[j][0], 0.5f * bind[j][1], 0.5f * bind[j][2]};
        float out[3];
        applyPal(rig, rig.mtx[j], p, out);
        for (int l = 0; l < 3; l++) {
            EXPECT_NEAR(out[l], 0, 1e-3) << j;
        }
    }
    // The elbow's rotation takes the HD bone direction (0 0 -1) onto (1 0 0).
    EXPECT_NEAR(rig.rot[SKEL_LF_ELBOW][0][2], -1, 1e-6);
    EXPECT_NEAR(rig.rot[SKEL_LF_WRIST][0][2], -1, 1e-6);
    EXPECT_EQ(rig.haspal[M_HDR], 0);
    EXPECT_EQ(rig.haspal[M_BASE], 1);
}

TEST(KlcFit, OppositeBoneScaleFallbackAndMissingBind) {
    ChrModel m;
    standardSkeleton(m);
    KlcRig rig;
    ASSERT_EQ(kelmChrRig(&m.hdr, &rig), 1);
    float bind[KLC_JOINTS][3];
    u8 have[KLC_JOINTS];
    for (int j = 0; j < KLC_JOINTS; j++) {
        for (int l = 0; l < 3; l++) {
            bind[j][l] = standardJoints()[j][l];
        }
        have[j] = 1;
    }
    // The HD neck points down from the back.
    bind[SKEL_NECK][1] = -50;
    ASSERT_EQ(kelmChrFit(&rig, bind, have), 1);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_FLOAT_EQ(rig.rot[SKEL_BACK][r][c], r == c ? -1.0f : 0.0f);
            EXPECT_FLOAT_EQ(rig.rot[SKEL_NECK][r][c], r == c ? -1.0f : 0.0f);
            EXPECT_FLOAT_EQ(rig.rot[SKEL_LF_HIP][r][c], r == c ? 1.0f : 0.0f);
        }
    }
    // Every bone of length 0: no scale can be measured.
    float flat[KLC_JOINTS][3] = {};
    ASSERT_EQ(kelmChrFit(&rig, flat, have), 1);
    EXPECT_FLOAT_EQ(rig.scale, 0.213f);
    // A bone end without a bind position: no fit.
    have[SKEL_RT_WRIST] = 0;
    EXPECT_EQ(kelmChrFit(&rig, bind, have), 0);
}

} // namespace
