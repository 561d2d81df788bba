#pragma once
// Late softening: a camera turning faster than the soft limit (2 degrees a tick here), met after
// the tick's first camera, has every in-between image redrawn closer to the newest tick, when
// redrawing them all fits in the time budget of a tick (longer in the PAL program, whose ticks
// are longer). Built into one test of each program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/interp/clock_seam.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/passes.h"
#include "gfx/state.h"
#include "video/video.h"
#include "fixtures.h"
#include "gfx_builder.h"
#include "recording_backend.h"

namespace {

// The limits are read once, before any pass.
const bool g_env = [] {
    setenv("QF_INTERPFALLBACK_DEG", "2", 1);
    return true;
}();

std::vector<float> g_alphas; // pass alpha at each store
std::vector<int> g_recorded; // projections recorded in the tick at each store
s64 g_now = 0;
s64 g_passUs = 0; // what one run of the list takes on the fake clock
void (*g_endFrame)(void) = nullptr;

void store(int, u32, u32) {
    g_alphas.push_back(s_interp_alpha);
    g_recorded.push_back(gfx_interp_recorded(kInterpProjKey));
}
void none(int) {}
void noSync(void) {}
void noRewind(void) {}
const InterpSlotOps kSlots = {store, none, noSync, noRewind};

void timedEndFrame(void) {
    g_now += g_passUs;
    g_endFrame();
}
s64 fakeNow(void) {
    return g_now;
}
void fakeSleep(s64 due) {
    g_now = g_now < due ? due : g_now;
}
void fakeRelax(void) {
    g_now += 1;
}
int fakeRefresh(void) {
    return 60000;
}
double fakeScan(void) {
    return -1.0;
}
int fakeSwap(void) {
    return 1;
}

class PassesSoften : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(g_env);
        tst::installRecordingBackend(640, 480);
        g_endFrame = tst::recorder().rapi.end_frame;
        tst::recorder().rapi.end_frame = timedEndFrame;
        gfx_interp_set_slot_ops(&kSlots);
        gfx_interp_passes_reset();
        gfx_interp_passes_reset_for_test();
        g_alphas.clear();
        g_now = 1'000'000;
        const InterpClock clock = {fakeNow, fakeSleep, fakeRelax, fakeRefresh, fakeScan, fakeSwap};
        interpSetClock(&clock);
    }
    void TearDown() override {
        tst::recorder().rapi.end_frame = g_endFrame;
        gfx_interp_set_slot_ops(nullptr);
        interpSetClock(nullptr);
        gfx_interp_passes_reset();
    }

    // Turned `deg` about y, row 3 five units along the turned z axis.
    static void camera(float deg, float m[4][4]) {
        const double a = deg * M_PI / 180.0;
        const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        const float r[4][4] = {{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {5 * s, 0, 5 * c, 1}};
        std::memcpy(m, r, sizeof(r));
    }
    // A still camera (90 degrees) and then one turned `deg` degrees.
    const Gfx_le* twoCameras(float deg) {
        float still[4][4], turned[4][4];
        camera(90, still);
        camera(deg, turned);
        const u32 a = arena.putBytes(still, sizeof(still)), b = arena.putBytes(turned, sizeof(turned));
        tst::DlBuilder dl;
        dl.matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, a)
            .matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, b)
            .end();
        return static_cast<const Gfx_le*>(arena.host(dl.place(arena)));
    }

    tst::GfxArena arena;
};

TEST_F(PassesSoften, FastSecondCameraRedrawsEveryPassSoftenedWhenItFitsTheBudget) {
    // Between the ticks the second camera turns 2.5 degrees: at alpha 0.5 the blend lies 1.25
    // degrees from the newest, 2.5 a tick, above the limit of 2: factor 2 / 2.5 = 0.8, and
    // alpha 0.5 becomes 1 − 0.5 × 0.8 = 0.6. Redrawing n = 2 passes needs (n + 1) × the time a
    // pass took so far within 12,500.25 us (15,000 us in the PAL program).
    struct Case {
        s64 passUs;
        std::vector<float> alphas;
        int runs;
        const char* decisions;
    };
    const char* redrawn = "late softened (redrawn) 1, late soften skipped (over budget) 0";
    const char* skipped = "late softened (redrawn) 0, late soften skipped (over budget) 1";
    const std::vector<Case> cases = videoIsPal() != 0 ? std::vector<Case>{{4167, {0.6f, 1.0f}, 3, redrawn},
                                                                          {5000, {0.6f, 1.0f}, 3, redrawn},
                                                                          {5001, {0.5f, 1.0f}, 2, skipped}}
                                                      : std::vector<Case>{{4000, {0.6f, 1.0f}, 3, redrawn},
                                                                          {4166, {0.6f, 1.0f}, 3, redrawn},
                                                                          {4167, {0.5f, 1.0f}, 2, skipped}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passUs);
        gfx_interp_passes_reset();
        g_passUs = c.passUs;
        const float one[1] = {1.0f}, half[2] = {0.5f, 1.0f};
        testing::internal::CaptureStderr();
        ASSERT_EQ(gfx_interp_tick(twoCameras(0), one, 1, 0), 1); // starts the report period
        g_alphas.clear();
        g_recorded.clear();
        ASSERT_EQ(gfx_interp_tick(twoCameras(2.5f), half, 2, 1), 2);
        ASSERT_EQ(g_alphas.size(), 2u);
        EXPECT_NEAR(g_alphas[0], c.alphas[0], 1e-4f);
        EXPECT_EQ(g_alphas[1], c.alphas[1]);
        EXPECT_EQ(gfx_interp_body_runs(), c.runs);
        EXPECT_EQ(gfx_interp_last_exact(), 0);
        u32 turn = 9, clamp = 9, set = 9, room = 9;
        gfx_interp_trigger_counts(&turn, &clamp, &set, &room);
        EXPECT_EQ(clamp, c.runs == 3 ? 1u : 0u);
        EXPECT_EQ(turn + set + room, 0u);
        // The redraw records the tick's two cameras afresh, from its first pass only.
        EXPECT_EQ(g_recorded, (std::vector<int>{2, 2}));
        g_now += 10'000'000;
        gfx_interp_tick(twoCameras(2.5f), one, 1, 3);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.decisions), std::string::npos) << log;
        gfx_interp_passes_reset_for_test();
    }
}

} // namespace
