#pragma once
// The current player's view: rectangle, perspective and the scales derived from them, the
// per-frame matrix slots, projections between view space and pixels, the five frustum planes
// and the on-screen tests.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct bbox2d;

// S_y of a 60-degree field of view on a 240-line view (tan 30 / 120): level of detail 1.
constexpr f32 kScaleLod60 = 0.004811252f;

// Frustum planes of the player whose camera was set last. Normals point out of the view.
extern coord3d g_CamFrustumTopNormal, g_CamFrustumBottomNormal, g_CamFrustumLeftNormal,
    g_CamFrustumRightNormal;
extern f32 g_CamFrustumTopOffset, g_CamFrustumBottomOffset, g_CamFrustumLeftOffset, g_CamFrustumRightOffset;
extern f32 g_CamFrustumNearOffset;

void currentPlayerSetScreenSize(f32 width, f32 height);
void currentPlayerSetScreenPosition(f32 left, f32 top);
void currentPlayerSetPerspective(f32 near, f32 fovy, f32 aspect);
// Recomputes the scales, the level-of-detail factors and the side normals.
void currentPlayerSetCameraScale(void);

void currentPlayerSetMatrix10C4(Mtx* m);
void currentPlayerSetMatrix10C8(Mtx* m);
void currentPlayerSetProjectionMatrix(Mtx* m);
void set_TOLVdata_field_10E0(Mtx* m);
void currentPlayerSetProjectionMatrixF(Mtxf* m);
void sub_GAME_7F078404(s32 value);
void sub_GAME_7F078464(LookAt* lookat);
// These two keep the previous matrix as last frame's.
void currentPlayerSetMatrix10CC(Mtxf* m);
void currentPlayerSetViewToWorldMtxf(Mtxf* m);

Mtx* currentPlayerGetMatrix10C4(void);
Mtx* currentPlayerGetMatrix10C8(void);
Mtx* currentPlayerGetProjectionMatrix(void);
Mtx* get_TOLVdata_field_10E0(void);
Mtxf* camGetWorldToScreenMtxf(void);
Mtxf* currentPlayerGetProjectionMatrixF(void);
Mtxf* currentPlayerGetMatrix10E8(void);
s32 sub_GAME_7F078414(void);
Mtxf* currentPlayerGetViewToWorldMtxf(void);
Mtxf* currentPlayerGetMatrix10EC(void);
LookAt* sub_GAME_7F078474(void);
// The model level-of-detail distance factor (1 for a 60-degree, 240-line view); the models'
// choice of detail reads it.
f32 getPlayer_c_lodscalez(void);
u32 getPlayer_c_lodscalezu32(void);
f32 getPlayer_c_screenwidth(void);
f32 getPlayer_c_screenheight(void);
f32 getPlayer_c_screenleft(void);
f32 getPlayer_c_screentop(void);
f32 getPlayer_c_perspfovy(void);
f32 getPlayer_c_perspaspect(void);
f32 getPlayer_c_perspnear(void);
void getPlayer_c_cameratopnorm(coord3d* out);
void getPlayer_c_cameraleftnorm(coord3d* out);
void getPlayer_c_cameratopnorm_inverted_y(coord3d* out);
void getPlayer_c_cameraleftnorm_inverted_x(coord3d* out);

// View space: eye at the origin looking along -z; screen y grows downwards.
void transformAndNormalizeByLength2Dto3D(const coord2d* screen, coord3d* out, f32 length);
void scale3DCoordinates(const coord3d* in, f32 value, coord3d* out);
void divide3DCoordinates(const coord3d* in, f32 divisor, coord3d* out);
void transform3Dto2DCoords(const coord3d* view, coord2d* out);
void transform3Dto2DWithZScaling(const coord3d* view, coord3d* out);
void transform3DCoordinatesWithAngle(const coord2d* screen, coord3d* out, f32 length, f32 fovy, f32 aspect);
void transform3DCoordinatesWithAngleAndValue(const coord3d* view, coord2d* out, f32 fovy, f32 aspect);

void tolvviewUpdateFrustumPlanes(void);
void tolvviewGetFrustumTopPlane(coord3d* normal, f32* offset);
void tolvviewGetFrustumBottomPlane(coord3d* normal, f32* offset);
void tolvviewGetFrustumLeftPlane(coord3d* normal, f32* offset);
void tolvviewGetFrustumRightPlane(coord3d* normal, f32* offset);
void tolvviewGetFrustumNearPlane(coord3d* normal, f32* offset);
// 1 when the world point is inside the five planes widened by `margin`.
s32 camIsPosInScreen(const coord3d* pos, f32 margin);
// 1 when inside the near plane and the four planes through the pixel rectangle's edges.
s32 camIsPosInScreenBox(const coord3d* pos, f32 margin, const bbox2d* box);

// 440 and 330 while the camera buffer is on, else 320 and 240 (272 in the 50 Hz program).
s32 getWidth320or440(void);
s32 getHeight330or240(void);
