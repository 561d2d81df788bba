#pragma once
// Straight-line and cubic interpolation of scalars and points, t in [0, 1].
#include "game/math/matrix_types.h"

void vec3Lerp(vec3d* a, vec3d* b, f32 s, vec3d* result); // a + (b - a) s
// Catmull-Rom value between p1 and p2.
f32 scalarCatmullRomInterp(f32 p0, f32 p1, f32 p2, f32 p3, f32 t);
void coord3dCatmullRomInterp(coord3d* p0, coord3d* p1, coord3d* p2, coord3d* p3, f32 t, coord3d* result);
// Cardinal spline from start to end with tangent scale k (0.5 is Catmull-Rom).
void coord3dCubicSplineInterp(coord3d* prev, coord3d* start, coord3d* end, coord3d* next, f32 fraction,
                              f32 tangentScale, coord3d* result);
f32 scalarCubicHermiteInterp(f32 start, f32 end, f32 startTangent, f32 endTangent, f32 t);
