// Recorded results: a fixed table of inputs through every kind of operation, compared bit for
// bit with the patterns recorded below. Game state (demos, replays) depends on these floats
// being the same in every build and on every run, so a build, flag or code change that moves
// any of them by one ulp fails here. After a deliberate change, record the table anew.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/random.h"
#include "game/math/matrix.h"
#include "game/math/motion.h"
#include "game/math/quaternion.h"
#include "game/math/ray_triangle.h"
#include "game/math/spline.h"
#include "game/math/trig.h"

namespace {

struct Recorder {
    std::vector<u32> bits;
    std::vector<const char*> what;

    void f(const char* label, f32 v) {
        u32 b;
        std::memcpy(&b, &v, 4);
        bits.push_back(b);
        what.push_back(label);
    }
    void n(const char* label, const f32* v, int count) {
        for (int i = 0; i < count; i++) {
            f(label, v[i]);
        }
    }
    void m(const char* label, const Mtxf& mt) { n(label, &mt.m[0][0], 16); }
    void w(const char* label, const Mtx& mt) {
        for (int i = 0; i < 16; i++) {
            bits.push_back(static_cast<u32>((&mt.m[0][0])[i]));
            what.push_back(label);
        }
    }
};

coord3d point(f32 x, f32 y, f32 z) {
    coord3d p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

Vertex vertex(s16 x, s16 y, s16 z) {
    Vertex v;
    std::memset(&v, 0, sizeof(v));
    v.coord.x = x;
    v.coord.y = y;
    v.coord.z = z;
    return v;
}

Recorder runTable() {
    Recorder r;
    const f32 scalars[] = {-1.5f, -1.0f, -0.7f, -0.3f, 0.0f, 0.123f, 0.5f, 0.9f, 0.99999f, 1.0f};
    for (f32 s : scalars) {
        r.f("acosf", game::acosf(s));
        r.f("asinf", game::asinf(s));
    }
    const f32 pairs[][2] = {{0.3f, -2.0f}, {-5.0f, 1.5f}, {2.0f, 2.5f}, {-0.01f, -3.0f}, {7.0f, 0.001f}};
    for (const auto& p : pairs) {
        r.f("atan2f", game::atan2f(p[0], p[1]));
    }
    r.f("bend", modelGetBendStretchScale(0.37f));

    Mtxf m, inv, proj;
    coord3d angles = point(0.3f, -1.2f, 2.5f), back;
    matrix_4x4_set_rotation_around_xyz(&angles, &m);
    r.m("euler", m);
    matrix_4x4_get_rotation_around_xyz(&m, &back);
    r.n("euler back", back.f, 3);
    m.m[3][0] = 12.5f;
    m.m[3][1] = -3.25f;
    m.m[3][2] = 7.0f;
    matrix_4x4_invert_affine(&m, &inv);
    r.m("invert affine", inv);
    matrix_4x4_set_inverse_rotation_and_translation(&m, &inv);
    r.m("inverse rigid", inv);
    matrix_4x4_set_lookat(&m, 1, 2, 3, 0.3f, -0.4f, -1, 0, 1, 0);
    r.m("lookat", m);
    matrix_4x4_set_basis_and_position(&m, -4, 5, 6, 0.2f, 0.9f, -0.4f, 0, 1, 0);
    r.m("basis", m);
    matrix_4x4_set_rotation_axis_angle(&m, 0.7f, 0.2f, 0.5f, -0.8f);
    r.m("axis angle", m);
    u16 norm;
    matrix_4x4_set_projection(&proj, &norm, 1.0f, 1.3333334f, 10.0f, 3000.0f, 1.0f);
    r.m("projection", proj);
    matrix_4x4_7F058274(&proj, &inv, &m);
    r.m("projection product", m);

    matrix_4x4_7F058C4C(0.75f);
    Mtx fixed;
    matrix_4x4_f32_to_s32(inv.m, fixed.m);
    r.w("fixed", fixed);
    matrix_4x4_7F058C4C(1.0f);

    u16 a16[3] = {1234, 40000, 60000};
    f32 q[4], q2[4], out[4];
    quaternion_set_rotation_around_xyz(a16, q);
    r.n("euler quaternion", q, 4);
    f32 qm[4][4];
    quaternion_to_matrix(q, qm);
    r.n("quaternion matrix", &qm[0][0], 16);
    quaternion_from_matrix(qm, out);
    r.n("matrix quaternion", out, 4);
    f32 af[3] = {-0.4f, 2.2f, 0.9f};
    quaternion_set_rotation_around_xyzf(af, q2);
    quaternion_ensure_shortest_path(q, q2);
    quaternion_slerp(q, q2, 0.37f, out);
    r.n("slerp", out, 4);
    quaternion_7F05BC68(q2, 0.6f, out);
    r.n("partial", out, 4);
    f32 k0[4] = {0.9f, 0.1f, -0.3f, 0.2f}, k3[4] = {0.5f, 0.5f, 0.5f, -0.5f};
    quaternion_7F05C2F0(k0, q, q2, k3, 0.42f, out);
    r.n("cubic", out, 4);

    coord3d p0 = point(0, 1, 2), p1 = point(3, -1, 5), p2 = point(4, 4, -2), p3 = point(9, 0, 1), s;
    coord3dCubicSplineInterp(&p0, &p1, &p2, &p3, 0.71f, 0.3f, &s);
    r.n("cardinal", s.f, 3);
    coord3dCatmullRomInterp(&p0, &p1, &p2, &p3, 0.29f, &s);
    r.n("catmull-rom", s.f, 3);
    r.f("hermite", scalarCubicHermiteInterp(1.5f, -2.0f, 0.3f, 4.0f, 0.6f));

    Vertex va = vertex(-120, 40, 7), vb = vertex(300, -20, 55), vc = vertex(10, 250, -90);
    coord3d off = point(0.5f, -1.25f, 3), start = point(20, 60, 400), dir = point(0.05f, -0.02f, -1);
    HitThing hit;
    std::memset(&hit, 0, sizeof(hit));
    bool got = intersectRayTriangle(&va, &vb, &vc, &off, &start, &start, &dir, &hit);
    r.f("ray hit", got ? 1.0f : 0.0f);
    r.n("ray hitpos", hit.hitpos.f, 3);

    randomSetSeed(0x4103);
    coord3d pos = point(1, 2, 3), vel;
    Mtxf spin, orient;
    sub_GAME_7F057C14(&vel, &spin);
    r.m("spin", spin);
    matrix_4x4_set_identity(&orient);
    for (int i = 0; i < 3; i++) {
        sub_GAME_7F057E58(&pos, &vel, &orient, &spin, 2);
    }
    r.n("path pos", pos.f, 3);
    r.n("path vel", vel.f, 3);
    r.m("path orientation", orient);
    return r;
}

// clang-format off
const u32 kRecorded[] = {
    0x4048E24D, // acosf
    0xBFC8B589, // asinf
    0x4048E24D, // acosf
    0xBFC8B589, // asinf
    0x401626C2, // acosf
    0xBF467CE5, // asinf
    0x3FF00F34, // acosf
    0xBE9C0089, // asinf
    0x3FC910A4, // acosf
    0xB84910A4, // asinf
    0x3FB9487D, // acosf
    0x3DFC6944, // asinf
    0x3F860C24, // acosf
    0x3F0605DC, // asinf
    0x3EE6CFFB, // acosf
    0x3F8F5B13, // asinf
    0x3BB63714, // acosf
    0x3FC858DB, // asinf
    0x3B363714, // acosf
    0x3FC8B3F7, // asinf
    0x403F83A9, // atan2f
    0x40A020B8, // atan2f
    0x3F2CB906, // atan2f
    0x40496AF6, // atan2f
    0x3FC90D80, // atan2f
    0x3F96CB32, // bend
    0xBE94A246, // euler
    0x3E5E10CE, // euler
    0x3F6E9A1D, // euler
    0x00000000, // euler
    0xBEB3C083, // euler
    0xBF6E21C4, // euler
    0x3DDB4EDF, // euler
    0x00000000, // euler
    0x3F63E4A6, // euler
    0xBE979E9E, // euler
    0x3EB13DA9, // euler
    0x00000000, // euler
    0x00000000, // euler
    0x00000000, // euler
    0x00000000, // euler
    0x3F800000, // euler
    0x3E9995A0, // euler back
    0x40A2A5EF, // euler back
    0x402000B6, // euler back
    0xBE94A248, // invert affine
    0xBEB3C085, // invert affine
    0x3F63E4A7, // invert affine
    0x00000000, // invert affine
    0x3E5E10CF, // invert affine
    0xBF6E21C5, // invert affine
    0xBE979E9D, // invert affine
    0x00000000, // invert affine
    0x3F6E9A1D, // invert affine
    0x3DDB4EDF, // invert affine
    0x3EB13DA9, // invert affine
    0x00000000, // invert affine
    0xC00C34B8, // invert affine
    0x3F1DA07D, // invert affine
    0xC168363B, // invert affine
    0x3F800000, // invert affine
    0xBE94A247, // inverse rigid
    0xBEB3C084, // inverse rigid
    0x3F63E4A7, // inverse rigid
    0x00000000, // inverse rigid
    0x3E5E10CF, // inverse rigid
    0xBF6E21C5, // inverse rigid
    0xBE979E9F, // inverse rigid
    0x00000000, // inverse rigid
    0x3F6E9A1E, // inverse rigid
    0x3DDB4EE0, // inverse rigid
    0x3EB13DAA, // inverse rigid
    0x00000000, // inverse rigid
    0xC00C34BC, // inverse rigid
    0x3F1DA074, // inverse rigid
    0xC168363B, // inverse rigid
    0x3F800000, // inverse rigid
    0x3F75341A, // lookat
    0x3DD28B46, // lookat
    0xBE89624F, // lookat
    0x00000000, // lookat
    0x80000000, // lookat
    0x3F6F0E22, // lookat
    0x3EB72DBF, // lookat
    0x00000000, // lookat
    0x3E931F43, // lookat
    0xBEAF7410, // lookat
    0x3F64F92E, // lookat
    0x00000000, // lookat
    0xBFE8F17F, // lookat
    0xBF713F94, // lookat
    0xC0485A08, // lookat
    0x3F800000, // lookat
    0x3F64F92E, // basis
    0x80000000, // basis
    0x3EE4F92E, // basis
    0x00000000, // basis
    0xBECD0DA6, // basis
    0x3EE3D648, // basis
    0x3F4D0DA6, // basis
    0x00000000, // basis
    0xBE4BC89B, // basis
    0xBF6541AD, // basis
    0x3ECBC89B, // basis
    0x00000000, // basis
    0xC0800000, // basis
    0x40A00000, // basis
    0x40C00000, // basis
    0x3F800000, // basis
    0x3F29370E, // axis angle
    0xBF389E02, // axis angle
    0xBE545E22, // axis angle
    0x00000000, // axis angle
    0x3F0D0587, // axis angle
    0x3F276D3E, // axis angle
    0xBF04BAD5, // axis angle
    0x00000000, // axis angle
    0x3F027137, // axis angle
    0x3E69F318, // axis angle
    0x3F545E22, // axis angle
    0x00000000, // axis angle
    0x00000000, // axis angle
    0x00000000, // axis angle
    0x00000000, // axis angle
    0x3F800000, // axis angle
    0x47AFBA10, // projection
    0x00000000, // projection
    0x00000000, // projection
    0x00000000, // projection
    0x00000000, // projection
    0x47EA4D6B, // projection
    0x00000000, // projection
    0x00000000, // projection
    0x00000000, // projection
    0x00000000, // projection
    0xC780DB2F, // projection
    0xC7800000, // projection
    0x00000000, // projection
    0x00000000, // projection
    0xC9A088FD, // projection
    0x00000000, // projection
    0xC6CC0DEB, // projection product
    0xC7248455, // projection product
    0xC7656AE4, // projection product
    0xC763E4A7, // projection product
    0x46986EE4, // projection product
    0xC7D9F2E2, // projection product
    0x4698A240, // projection product
    0x46979E9F, // projection product
    0x47A3C8C5, // projection product
    0x4648B86B, // projection product
    0xC6B26D2B, // projection product
    0xC6B13DAA, // projection product
    0xC8407BE7, // projection product
    0x47904455, // projection product
    0xC8AE9C3A, // projection product
    0x4968363B, // projection product
    0xFFFFFFFF, // fixed
    0x00000000, // fixed
    0x0000FFFF, // fixed
    0xFFFF0000, // fixed
    0x00000000, // fixed
    0x00000000, // fixed
    0xFFFE0000, // fixed
    0xFFF50001, // fixed
    0xC844BC98, // fixed
    0xAAEB0000, // fixed
    0x29A34D67, // fixed
    0xC7250000, // fixed
    0xB2F3148F, // fixed
    0x42770000, // fixed
    0x5B627638, // fixed
    0x1D760000, // fixed
    0x3EAF0C7A, // euler quaternion
    0xBE684CB7, // euler quaternion
    0xBF694888, // euler quaternion
    0xBD1099FA, // euler quaternion
    0xBF29CD94, // quaternion matrix
    0x3EC7539A, // quaternion matrix
    0x3F239DAB, // quaternion matrix
    0x00000000, // quaternion matrix
    0x3EE00BAE, // quaternion matrix
    0x3F650340, // quaternion matrix
    0xBDB9EA69, // quaternion matrix
    0x00000000, // quaternion matrix
    0xBF1B6A3D, // quaternion matrix
    0x3E60BA52, // quaternion matrix
    0xBF43839C, // quaternion matrix
    0x00000000, // quaternion matrix
    0x00000000, // quaternion matrix
    0x00000000, // quaternion matrix
    0x00000000, // quaternion matrix
    0x3F800000, // quaternion matrix
    0x3EAF0C7A, // matrix quaternion
    0xBE684CB7, // matrix quaternion
    0xBF694889, // matrix quaternion
    0xBD1099FD, // matrix quaternion
    0x3DCF37A6, // slerp
    0x3D294A9C, // slerp
    0xBF7A3E83, // slerp
    0xBE38AAFA, // slerp
    0xBF3C312B, // partial
    0x3EA91EDA, // partial
    0xBF090E47, // partial
    0xBE816855, // partial
    0xBD231DA1, // cubic
    0xBD0C2FA1, // cubic
    0xBF7D2FEA, // cubic
    0xBE0DA9AE, // cubic
    0x4066B82D, // cardinal
    0x403F8168, // cardinal
    0xBEF171EF, // cardinal
    0x405445E9, // catmull-rom
    0x3E5401C0, // catmull-rom
    0x4059C0C3, // catmull-rom
    0xBFA85879, // hermite
    0x3F800000, // ray hit
    0x421DE80B, // ray hitpos
    0x4250D662, // ray hitpos
    0x41277C93, // ray hitpos
    0x3F7F2B9A, // spin
    0xBD830286, // spin
    0x3D47CB8D, // spin
    0x00000000, // spin
    0x3D76D375, // spin
    0x3F7ED49A, // spin
    0x3D97AC37, // spin
    0x00000000, // spin
    0xBD5A498A, // spin
    0xBD91294B, // spin
    0x3F7EFDCD, // spin
    0x00000000, // spin
    0x00000000, // spin
    0x00000000, // spin
    0x00000000, // spin
    0x3F800000, // spin
    0xC192EB86, // path pos
    0xC017D800, // path pos
    0x41550046, // path pos
    0xC04E8F5E, // path vel
    0xBFC7F2AB, // path vel
    0x3FDC005E, // path vel
    0x3F632462, // path orientation
    0xBED30315, // path orientation
    0x3E5412D8, // path orientation
    0x00000000, // path orientation
    0x3E90F448, // path orientation
    0x3F57526F, // path orientation
    0x3EEBF63E, // path orientation
    0x00000000, // path orientation
    0xBEBA6F73, // path orientation
    0xBEB357A2, // path orientation
    0x3F5CEB72, // path orientation
    0x00000000, // path orientation
    0x00000000, // path orientation
    0x00000000, // path orientation
    0x00000000, // path orientation
    0x3F800000, // path orientation
};
// clang-format on

} // namespace

TEST(FloatBits, SameBitsAsRecorded) {
    Recorder r = runTable();
    if (std::getenv("TAMRO_RECORD_FLOAT_BITS") != nullptr) {
        for (size_t i = 0; i < r.bits.size(); i++) {
            std::printf("    0x%08X, // %s\n", r.bits[i], r.what[i]);
        }
    }
    ASSERT_EQ(r.bits.size(), sizeof(kRecorded) / sizeof(kRecorded[0]));
    for (size_t i = 0; i < r.bits.size(); i++) {
        EXPECT_EQ(r.bits[i], kRecorded[i]) << "value " << i << " (" << r.what[i] << ")";
    }
}

TEST(FloatBits, SameBitsOnASecondRun) {
    Recorder a = runTable();
    Recorder b = runTable();
    EXPECT_EQ(a.bits, b.bits);
}
