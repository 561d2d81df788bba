// Object instances against the recording backend: the snapshot's models, their joint matrices
// in a fake vertex pool, two ticks drawn through the interpolation passes, and the joints each
// pass drew. The list draws every joint with a projection of 0.005 so a vertex at the model's
// origin lands at 0.005 x the joint's translation.
#include "gfx/interp/obj_instances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/main/dyn.h"
#include "gfx/interp/clock_seam.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "fixtures.h"
#include "gfx_builder.h"
#include "recording_backend.h"
#include "fake_clock.h"

namespace {

using namespace ifc;

using tst::DlBuilder;

constexpr tst::CombineSel kShade = {15, 15, 31, 4, 7, 7, 7, 4};
constexpr tst::CombineSel kNone = {15, 15, 31, 7, 7, 7, 7, 7};
constexpr float kClip = 0.005f;
constexpr int kPerVtx = 7; // x y z w r g b
constexpr int kPerTri = 3 * kPerVtx;

struct M4 {
    float m[4][4];
};

M4 T(float x, float y, float z = 0) {
    return M4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}
M4 diag(float a, float b, float c, float d) {
    return M4{{{a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}, {0, 0, 0, d}}};
}
M4 rotZ(float deg, float x) {
    const double r = deg * M_PI / 180.0;
    const float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
    return M4{{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {x, 0, 0, 1}}};
}
M4 scaledRow(M4 m, int row, float k) {
    for (int j = 0; j < 3; j++) {
        m.m[row][j] *= k;
    }
    return m;
}

// One model instance of the snapshot: where its joints lie (offset into the pool), its group,
// and whether the list draws it this tick.
struct Inst {
    u32 off;
    s32 nmtx;
    s32 group;
    u64 model;
    bool drawn = true;
    bool mirror = false; // the list loads the joints through the console's cached mirror
    s32 rigid = 1;
    float posX = 1; // the prop's position (x; y and z fixed)
};

// Scene state the snapshot's callbacks read (plain function pointers).
IpCameraIn g_cam{};
std::vector<Inst> g_insts;
u64 g_poolHost = 0;

void walk(void) {
    for (const Inst& in : g_insts) {
        const float pos[3] = {in.posX, 2, 3};
        interpPortalAddInstance(g_poolHost + in.off, in.model, in.model + 0x100, in.nmtx, pos, in.group, 1,
                                in.rigid);
    }
}

void recStore(int slot, u32, u32) {
    tst::recorder().calls.push_back({"store(" + std::to_string(slot) + ")", {}, 0});
}
const InterpSlotOps kRecSlots = {recStore, nullptr, nullptr, nullptr};

class ObjInstances : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::installRecordingBackend(640, 480);
        gfx_interp_set_slot_ops(&kRecSlots);
        gfx_interp_passes_reset();
        gfx_interp_passes_reset_for_test();
        g_now = 1'000'000;
        interpSetClock(&ifc::kClock60);
        interpPortalResetForTest();
        pool_ = arena.alloc(0x2000, 64);
        g_poolHost = reinterpret_cast<u64>(arena.host(pool_));
        std::memcpy(savedPool_, g_VtxBuffers, sizeof(savedPool_));
        for (int h = 0; h < 3; h++) {
            g_VtxBuffers[h] = static_cast<u8*>(arena.host(pool_ + 0x1000 * h));
        }
        interpPortalSetCameraSource([](IpCameraIn* out) {
            *out = g_cam;
            return true;
        });
        interpPortalSetPropWalker(walk);
        g_insts.clear();
        cameras(diag(1, 1, 1, 1), diag(1, 1, 1, 1));
        origin(0);
    }
    void TearDown() override {
        interpPortalSetPropWalker(nullptr);
        interpPortalSetCameraSource(nullptr);
        std::memcpy(g_VtxBuffers, savedPool_, sizeof(savedPool_));
        gfx_interp_set_slot_ops(nullptr);
        interpSetClock(nullptr);
        gfx_interp_passes_reset();
    }

    // The props' projection P and the rooms' R, as the snapshot takes them (console words).
    void cameras(const M4& p, const M4& r) {
        put(0, p);
        put(64, r);
        g_cam = IpCameraIn{};
        g_cam.propProj = reinterpret_cast<const s32*>(arena.host(pool_));
        g_cam.roomProj = reinterpret_cast<const s32*>(arena.host(pool_ + 64));
        g_cam.playerCount = 1;
    }
    void origin(float x) { g_cam.origin[0] = x; }
    void put(u32 off, const M4& m) {
        const Mtx fx = tst::toFixedMtx(m.m);
        std::memcpy(arena.host(pool_ + off), &fx, sizeof(fx));
    }

    // The list: the projection, then for every drawn instance each joint loaded and one
    // triangle (0,0,0) (20,0,0) (0,20,0) drawn with it.
    const Gfx_le* list() {
        const M4 proj = diag(kClip, kClip, kClip, 1);
        const u32 projAddr = arena.putBytes(proj.m, sizeof(proj.m));
        const u32 verts = tst::putWhiteVertices(arena, {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}});
        DlBuilder b;
        b.combine(kShade, kNone)
            .otherMode(1u << 19, 0)
            .texture(0xFFFF, 0xFFFF, 0, 0)
            .matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, projAddr);
        for (const u32 off : strayLoads_) {
            b.matrix(GFX_MTX_LOAD, pool_ + off);
        }
        for (const Inst& in : g_insts) {
            for (s32 k = 0; in.drawn && k < in.nmtx; k++) {
                const u32 addr = pool_ + in.off + 64 * static_cast<u32>(k);
                b.matrix(GFX_MTX_LOAD, in.mirror ? addr + 0x10000000u : addr)
                    .vertices(3, 0, verts)
                    .tri1(0, 1, 2);
            }
        }
        b.end();
        return static_cast<const Gfx_le*>(arena.host(b.place(arena)));
    }

    // Writes the joints, snapshots the list as the game would at its send, and draws the tick.
    // Returns the vertex floats each stored pass drew.
    std::vector<std::vector<float>> tick(const std::vector<std::vector<M4>>& joints,
                                         std::vector<float> alphas) {
        for (size_t i = 0; i < g_insts.size(); i++) {
            for (size_t k = 0; k < joints[i].size(); k++) {
                put(g_insts[i].off + 64 * static_cast<u32>(k), joints[i][k]);
            }
        }
        const Gfx_le* dl = list();
        interpPortalSnapshot(dl);
        tst::recorder().clear();
        EXPECT_EQ(gfx_interp_tick(dl, alphas.data(), static_cast<int>(alphas.size()), 0),
                  static_cast<int>(alphas.size()));
        std::vector<std::vector<float>> passes(1);
        for (const tst::GfxCall& c : tst::recorder().calls) {
            if (c.text.rfind("draw_triangles", 0) == 0) {
                passes.back().insert(passes.back().end(), c.vbo.begin(), c.vbo.end());
            } else if (c.text.rfind("store", 0) == 0) {
                passes.emplace_back();
            }
        }
        passes.pop_back();
        return passes;
    }

    // Clip x and y of the model origin (vertex 0) of the t-th triangle a pass drew.
    static float x0(const std::vector<float>& pass, int t) { return pass.at(t * kPerTri); }
    static float y0(const std::vector<float>& pass, int t) { return pass.at(t * kPerTri + 1); }
    static float x1(const std::vector<float>& pass, int t) { return pass.at(t * kPerTri + kPerVtx); }

    struct GateCase {
        const char* what;
        M4 prev, cur;
        bool blends;
    };
    // One instance, cameras unchanged: whether pass 0 (alpha 0.5) drew the blend or the new
    // pose.
    void expectGates(const std::vector<GateCase>& cases) {
        for (const GateCase& c : cases) {
            SCOPED_TRACE(c.what);
            gfx_interp_passes_reset();
            g_insts = {{0x400, 1, 1, 0x1000}};
            tick({{c.prev}}, {1.0f});
            const auto passes = tick({{c.cur}}, {0.5f, 1.0f});
            ASSERT_EQ(passes.size(), 2u);
            const float mid = (c.prev.m[3][0] + c.cur.m[3][0]) / 2;
            EXPECT_NEAR(x0(passes[0], 0), kClip * (c.blends ? mid : c.cur.m[3][0]), 1e-6);
        }
    }

    tst::GfxArena arena;
    u32 pool_ = 0;
    std::vector<u32> strayLoads_; // model-view loads of no instance, before the instances
    u8* savedPool_[3] = {};
};

TEST_F(ObjInstances, InBetweenPassDrawsTheCarriedPoseMixedWithTheNewOne) {
    // P = diag(2, 2, 2, 1) both ticks. Rooms last tick R = T(-5)·P, so L' = R·P⁻¹ = T(-5);
    // this tick R = S(1.1)·P, L = S(1.1). C = L'⁻¹·L = T(5)·S(1.1): axes 1.1, translation
    // (5.5, 0, 0). The joint was at (10, 4) and is at (20, 4): carried, 10 x 1.1 + 5.5 = 16.5
    // and 4 x 1.1 = 4.4, axes 1.1. At alpha 0.5: translation (18.25, 4.2), axes 1.05, so
    // vertex (20, 0, 0) lands at x = 21 + 18.25 = 39.25. At alpha 0.75: translation
    // 16.5 + 3.5 x 0.75 = 19.125 and 4.4 - 0.4 x 0.75 = 4.1, axes 1.025, vertex at
    // 20.5 + 19.125 = 39.625. The list loads the joint through the console mirror of the
    // address the snapshot holds.
    g_insts = {{0x400, 1, 1, 0x1000, true, true}};
    const M4 P = diag(2, 2, 2, 1);
    M4 R1 = P;
    R1.m[3][0] = -10;
    cameras(P, R1);
    tick({{T(10, 4)}}, {1.0f});
    cameras(P, diag(2.2f, 2.2f, 2.2f, 1));
    const auto passes = tick({{T(20, 4)}}, {0.5f, 0.75f, 1.0f});
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_NEAR(x0(passes[0], 0), kClip * 18.25f, 2e-6);
    EXPECT_NEAR(y0(passes[0], 0), kClip * 4.2f, 2e-6);
    EXPECT_NEAR(x1(passes[0], 0), kClip * 39.25f, 2e-6);
    EXPECT_NEAR(x0(passes[1], 0), kClip * 19.125f, 2e-6);
    EXPECT_NEAR(y0(passes[1], 0), kClip * 4.1f, 2e-6);
    EXPECT_NEAR(x1(passes[1], 0), kClip * 39.625f, 2e-6);
    EXPECT_NEAR(x0(passes[2], 0), kClip * 20.0f, 2e-6) << "alpha 1 draws the tick's own joint";
    EXPECT_NEAR(x1(passes[2], 0), kClip * 40.0f, 2e-6);
}

TEST_F(ObjInstances, GroupBlendsOnlyWhenEveryInstanceOfItPasses) {
    struct Case {
        const char* what;
        s32 bLastTick; // B's joints last tick, 0 not drawn
        float bJointFrom, bJointTo;
        // Pass 0 (alpha 0.5) x of A, B's two joints, C.
        float a, b0, b1, c;
    };
    // Group 1: A (moves 2) and B (joint 0 moves 2, joint 1 moves bJointFrom -> bJointTo);
    // group 2: C (moves 10). C = identity (cameras unchanged).
    const std::vector<Case> cases = {
        {"all small moves", 2, -10, 10, -19, -3, 0, 5},
        {"a joint of B moves 200 units", 2, -100, 100, -18, -2, 100, 5},
        {"B was not drawn last tick: no previous pose", 0, -10, 10, -18, -2, 10, 5},
        {"B had one joint last tick", 1, -10, 10, -18, -2, 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gfx_interp_passes_reset();
        g_insts = {{0x400, 1, 1, 0xA}, {0x500, 2, 1, 0xB}, {0x600, 1, 2, 0xC}};
        g_insts[1].drawn = c.bLastTick > 0;
        g_insts[1].nmtx = std::max(c.bLastTick, 1);
        tick({{T(-20, 0)}, {T(-4, 10), T(c.bJointFrom, -20)}, {T(0, 30)}}, {1.0f});
        g_insts[1].drawn = true;
        g_insts[1].nmtx = 2;
        const auto passes = tick({{T(-18, 0)}, {T(-2, 10), T(c.bJointTo, -20)}, {T(10, 30)}}, {0.5f, 1.0f});
        ASSERT_EQ(passes.size(), 2u);
        EXPECT_NEAR(x0(passes[0], 0), kClip * c.a, 1e-6) << "A";
        EXPECT_NEAR(x0(passes[0], 1), kClip * c.b0, 1e-6) << "B joint 0";
        EXPECT_NEAR(x0(passes[0], 2), kClip * c.b1, 1e-6) << "B joint 1";
        EXPECT_NEAR(x0(passes[0], 3), kClip * c.c, 1e-6) << "C";
        EXPECT_NEAR(x0(passes[1], 2), kClip * c.bJointTo, 1e-6);
    }
}

TEST_F(ObjInstances, StepAxisLengthAndDirectionGates) {
    const M4 id = T(0, 0);
    const std::vector<GateCase> cases = {
        {"moved 10, same axes", id, T(10, 0), true},
        {"x axis 1.25 x as long", id, scaledRow(T(10, 0), 0, 1.25f), true},
        {"x axis 1.3 x as long", id, scaledRow(T(10, 0), 0, 1.3f), false},
        {"y axis 0.81 x as long", id, scaledRow(T(10, 0), 1, 0.81f), true},
        {"y axis 0.79 x as long", id, scaledRow(T(10, 0), 1, 0.79f), false},
        {"turned 80 degrees (cosine 0.17)", id, rotZ(80, 10), true},
        {"turned 100 degrees (cosine -0.17)", id, rotZ(100, 10), false},
        {"z axis of zero length", id, scaledRow(T(10, 0), 2, 0.0f), false},
        {"z axis of zero length last tick", scaledRow(id, 2, 0.0f), T(10, 0), false},
        {"moved 120 units", T(-60, 0), T(60, 0), true},
        {"moved 121 units", T(-60.5f, 0), T(60.5f, 0), false},
        {"moved 121 units diagonally", T(0, 0), T(85.5f, 85.6f), false},
    };
    expectGates(cases);
}

TEST_F(ObjInstances, StepAndCosineLimitsComeFromTheEnvironment) {
    setenv("QF_INTERPOBJ_STEP", "50", 1);
    setenv("QF_INTERPOBJ_COS", "0.9", 1);
    const std::vector<GateCase> cases = {
        {"moved 40", T(0, 0), T(40, 0), true},
        {"moved 60", T(0, 0), T(60, 0), false},
        {"turned 20 degrees (cosine 0.94)", T(0, 0), rotZ(20, 10), true},
        {"turned 30 degrees (cosine 0.87)", T(0, 0), rotZ(30, 10), false},
    };
    expectGates(cases);
}

TEST_F(ObjInstances, NothingBlendsWithoutAContinuousPreviousTick) {
    struct Case {
        const char* what;
        int breakWith; // 0 none, 1 no cameras last tick, 2 origin moved, 3 a snapshot in between,
                       // 4 a reset in between
        bool blends;
        const char* counts;
    };
    const std::vector<Case> cases = {
        {"continuous", 0, true,
         "2 frames (1 no prev, 0 room-origin change), 2 instances, groups 1 blended / 0"},
        {"no previous poses", 1, false, "1 frames (1 no prev, 0 room-origin change), 1 instances, groups 0"},
        {"room origin changed", 2, false,
         "2 frames (1 no prev, 1 room-origin change), 2 instances, groups 0"},
        {"serial gap", 3, false, "2 frames (2 no prev, 0 room-origin change), 2 instances, groups 0"},
        {"reset", 4, false, "2 frames (2 no prev, 0 room-origin change), 2 instances, groups 0"},
    };
    alignas(16) static unsigned char otherList[64];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gfx_interp_passes_reset();
        gfx_interp_passes_reset_for_test();
        g_insts = {{0x400, 1, 1, 0x1000}};
        cameras(diag(1, 1, 1, 1), diag(1, 1, 1, 1));
        origin(0);
        if (c.breakWith == 1) {
            g_cam.propProj = nullptr;
        }
        tick({{T(0, 0)}}, {1.0f});
        cameras(diag(1, 1, 1, 1), diag(1, 1, 1, 1));
        if (c.breakWith == 2) {
            origin(1024);
        }
        if (c.breakWith == 3) {
            interpPortalSnapshot(otherList);
        }
        if (c.breakWith == 4) {
            gfx_interp_passes_reset();
        }
        g_now += 10'000'000;
        testing::internal::CaptureStderr();
        const auto passes = tick({{T(10, 0)}}, {0.5f, 1.0f});
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(passes.size(), 2u);
        EXPECT_NEAR(x0(passes[0], 0), kClip * (c.blends ? 5 : 10), 1e-6);
        EXPECT_NE(log.find(std::string("D955 obj: ") + c.counts), std::string::npos) << log;
    }
}

TEST_F(ObjInstances, ReportCountsLoadsRejectsStepsAndStillPoseResiduals) {
    // A (group 1) moves 20 -> 30: step 10, blended. B (group 2) moves -65 -> 65: step 130, a
    // gate reject. Both keep their position, so each adds a still-pose residual: the largest
    // element difference with translations over the largest translation component, A 10 / 30
    // and B 130 / 65 = 2; mean 1.17. Keyed loads: 4 in the first tick's one pass, 8 in the
    // second tick's two passes, three of them blended (A, C, D at alpha 0.5). One load a pass falls
    // between A and B (unkeyed in the window), one lies past them (not counted). C (not rigid)
    // and D (rigid, its prop moved) blend and add no residual.
    g_insts = {{0x400, 1, 1, 0xA}, {0x500, 1, 2, 0xB}, {0x580, 1, 3, 0xC}, {0x600, 1, 4, 0xD}};
    g_insts[2].rigid = 0;
    strayLoads_ = {0x480, 0x900};
    tick({{T(20, 0)}, {T(-65, 0)}, {T(0, 40)}, {T(0, -40)}}, {1.0f});
    g_insts[3].posX = 50;
    g_now += 10'000'000;
    testing::internal::CaptureStderr();
    const auto passes = tick({{T(30, 0)}, {T(65, 0)}, {T(5, 40)}, {T(5, -40)}}, {0.5f, 1.0f});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NEAR(x0(passes.at(0), 0), kClip * 25, 1e-6);
    EXPECT_NEAR(x0(passes.at(0), 1), kClip * 65, 1e-6);
    EXPECT_NE(
        log.find("D955 obj: 2 frames (1 no prev, 0 room-origin change), 8 instances, groups 3 blended / 1 "
                 "exact, joint loads 3 blended of 12 keyed, 3 unkeyed in window, 1 gate rejects, max step "
                 "130.0, static residual mean 1.2 max 2 (2)"),
        std::string::npos)
        << log;
}

TEST_F(ObjInstances, SingularPropCameraTurnsInstancesOffForTheTick) {
    g_insts = {{0x400, 1, 1, 0x1000}};
    tick({{T(0, 0)}}, {1.0f});
    cameras(diag(1, 1, 0, 1), diag(1, 1, 1, 1)); // P has no inverse
    g_now += 10'000'000;
    testing::internal::CaptureStderr();
    auto passes = tick({{T(10, 0)}}, {0.5f, 1.0f});
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NEAR(x0(passes.at(0), 0), kClip * 10, 1e-6);
    EXPECT_NE(log.find("D955 obj (OFF): 1 frames (1 no prev, 0 room-origin change), 1 instances"),
              std::string::npos)
        << log;
    // The tick after an off tick has no previous poses; the one after that blends again.
    cameras(diag(1, 1, 1, 1), diag(1, 1, 1, 1));
    passes = tick({{T(20, 0)}}, {0.5f, 1.0f});
    EXPECT_NEAR(x0(passes.at(0), 0), kClip * 20, 1e-6);
    passes = tick({{T(30, 0)}}, {0.5f, 1.0f});
    EXPECT_NEAR(x0(passes.at(0), 0), kClip * 25, 1e-6);
}

TEST_F(ObjInstances, SwitchOffNeverBlendsAndSaysOff) {
    setenv("QF_INTERPOBJ_OFF", "1", 1);
    g_insts = {{0x400, 1, 1, 0x1000}};
    tick({{T(0, 0)}}, {1.0f});
    g_now += 10'000'000;
    testing::internal::CaptureStderr();
    const auto passes = tick({{T(10, 0)}}, {0.5f, 1.0f});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NEAR(x0(passes.at(0), 0), kClip * 10, 1e-6);
    EXPECT_NE(log.find("D955 obj (OFF): 0 frames (0 no prev, 0 room-origin change), 0 instances, groups 0 "
                       "blended / 0 exact, joint loads 0 blended of 0 keyed"),
              std::string::npos)
        << log;
}

// Straight on the module: the snapshot of a list, its instances, and the lookup.
class ObjRanges : public ObjInstances {
  protected:
    void prepare() {
        alignas(16) static unsigned char dl[64];
        interpPortalSnapshot(dl);
        interpPortalPassBegin(dl);
        gfx_interp_obj_prepare();
    }
};

TEST_F(ObjRanges, OverlappingRangesAreEmptied) {
    struct Case {
        const char* what;
        std::vector<Inst> insts;      // in the order the snapshot lists them
        std::vector<bool> keptSorted; // by lo: whether the range stayed
    };
    const std::vector<Case> cases = {
        {"touching ranges", {{0x480, 1, 1, 2}, {0x400, 2, 1, 1}}, {true, true}},
        {"second starts inside the first",
         {{0x400, 2, 1, 1}, {0x440, 2, 2, 2}, {0x500, 1, 3, 3}},
         {false, false, true}},
        {"one range holds two others",
         {{0x400, 10, 1, 1}, {0x440, 1, 2, 2}, {0x500, 1, 3, 3}, {0x680, 1, 4, 4}},
         {false, false, false, true}},
        {"same start", {{0x400, 1, 1, 1}, {0x400, 2, 2, 2}}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_insts = c.insts;
        prepare();
        const auto& s = gfx_interp_obj_instances();
        ASSERT_EQ(s.size(), c.keptSorted.size());
        for (size_t i = 0; i < s.size(); i++) {
            if (i > 0) {
                EXPECT_LE(s[i - 1].lo, s[i].lo);
            }
            EXPECT_EQ(s[i].hi > s[i].lo, c.keptSorted[i]) << i;
            if (c.keptSorted[i]) {
                EXPECT_EQ(s[i].hi - s[i].lo, 64u * static_cast<u64>(s[i].nmtx));
            }
        }
        gfx_interp_obj_tick_end();
    }
}

TEST_F(ObjRanges, LookupFindsTheInstanceWhoseRangeHoldsTheAddressAtAJointBoundary) {
    g_insts = {{0x600, 1, 3, 3}, {0x400, 3, 1, 1}, {0x700, 2, 2, 2}};
    put(0x400 + 64, T(7, 8));
    prepare();
    const auto& s = gfx_interp_obj_instances();
    ASSERT_EQ(s.size(), 3u); // sorted: 0x400 (3 joints), 0x600, 0x700
    s_interp_mode = 1;
    s_interp_alpha = 1.0f;
    struct Case {
        u64 addr;
        int hit; // index into the sorted instances, -1 none
    };
    const u64 base = g_poolHost, mirror = g_poolHost + 0x10000000u;
    // Before the first range, off a joint boundary, at a range's end (twice), then hits.
    const Case cases[] = {{base + 0x3C0, -1}, {base + 0x420, -1}, {base + 0x4C0, -1}, {base + 0x640, -1},
                          {base + 0x740, 2},  {base + 0x600, 1},  {mirror + 0x440, 0}};
    bool hits[3] = {};
    for (const Case& c : cases) {
        float m[4][4] = {};
        gfx_interp_obj_matrix(c.addr, m);
        if (c.hit >= 0) {
            hits[c.hit] = true;
        }
        for (size_t i = 0; i < s.size(); i++) {
            EXPECT_EQ(s[i].hit, hits[i]) << std::hex << c.addr << " instance " << i;
        }
        EXPECT_EQ(m[3][0], 0.0f) << "a pass that does not blend keeps the loaded matrix";
    }
    EXPECT_EQ(s[0].cur.at(1).m[3][0], 7.0f) << "joint 1 read from the pool";
    s_interp_mode = 0;
    gfx_interp_obj_tick_end();
}

} // namespace
