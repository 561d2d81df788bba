// The prop camera: with the snapshot's two camera matrices, the props' projection is replaced
// by one that follows the blended room camera; a convention check guards it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/main/dyn.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/interpreter.h"
#include "gfx/matrix.h"
#include "gfx/state.h"
#include "gfx_builder.h"
#include "pool_camera.h"
#include "recording_backend.h"
#include "synth_stage.h"

namespace {

using namespace ifc;

alignas(16) unsigned char g_dl[64];

// Floats to the console's 16.16 words (integer halves first, the even element high).
void encode(const float m[4][4], s32 out[16]) {
    u32 w[16] = {};
    for (int e = 0; e < 16; e++) {
        const s32 fx = static_cast<s32>(std::lround(m[e / 4][e % 4] * 65536.0));
        const u32 ip = (static_cast<u32>(fx) >> 16) & 0xFFFF, fp = static_cast<u32>(fx) & 0xFFFF;
        const int sh = (e & 1) ? 0 : 16;
        w[e / 2] |= ip << sh;
        w[8 + e / 2] |= fp << sh;
    }
    std::memcpy(out, w, sizeof(w));
}

class PropCamera : public ::testing::Test {
  protected:
    void SetUp() override {
        poolCameraBegin(saved_);
        interpPortalResetForTest();
        gfx_interp_reset();
    }
    void TearDown() override { poolCameraEnd(saved_); }
    // Snapshot with props drawn through `p` and rooms through `r`; the previous tick loaded
    // `prevRoom`; then a blending pass at 0.5 arms the prop camera.
    bool arm(const float p[4][4], const float r[4][4], const float prevRoom[4][4], float fixed[4][4],
             float expected[4][4]) {
        encode(p, reinterpret_cast<s32*>(g_pool));
        encode(r, reinterpret_cast<s32*>(g_pool + 64));
        g_cam = IpCameraIn{};
        g_cam.propProj = reinterpret_cast<const s32*>(g_pool);
        g_cam.roomProj = reinterpret_cast<const s32*>(g_pool + 64);
        g_cam.playerCount = 1;
        interpPortalSnapshot(g_dl);
        gfx_interp_pass_begin(2, 1.0f, true, true);
        float m[4][4];
        std::memcpy(m, prevRoom, sizeof(m));
        gfx_interp_matrix(m, true, true);
        gfx_interp_tick_end();
        interpPortalPassBegin(g_dl);
        gfx_interp_pass_begin(2, 0.5f, false, false);
        gfx_pcam_arm();
        return gfx_pcam_get(expected, fixed);
    }
    u8* saved_[3];
};

TEST_F(PropCamera, PropsFollowTheBlendedRoomCamera) {
    // Rooms: camera at x = 0; previous tick at x = −0.1 (a pairing close enough to blend);
    // props drawn with the bare perspective. P · R⁻¹ · R′ = V_raw⁻¹ · V_mid · persp = the
    // projection of the camera at x = −0.05.
    const tst::SynthCamera raw = tst::SynthCamera::at(0, 0, 0), prev = tst::SynthCamera::at(-0.1f, 0, 0),
                           mid = tst::SynthCamera::at(-0.05f, 0, 0);
    float fixed[4][4], expected[4][4];
    ASSERT_TRUE(arm(raw.persp, raw.proj, prev.proj, fixed, expected));
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(expected[i / 4][i % 4], raw.persp[i / 4][i % 4], 1e-4f) << i;
        EXPECT_NEAR(fixed[i / 4][i % 4], mid.proj[i / 4][i % 4], 1e-4f) << i;
    }
}

TEST_F(PropCamera, FailedConventionDisablesUntilReset) {
    const tst::SynthCamera raw = tst::SynthCamera::at(0, 0, 0), prev = tst::SynthCamera::at(-0.1f, 0, 0);
    float ident[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float fixed[4][4], expected[4][4];
    // Props through the identity, rooms through a perspective: R · P⁻¹ has the perspective's
    // last column (0, 0, −1, 0), not a plain one.
    for (int i = 0; i < 8; i++) {
        EXPECT_FALSE(arm(ident, raw.proj, prev.proj, fixed, expected)) << i;
    }
    EXPECT_FALSE(arm(raw.persp, raw.proj, prev.proj, fixed, expected)) << "disabled after 8 failures";
    gfx_interp_reset();
    EXPECT_TRUE(arm(raw.persp, raw.proj, prev.proj, fixed, expected)) << "a reset tries again";
}

TEST_F(PropCamera, WithoutCameraMatricesNothingIsArmed) {
    const tst::SynthCamera raw = tst::SynthCamera::at(0, 0, 0), prev = tst::SynthCamera::at(-0.1f, 0, 0);
    g_VtxBuffers[0] = g_VtxBuffers[1] = g_VtxBuffers[2] = nullptr; // matrices outside any pool
    float fixed[4][4], expected[4][4];
    EXPECT_FALSE(arm(raw.persp, raw.proj, prev.proj, fixed, expected));
}

TEST_F(PropCamera, PerspectiveNormalisationEndsTheCorrectionAndRestoresTheProjection) {
    const tst::SynthCamera raw = tst::SynthCamera::at(0, 0, 0), prev = tst::SynthCamera::at(-0.1f, 0, 0);
    const float scale2[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    struct Case {
        const char* what;
        bool loadExpected; // the list loads the props' projection (else another one)
        bool restored;
    };
    for (const Case c : {Case{"corrected load", true, true}, Case{"other load", false, false}}) {
        SCOPED_TRACE(c.what);
        tst::installRecordingBackend();
        tst::GfxArena arena;
        InterpReplayStats st;
        gfx_interp_replay_stats(&st);
        float fixed[4][4], expected[4][4];
        ASSERT_TRUE(arm(raw.persp, raw.proj, prev.proj, fixed, expected));
        const u32 mv = arena.putBytes(scale2, sizeof(scale2));
        const u32 proj = arena.putBytes(c.loadExpected ? expected : raw.proj, sizeof(expected));
        tst::DlBuilder first, second;
        first.matrix(0x80 | GFX_MTX_LOAD, mv).matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, proj).end();
        second.moveWord(GFX_MW_PERSPNORM, 0, 0x1234).end();
        gfx_run_dl(reinterpret_cast<uintptr_t>(arena.host(first.place(arena))));
        float drawn[4][4];
        std::memcpy(drawn, g_rsp.P_matrix, sizeof(drawn));
        if (c.loadExpected) {
            EXPECT_EQ(std::memcmp(drawn, fixed, sizeof(drawn)), 0);
        }
        gfx_run_dl(reinterpret_cast<uintptr_t>(arena.host(second.place(arena))));
        const float(*want)[4] = c.restored ? expected : drawn;
        EXPECT_EQ(std::memcmp(g_rsp.P_matrix, want, sizeof(drawn)), 0);
        float mp[4][4];
        gfx_matrix_mul(mp, scale2, want);
        for (int i = 0; i < 16; i++) {
            EXPECT_FLOAT_EQ(g_rsp.MP_matrix[i / 4][i % 4], mp[i / 4][i % 4]) << i;
        }
        // The correction has ended: a later load of the props' projection stays as given.
        float e2[4][4], f2[4][4];
        EXPECT_FALSE(gfx_pcam_get(e2, f2));
        gfx_interp_replay_stats(&st);
        EXPECT_EQ(st.pcam_passes, 1u);
        EXPECT_EQ(st.pcam_loads, c.loadExpected ? 1u : 0u);
        EXPECT_EQ(st.pcam_gun_ends, 1u);
        gfx_interp_pass_begin(0, 1.0f, false, false);
    }
}

} // namespace
