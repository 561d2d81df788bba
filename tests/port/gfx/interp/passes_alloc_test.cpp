// The interpolation passes allocate nothing in a steady scene: once a tick's matrices, rooms and
// model instances have been seen, the next ticks (moving joints, a turning camera, the gun's
// matrices paired with the tick before) run without a single heap allocation. This program
// counts every allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloc_count.h"
#include "fake_clock.h"
#include "game/main/dyn.h"
#include "gfx/interp/clock_seam.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/triangles.h"
#include "gfx_builder.h"
#include "recording_backend.h"

namespace {

using tst::DlBuilder;

constexpr tst::CombineSel kShade = {15, 15, 31, 4, 7, 7, 7, 4};
constexpr tst::CombineSel kNone = {15, 15, 31, 7, 7, 7, 7, 7};
constexpr int kInstances = 6; // three groups of two
// This is also the number of the gun's matrices, in both scene and list.
constexpr int kJoints = 3;

struct M4 {
    float m[4][4];
};

// Turned by `deg` about z and moved to (x, y, 0).
M4 pose(float deg, float x, float y) {
    const double r = deg * M_PI / 180.0;
    const float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
    // Row vectors are used, so the move sits in row 3 and a turn of 90 degrees takes the x axis
    // (1, 0) to (0, 1).
    return M4{{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {x, y, 0, 1}}};
}

IpCameraIn g_cam{};
// Host address of the pool's first byte, kept outside the fixture because walk is a plain function
// and cannot reach pool_.
u64 g_poolHost = 0;

void walk(void) {
    for (int i = 0; i < kInstances; i++) {
        const float pos[3] = {static_cast<float>(i), 2, 3};
        // The address has to be the one scene writes and list loads for this instance. Instance 5
        // starts at pool offset 0x900 and falls in group 1 + 5 / 2 = 3.
        interpPortalAddInstance(g_poolHost + 0x400 + 0x100 * static_cast<u64>(i), 0x1000 + 0x10 * u64(i),
                                0x9000, kJoints, pos, 1 + i / 2, 1, 0);
    }
}

// Does nothing, so the slot calls add no allocations to the count.
void noStore(int, u32, u32) {}
const InterpSlotOps kSlots = {noStore, nullptr, nullptr, nullptr};

class SteadyPasses : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::installRecordingBackend(320, 240);
        gfx_interp_set_slot_ops(&kSlots);
        gfx_interp_passes_reset();
        gfx_interp_passes_reset_for_test();
        ifc::g_now = 1'000'000;
        interpSetClock(&ifc::kClock60);
        interpPortalResetForTest();
        pool_ = arena.alloc(0x3000, 64);
        g_poolHost = reinterpret_cast<u64>(arena.host(pool_));
        std::memcpy(savedPool_, g_VtxBuffers, sizeof(savedPool_));
        for (int h = 0; h < 3; h++) {
            // The entries point at pool offsets 0, 0x1000 and 0x2000; the gun's matrices start at
            // the third.
            g_VtxBuffers[h] = static_cast<u8*>(arena.host(pool_ + 0x1000 * h));
        }
        interpPortalSetCameraSource([](IpCameraIn* out) {
            *out = g_cam;
            return true;
        });
        interpPortalSetPropWalker(walk);
    }
    void TearDown() override {
        interpPortalSetPropWalker(nullptr);
        interpPortalSetCameraSource(nullptr);
        // The arena is destroyed with the fixture, so the global pointers must stop pointing into
        // it here.
        std::memcpy(g_VtxBuffers, savedPool_, sizeof(savedPool_));
        gfx_interp_set_slot_ops(nullptr);
        interpSetClock(nullptr);
        gfx_interp_passes_reset();
    }
    // Overwrites the matrix in place: the list is built once and finds each tick's values at the
    // same addresses.
    void put(u32 off, const M4& m) {
        const Mtx fx = tst::toFixedMtx(m.m);
        std::memcpy(arena.host(pool_ + off), &fx, sizeof(fx));
    }
    // Tick t: the cameras turn a little, every joint moves and turns a little.
    void scene(int t) {
        const M4 proj = {{{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}}};
        put(0, proj);
        // Only this matrix turns the view, by 0.2 degrees a tick; the projection at offset 0 keeps
        // its value.
        put(64, pose(0.2f * static_cast<float>(t), 0, 0));
        g_cam = IpCameraIn{};
        g_cam.propProj = reinterpret_cast<const s32*>(arena.host(pool_));
        g_cam.roomProj = reinterpret_cast<const s32*>(arena.host(pool_ + 64));
        g_cam.playerCount = 1;
        for (int i = 0; i < kInstances; i++) {
            for (int k = 0; k < kJoints; k++) {
                // Joint 1 of instance 2 lies at 0x400 + 0x200 + 0x40 = 0x640; at tick 4 it is
                // turned 5 degrees and stands at (24, 1).
                put(0x400 + 0x100 * static_cast<u32>(i) + 64 * static_cast<u32>(k),
                    pose(static_cast<float>(t + k), 10.0f * static_cast<float>(i) + static_cast<float>(t),
                         static_cast<float>(k)));
            }
        }
        for (int g = 0; g < kJoints; g++) {
            put(0x2000 + 64 * static_cast<u32>(g), pose(static_cast<float>(2 * t), static_cast<float>(g), 0));
        }
    }
    // Room, projection, every instance's joints each with a triangle, then the gun's part: its
    // matrices pair with the tick before's.
    const Gfx_le* list() {
        const u32 verts = tst::putWhiteVertices(arena, {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}});
        DlBuilder b;
        b.combine(kShade, kNone).otherMode(1u << 19, 0).texture(0xFFFF, 0xFFFF, 0, 0);
        // The matrix flags here leave out 0x80, which passes_test.cpp sets for its float matrices,
        // because put writes fixed point.
        b.segment(14, pool_ + 0x2800).matrix(GFX_MTX_PROJECTION | GFX_MTX_LOAD, pool_ + 64);
        for (int i = 0; i < kInstances; i++) {
            for (int k = 0; k < kJoints; k++) {
                b.matrix(GFX_MTX_LOAD, pool_ + 0x400 + 0x100 * static_cast<u32>(i) + 64 * static_cast<u32>(k))
                    .vertices(3, 0, verts)
                    .tri1(0, 1, 2);
            }
        }
        // The gun's part opens at the first perspective value after segment 15, so both must come
        // before the gun's matrices, in this order.
        b.segment(15, pool_ + 0x2C00).moveWord(GFX_MW_PERSPNORM, 0, 0x20);
        for (int g = 0; g < kJoints; g++) {
            b.matrix(GFX_MTX_LOAD, pool_ + 0x2000 + 64 * static_cast<u32>(g))
                .vertices(3, 0, verts)
                .tri1(0, 1, 2);
        }
        b.end();
        return static_cast<const Gfx_le*>(arena.host(b.place(arena)));
    }

    tst::GfxArena arena;
    u32 pool_ = 0;
    u8* savedPool_[3] = {};
};

TEST_F(SteadyPasses, TicksAfterTheFirstAllocateNothing) {
    // Built before the loop, so its own allocations stay outside the count.
    const Gfx_le* dl = list();
    const float alphas[3] = {0.25f, 0.5f, 1.0f};
    for (int t = 0; t < 6; t++) {
        scene(t);
        // Has to follow scene, whose camera and matrices it reads, and runs outside the counted
        // call.
        interpPortalSnapshot(dl); // the game's side, at its send
        // The recorder builds strings and vectors for the calls it keeps, which would be counted
        // as the passes' allocations.
        tst::recorder().enabled = false;
        int drawn = 0;
        const int64_t blocks = tst::allocationsDuring([&] { drawn = gfx_interp_tick(dl, alphas, 3, 3 * t); });
        tst::recorder().enabled = true;
        // A dropped tick returns 0 and could pass the allocation check without drawing.
        EXPECT_EQ(drawn, 3) << t;
        // Ticks 0 to 2 may still grow storage; ticks 3 to 5 must reuse it.
        if (t >= 3) {
            EXPECT_EQ(blocks, 0) << "tick " << t;
        }
    }
    InterpReplayStats stats;
    gfx_interp_replay_stats(&stats);
    // Without these two checks, a run that skipped the gun or drew no triangles could still report
    // zero allocations.
    EXPECT_GT(stats.gun_blended, 0u) << "the gun's matrices were paired and blended";
    EXPECT_GT(s_perf_tris, 0u) << "the passes did draw";
}

} // namespace
