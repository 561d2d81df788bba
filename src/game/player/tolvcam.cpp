// The player's camera step and camera matrices.
#include "game/player/tolvcam.h"

#include <cmath>

#include "PR/gu.h"
#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvview.h"
#include "game/math/matrix.h"
#include "game/player/player.h"
#include "game/stage/bg.h"
#include "game/stage/roommtx.h"
#include "game/stage/frame_trace.h"
#include "game/stage/stan.h"
#include "options/camview.h"

namespace {

constexpr f32 kPi = 3.14159265358979f;

// The result lies in [-pi, pi): pi itself becomes -pi, and 3.5 becomes about -2.78.
f32 wrapPi(f32 a) {
    while (a >= kPi) {
        a -= 2 * kPi;
    }
    while (a < -kPi) {
        a += 2 * kPi;
    }
    return a;
}

// Fixed-point copy of a float matrix, every entry clamped to ±32000 first.
void clampedToFixed(Mtxf* f, Mtx* out) {
    // The 16.16 fixed form holds whole parts only up to 32767, and a larger value would not fit.
    // The source matrix is clamped as well, so pass one whose exact values are no longer needed.
    for (auto& row : f->m) {
        for (f32& v : row) {
            v = v > 32000.0f ? 32000.0f : (v < -32000.0f ? -32000.0f : v);
        }
    }
    guMtxF2L(f->m, out);
}

// The room-relative form of a world matrix: the translation less the current room's origin.
void lessRoomOrigin(RenderPosView* matrix) {
    const player* p = g_CurrentPlayer;
    if (p == nullptr) {
        return;
    }
    matrix->mtx.m[3][0] -= p->current_model_pos.x;
    matrix->mtx.m[3][1] -= p->current_model_pos.y;
    matrix->mtx.m[3][2] -= p->current_model_pos.z;
}

} // namespace

f32 D_800364CC = 1.0f;

void sub_GAME_7F08976C(f32 scale) {
    D_800364CC = scale;
}

// Call this before taking matrices relative to the room: lessRoomOrigin and the camera step both
// read current_model_pos.
void tolvviewUpdateCurrentRoomPosition(s32 room) {
    player* p = g_CurrentPlayer;
    if (p == nullptr) {
        return;
    }
    coord3d origin;
    getRoomPositionScaledByIndex(room, &origin);
    p->current_model_pos = origin;
    p->current_room_pos = origin;
    setPlayerRoomField(room);
}

Gfx_le* tolvviewRemoved7F08BCB8(Gfx_le* gdl) {
    return gdl;
}

// Run this once per matrix. The origin is taken off while the entries are floats, and the
// conversion then overwrites them, so a second pass would read fixed-point bits as floats.
void sub_GAME_7F08BDC4(RenderPosView* matrix) {
    if (matrix == nullptr) {
        return;
    }
    lessRoomOrigin(matrix);
    tolvviewTransformPosToViewMatrix(matrix);
}

void sub_GAME_7F08BE2C(RenderPosView* matrices, s32 count) {
    for (s32 i = 0; matrices != nullptr && i < count; i++) {
        sub_GAME_7F08BDC4(&matrices[i]);
    }
}

void sub_GAME_7F08BEEC(RenderPosView* matrices, s32 count) {
    // The model must have been built with the camera this matrix belongs to. When it is null, the
    // input is treated as world matrices already.
    Mtxf* viewToWorld = currentPlayerGetViewToWorldMtxf();
    for (s32 i = 0; matrices != nullptr && i < count; i++) {
        // Vertices are row vectors: view space, then back to the world.
        if (viewToWorld != nullptr) {
            matrix_4x4_multiply_in_place(viewToWorld, &matrices[i].mtx);
        }
        sub_GAME_7F08BDC4(&matrices[i]);
    }
}

void tolvviewTransformPosToViewMatrix(RenderPosView* matrix) {
    if (matrix == nullptr) {
        return;
    }
    // Equal sizes let an array be converted in place without one element running into the next.
    static_assert(sizeof(Mtx) == sizeof(RenderPosView));
    Mtxf f = matrix->mtx; // the fixed form overwrites the floats it is made from
    guMtxF2L(f.m, reinterpret_cast<Mtx*>(matrix));
}

void tolvviewTransformManyPosToViewMatrix(RenderPosView* matrices, s32 count) {
    for (s32 i = 0; matrices != nullptr && i < count; i++) {
        tolvviewTransformPosToViewMatrix(&matrices[i]);
    }
}

Mtx* tolvviewGfxPlayerField5cMatrix(void) {
    return g_CurrentPlayer != nullptr ? g_CurrentPlayer->field_5C : nullptr;
}

void tolvviewUpdateCameraMatrices(const coord3d* eye, const coord3d* forward, const coord3d* up) {
    player* p = g_CurrentPlayer;
    tolvviewStandInNoteCamera(eye, forward, up);
    portCamViewNote(eye->f, forward->f);
    if (p == nullptr) {
        return;
    }
    // The room is settled before the eye is made relative to its origin. With no tile the last
    // origin stays in use.
    StandTile* tile = p->cameramode == 1 ? p->cameratile : p->field_488.current_tile_ptr_for_portals;
    if (tile != nullptr) {
        tolvviewUpdateCurrentRoomPosition(tile->room);
    }
    Mtx* combined = dynAllocateMatrix();
    Mtx* camera = dynAllocateMatrix();
    Mtxf* worldToView = static_cast<Mtxf*>(dynAllocate(sizeof(Mtxf)));
    Mtxf* viewToWorld = static_cast<Mtxf*>(dynAllocate(sizeof(Mtxf)));
    LookAt* lookat = static_cast<LookAt*>(dynAllocate(sizeof(LookAt)));
    // No matrix is published until all five blocks exist, so a failed allocation leaves the
    // player's earlier matrix pointers in place.
    if (combined == nullptr || camera == nullptr || worldToView == nullptr || viewToWorld == nullptr ||
        lookat == nullptr) {
        return;
    }
    const f32 vis = D_800364CC;
    const coord3d& o = p->current_model_pos;
    // Eye x 1050 with the origin at 1000 and a scale of 0.5 gives 25.
    const coord3d local = {{(eye->x - o.x) * vis, (eye->y - o.y) * vis, (eye->z - o.z) * vis}};
    Mtxf L;
    guLookAtF(L.m, local.x, local.y, local.z, local.x + forward->x, local.y + forward->y,
              local.z + forward->z, up->x, up->y, up->z);
    Mtxf reflect;
    // Called for the lookat it fills; the reflect matrix itself is not used.
    guLookAtReflectF(reflect.m, lookat, local.x, local.y, local.z, local.x + forward->x, local.y + forward->y,
                     local.z + forward->z, up->x, up->y, up->z);
    // Built from the eye in plain world units, with neither room origin nor visibility scale, so
    // it and its inverse work on unshifted world positions.
    guLookAtF(worldToView->m, eye->x, eye->y, eye->z, eye->x + forward->x, eye->y + forward->y,
              eye->z + forward->z, up->x, up->y, up->z);
    // View to world: the basis of the view (right, up, back) and the eye.
    Mtxf& v = *viewToWorld;
    // The rotation has perpendicular unit axes, so its transpose is its inverse. The eye in the
    // last row sends the view's origin back to the eye.
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            v.m[r][c] = worldToView->m[c][r];
        }
        v.m[r][3] = 0;
    }
    v.m[3][0] = eye->x;
    v.m[3][1] = eye->y;
    v.m[3][2] = eye->z;
    v.m[3][3] = 1;
    // Projection after the camera: vertices are row vectors, so L comes first.
    Mtxf* proj = currentPlayerGetProjectionMatrixF();
    Mtxf pl{};
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            f32 s = 0;
            for (int k = 0; k < 4; k++) {
                // Without a projection matrix the identity is used, and the product is L itself.
                s += L.m[r][k] * (proj != nullptr ? proj->m[k][c] : (k == c ? 1.0f : 0.0f));
            }
            pl.m[r][c] = s;
        }
    }
    clampedToFixed(&pl, combined);
    set_TOLVdata_field_10E0(combined);
    // The combined matrix was made from the unscaled L; only the separate camera matrix takes k.
    // Column 3 is left alone, so x, y and z are scaled, translation included, while w is not.
    Mtxf scaled = L;
    const f32 k = get_room_data_float1() != 0 ? D_800364CC : 1.0f;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 3; c++) {
            scaled.m[r][c] *= k;
        }
    }
    guMtxF2L(scaled.m, camera);
    p->field_5C = camera;
    p->field_60 = camera;
    p->field_64 = worldToView;
    p->field_68 = viewToWorld;
    currentPlayerSetMatrix10C4(camera);
    currentPlayerSetMatrix10C8(camera);
    currentPlayerSetMatrix10CC(worldToView);
    currentPlayerSetViewToWorldMtxf(viewToWorld);
    sub_GAME_7F078464(lookat);
    tolvviewUpdateFrustumPlanes();
}

Gfx_le* tolvviewRenderDebugTolvView(Gfx_le* gdl) {
    frameTraceNote("tolvviewRenderDebugTolvView");
    portCamViewTick();
    player* p = g_CurrentPlayer;
    if (p == nullptr) {
        return gdl;
    }
    if (p->cameramode == 1) {
        // Target minus position may have any length, since guLookAtF normalises the direction.
        const coord3d look = {{p->pos2.x - p->pos.x, p->pos2.y - p->pos.y, p->pos2.z - p->pos.z}};
        tolvviewUpdateCameraMatrices(&p->pos, &look, &p->offset);
    } else {
        tolvviewUpdateCameraMatrices(&p->field_488.pos, &p->field_488.applied_view,
                                     &p->field_488.applied_view2);
    }
    // Aim angles from the view direction until the hands give their own.
    const coord3d& a = p->field_488.applied_view;
    // Pitch above the horizon plus vv_verta in radians: a level view with vv_verta 90 gives pi/2.
    // tickOtherBody passes both angles on to the body's aim.
    p->field_2A08 = wrapPi(std::atan2(a.y, std::sqrt(a.x * a.x + a.z * a.z)) + p->vv_verta * kPi / 180.0f);
    // The heading is 0 along -z and pi/2 along -x.
    p->field_2A0C = wrapPi(std::atan2(-a.x, -a.z));
    return gdl;
}
