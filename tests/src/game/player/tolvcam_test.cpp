// The camera matrices from an eye, a look and an up direction: the combined projection and
// camera matrix clamped to ±32000, the camera relative to the origin room, world-to-view and
// view-to-world, the look-at and the current room; and the render pass's camera step with
// its aim angles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "PR/gu.h"
#include "bg_world.h"
#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvcam.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stan.h"

namespace {

struct Camera {
    Mtxf identity{};
    Camera() {
        tst::stage9FilesOnce();
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        dynInitMemory();
        for (int i = 0; i < 4; i++) {
            identity.m[i][i] = 1.0f;
        }
        currentPlayerSetProjectionMatrixF(&identity);
        mCurrentLevelVisibilityScale = 1.0f;
    }
};

Mtxf toFloat(Mtx* m) {
    Mtxf f;
    guMtxL2F(f.m, m);
    return f;
}

// A world point through a float matrix (row vector).
coord3d apply(const Mtxf& m, const coord3d& p) {
    coord3d o;
    for (int c = 0; c < 3; c++) {
        o.f[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
    }
    return o;
}

TEST(Camera, MatricesFromEyeLookAndUp) {
    Camera cam;
    player* p = g_CurrentPlayer;
    p->current_model_pos = {{100, 0, 0}}; // the origin room's place
    const coord3d eye = {{100, 175, 50}}, look = {{0, 0, 1}}, up = {{0, 1, 0}};
    tolvviewUpdateCameraMatrices(&eye, &look, &up);
    ASSERT_NE(p->field_5C, nullptr);
    ASSERT_NE(get_TOLVdata_field_10E0(), nullptr);
    ASSERT_NE(camGetWorldToScreenMtxf(), nullptr);
    ASSERT_NE(currentPlayerGetViewToWorldMtxf(), nullptr);
    // World to view: the eye at the origin, a point 10 ahead at z = -10.
    const coord3d ahead = apply(*camGetWorldToScreenMtxf(), {{100, 175, 60}});
    EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.z, -10.0f, 1e-4f);
    // The camera matrix works relative to the origin room: the eye is at (0, 175, 50).
    const coord3d local = apply(toFloat(p->field_5C), {{0, 175, 60}});
    EXPECT_NEAR(local.z, -10.0f, 1e-3f);
    EXPECT_NEAR(local.x, 0.0f, 1e-3f);
    // With an identity projection the combined matrix is the camera matrix.
    const coord3d comb = apply(toFloat(get_TOLVdata_field_10E0()), {{0, 175, 60}});
    EXPECT_NEAR(comb.z, -10.0f, 1e-3f);
    // View to world: the eye in row 3.
    EXPECT_FLOAT_EQ(currentPlayerGetViewToWorldMtxf()->m[3][1], 175.0f);
    EXPECT_NE(sub_GAME_7F078474(), nullptr);
}

TEST(Camera, CombinedEntriesAreClampedTo32000) {
    Camera cam;
    g_CurrentPlayer->current_model_pos = {{0, 0, 0}};
    const coord3d eye = {{50000, 0, 0}}, look = {{0, 0, 1}}, up = {{0, 1, 0}};
    tolvviewUpdateCameraMatrices(&eye, &look, &up);
    const Mtxf comb = toFloat(get_TOLVdata_field_10E0());
    // The translation of x would be 50000 (the right axis is -x): clamped.
    EXPECT_FLOAT_EQ(comb.m[3][0], 32000.0f);
}

TEST(Camera, TheStepUsesTheViewOrTheScriptedCameraAndSetsTheAimAngles) {
    Camera cam;
    player* p = g_CurrentPlayer;
    p->current_model_pos = {{0, 0, 0}};
    p->vv_verta = -4.0f;
    struct Case {
        const char* what;
        s32 mode;
        coord3d eyeWant;
    } cases[] = {
        {"the view", 0, {{1, 2, 3}}},
        {"a scripted camera", 1, {{7, 8, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->cameramode = c.mode;
        p->field_488.pos = {{1, 2, 3}};
        p->field_488.applied_view = {{0, 0, 1}};
        p->field_488.applied_view2 = {{0, 1, 0}};
        p->pos = {{7, 8, 9}};
        p->pos2 = {{7, 8, 19}};
        p->offset = {{0, 1, 0}};
        Gfx_le buf[4];
        EXPECT_EQ(tolvviewRenderDebugTolvView(buf), buf);
        const Mtxf* v = currentPlayerGetViewToWorldMtxf();
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(v->m[3][0], c.eyeWant.x);
        EXPECT_FLOAT_EQ(v->m[3][2], c.eyeWant.z);
    }
    // Looking along +z with the pitch -4: atan2(0, 1) - 4 degrees, and atan2(-0, -1) = pi,
    // wrapped to -pi.
    EXPECT_NEAR(p->field_2A08, -4.0f * 3.14159265f / 180.0f, 1e-5f);
    EXPECT_NEAR(p->field_2A0C, -3.14159265f, 1e-5f);
}

} // namespace

// A drawn model's matrices are read by its display lists in the console's fixed form: the
// conversion rewrites exactly the given matrices in place.
TEST(Camera, DrawnModelMatricesBecomeFixedPointInPlace) {
    RenderPosView list[3];
    Mtxf src[3];
    for (int i = 0; i < 3; i++) {
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                src[i].m[r][c] = 0.1f * static_cast<f32>(r * 4 + c) - 0.75f + static_cast<f32>(i) * 100.0f;
            }
        }
        list[i].mtx = src[i];
    }
    tolvviewTransformManyPosToViewMatrix(list, 2);
    for (int i = 0; i < 2; i++) {
        Mtx want;
        guMtxF2L(src[i].m, &want);
        EXPECT_EQ(std::memcmp(&list[i], &want, sizeof(want)), 0) << "matrix " << i;
    }
    EXPECT_EQ(std::memcmp(&list[2].mtx, &src[2], sizeof(Mtxf)), 0) << "past the count nothing changes";
    tolvviewTransformManyPosToViewMatrix(nullptr, 4); // nothing to convert
    tolvviewTransformManyPosToViewMatrix(list, 0);
}
