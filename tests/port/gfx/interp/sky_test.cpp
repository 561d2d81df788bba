// The sky in in-between images: its float vertices, projected by the game with the newest
// camera, are turned toward the blended camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/main/dyn.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/matrix.h"
#include "gfx/state.h"
#include "gfx_builder.h"
#include "pool_camera.h"
#include "recording_backend.h"

namespace {

using namespace ifc;

alignas(16) unsigned char g_dl[64];

constexpr float kIdent[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

class Sky : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::installRecordingBackend(320, 240);
        poolCameraBegin(saved_);
        interpPortalResetForTest();
        gfx_interp_reset();
        // Props and rooms drawn through the identity this tick.
        const Mtx id = tst::toFixedMtx(kIdent);
        std::memcpy(g_pool, &id, sizeof(id));
        std::memcpy(g_pool + 64, &id, sizeof(id));
    }
    void TearDown() override {
        gfx_sky_set_state(-1);
        gfx_interp_reset();
        poolCameraEnd(saved_);
    }

    // The previous tick loaded `prev` as its projection; this tick's pass at `alpha` loads one
    // sky vertex (x, y, w) into slot 0.
    LoadedVertex skyVertex(const float prev[4][4], float alpha, float x, float y, float w) {
        interpPortalSnapshot(g_dl);
        gfx_interp_pass_begin(2, 1.0f, true, true);
        float m[4][4];
        std::memcpy(m, prev, sizeof(m));
        gfx_interp_matrix(m, true, true);
        gfx_interp_tick_end();
        interpPortalPassBegin(g_dl);
        gfx_interp_pass_begin(2, alpha, false, false);
        gfx_sky_set_state(0);
        PortFloatVtx v{};
        v.x = x, v.y = y, v.z = 0.5f, v.w = w;
        v.r = v.g = v.b = v.a = 255;
        const u32 at = arena.putBytes(&v, sizeof(v));
        gfx_sp_vertex_float(1, 0, at);
        return g_rsp.loaded_vertices[0];
    }

    tst::GfxArena arena;
    u8* saved_[3];
};

// Previous camera turned by 10 degrees: rows 0 and 2 mix x and z. At alpha 0.5 the blended
// rotation has (1 + cos 10°) / 2 = 0.992404 in its corner, and the re-projection keeps rows and
// columns 0, 1 and 3: x' = 0.5 × 0.992404 = 0.496202, y and w unchanged.
TEST_F(Sky, VerticesFollowTheBlendedCamera) {
    const float c = std::cos(10.0f * static_cast<float>(M_PI) / 180.0f);
    const float s = std::sin(10.0f * static_cast<float>(M_PI) / 180.0f);
    const float turned[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}};
    const LoadedVertex plain = skyVertex(kIdent, 1.0f, 0.5f, 0.25f, 1.0f);
    const LoadedVertex blended = skyVertex(turned, 0.5f, 0.5f, 0.25f, 1.0f);
    EXPECT_NEAR(blended.x / plain.x, 0.496202f / 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(blended.y, 0.25f);
    EXPECT_FLOAT_EQ(blended.w, 1.0f);
    EXPECT_FLOAT_EQ(blended.z, plain.z);
}

TEST_F(Sky, NothingMovesAtAlphaOneOrWithoutTheSnapshotsCameras) {
    const float c = std::cos(10.0f * static_cast<float>(M_PI) / 180.0f);
    const float s = std::sin(10.0f * static_cast<float>(M_PI) / 180.0f);
    const float turned[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}};
    const LoadedVertex plain = skyVertex(kIdent, 1.0f, 0.5f, 0.25f, 1.0f);
    EXPECT_FLOAT_EQ(skyVertex(turned, 1.0f, 0.5f, 0.25f, 1.0f).x, plain.x);
    g_cam.roomProj = nullptr;
    EXPECT_FLOAT_EQ(skyVertex(turned, 0.5f, 0.5f, 0.25f, 1.0f).x, plain.x);
}

TEST_F(Sky, AnImplausiblePreviousCameraIsNotBlended) {
    // Turned by 90 degrees: far beyond a pairing the replay trusts.
    const float turned[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    const LoadedVertex plain = skyVertex(kIdent, 1.0f, 0.5f, 0.25f, 1.0f);
    EXPECT_FLOAT_EQ(skyVertex(turned, 0.5f, 0.5f, 0.25f, 1.0f).x, plain.x);
}

} // namespace
