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
#include "game/prop/chrprop.h"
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

// The camera's small services, worked by hand: the current player's prop, the room origin the
// camera works relative to, the visibility scale of the eye, and the matrix conversions of
// world matrices.
TEST(Camera, SmallServicesByHand) {
    Camera cam;
    player* p = g_CurrentPlayer;

    // The body prop of whichever player is current.
    PropRecord props[2] = {};
    init_player_data_ptrs_construct_viewports(2);
    for (s32 i = 0; i < 2; i++) {
        set_cur_player(i);
        g_CurrentPlayer->prop = &props[i];
    }
    for (s32 i : {1, 0}) {
        set_cur_player(i);
        EXPECT_EQ(getCurrentPlayerProp(), &props[i]) << i;
    }
    p = g_CurrentPlayer;

    // Room 2 at (600, 30, -300) in file units, a level scale of 2: its origin is
    // (300, 15, -150) in world units, and it becomes the current room.
    bg_room_data rooms[3] = {};
    rooms[2].pos = {{600, 30, -300}};
    bg_room_data* savedTable = g_BgRoomTable;
    const s32 savedMax = g_MaxNumRooms;
    const f32 savedScale = room_data_float2;
    g_BgRoomTable = rooms;
    g_MaxNumRooms = 2;
    room_data_float2 = 0.5f;
    tolvviewUpdateCurrentRoomPosition(2);
    for (const coord3d* at : {&p->current_model_pos, &p->current_room_pos}) {
        EXPECT_FLOAT_EQ(at->x, 300.0f);
        EXPECT_FLOAT_EQ(at->y, 15.0f);
        EXPECT_FLOAT_EQ(at->z, -150.0f);
    }
    EXPECT_EQ(p->curRoomIndex, 2);
    g_BgRoomTable = savedTable;
    g_MaxNumRooms = savedMax;
    room_data_float2 = savedScale;

    // The eye 10 behind the room origin looking at it: the origin lies 10 ahead (z -10); with
    // a visibility scale of 2 the eye is scaled to 20 behind, so the origin lies 20 ahead.
    struct Eye {
        f32 scale, ahead;
    } eyes[] = {{1.0f, -10.0f}, {2.0f, -20.0f}};
    for (const Eye& e : eyes) {
        sub_GAME_7F08976C(e.scale);
        EXPECT_EQ(D_800364CC, e.scale);
        p->current_model_pos = {{0, 0, 0}};
        const coord3d eye = {{0, 0, 10}}, look = {{0, 0, -1}}, up = {{0, 1, 0}};
        tolvviewUpdateCameraMatrices(&eye, &look, &up);
        const coord3d origin = apply(toFloat(get_TOLVdata_field_10E0()), {{0, 0, 0}});
        EXPECT_NEAR(origin.z, e.ahead, 1e-3f) << e.scale;
    }
    sub_GAME_7F08976C(1.0f);

    // A removed drawing step hands the list back untouched.
    Gfx_le list[2] = {{0x12u, 0x34u}, {0x56u, 0x78u}};
    EXPECT_EQ(tolvviewRemoved7F08BCB8(list), list);
    EXPECT_EQ(list[0].w0, 0x12u);
    EXPECT_EQ(list[1].w1, 0x78u);

    // World matrices relative to the room origin (100, 0, 0): a translation (110, 20, 30)
    // becomes (10, 20, 30) in fixed point; a view matrix 10 ahead of an eye at (100, 50, 0)
    // looking along -z goes back to the world at (100, 50, -10), so (0, 50, -10).
    auto translation = [](f32 x, f32 y, f32 z) {
        Mtxf m{};
        for (int i = 0; i < 4; i++) {
            m.m[i][i] = 1.0f;
        }
        m.m[3][0] = x;
        m.m[3][1] = y;
        m.m[3][2] = z;
        return m;
    };
    auto fixedOf = [](Mtxf m) {
        Mtx out;
        guMtxF2L(m.m, &out);
        return out;
    };
    p->current_model_pos = {{100, 0, 0}};
    RenderPosView one;
    one.mtx = translation(110, 20, 30);
    sub_GAME_7F08BDC4(&one);
    Mtx want = fixedOf(translation(10, 20, 30));
    EXPECT_EQ(std::memcmp(&one, &want, sizeof want), 0);

    RenderPosView many[3];
    for (RenderPosView& m : many) {
        m.mtx = translation(110, 20, 30);
    }
    sub_GAME_7F08BE2C(many, 2);
    EXPECT_EQ(std::memcmp(&many[0], &want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(&many[1], &want, sizeof want), 0);
    EXPECT_EQ(many[2].mtx.m[3][0], 110.0f) << "past the count nothing changes";

    Mtxf viewToWorld = translation(100, 50, 0);
    currentPlayerSetViewToWorldMtxf(&viewToWorld);
    RenderPosView drawn[1];
    drawn[0].mtx = translation(0, 0, -10);
    sub_GAME_7F08BEEC(drawn, 1);
    want = fixedOf(translation(0, 50, -10));
    EXPECT_EQ(std::memcmp(&drawn[0], &want, sizeof want), 0);
    // A turned view: the view's right is the world's -z, so a point 10 to the right of the
    // eye lies at (100, 50, -10) as well.
    Mtxf turned{};
    turned.m[0][2] = -1.0f; // right  -> -z
    turned.m[1][1] = 1.0f;  // up     -> +y
    turned.m[2][0] = 1.0f;  // back   -> +x
    turned.m[3][0] = 100.0f;
    turned.m[3][1] = 50.0f;
    turned.m[3][3] = 1.0f;
    currentPlayerSetViewToWorldMtxf(&turned);
    drawn[0].mtx = translation(10, 0, 0);
    sub_GAME_7F08BEEC(drawn, 1);
    Mtxf rotated{};
    rotated.m[0][2] = -1.0f;
    rotated.m[1][1] = 1.0f;
    rotated.m[2][0] = 1.0f;
    rotated.m[3][0] = 0.0f;
    rotated.m[3][1] = 50.0f;
    rotated.m[3][2] = -10.0f;
    rotated.m[3][3] = 1.0f;
    want = fixedOf(rotated);
    EXPECT_EQ(std::memcmp(&drawn[0], &want, sizeof want), 0);
}
