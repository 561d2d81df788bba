#pragma once
// Quaternions for rotations that are blended: conversion from Euler angles and to and from
// matrices, products, spherical linear and cubic interpolation. A quaternion is four f32 in
// the order w, x, y, z; a rotation by a about the unit axis n is (cos a/2, n sin a/2). The
// matrices follow matrix_types.h. Results may share storage with inputs.
#include "game/math/matrix_types.h"

// From three 16-bit angles (65536 to a turn) or from radians, X applied first, then Y, Z:
// the same rotation as matrix_4x4_set_rotation_around_xyz.
void quaternion_set_rotation_around_xyz(u16 angles[3], f32* q);
void quaternion_set_rotation_around_xyzf(f32 angles[3], f32* q);
void quaternion_set_rotation_around_x(f32 angle, f32* q);
void quaternion_set_rotation_around_y(f32 angle, f32* q);
void quaternion_set_rotation_around_z(f32 angle, f32* q);

// Rotation part, scaled by 2 / |q|^2 so any non-zero length works; fourth row 0, 0, 0, 1.
// A zero quaternion gives the identity.
void quaternion_to_matrix(f32* q, f32 m[4][4]);
void quaternion_to_transform_matrix(f32 position[3], f32* q, f32 m[4][4]);
void quaternion_from_matrix(f32 m[4][4], f32* q);

void quaternion_multiply(f32* lhs, f32* rhs, f32* result); // Hamilton product lhs * rhs
void quaternion_multiply_in_place(f32* lhs, f32* rhs);     // rhs = lhs * rhs
// Negates q2 in place when q1 . q2 < 0, so interpolation takes the shorter arc.
void quaternion_ensure_shortest_path(f32* q1, f32* q2);
// Spherical linear interpolation, not renormalised; callers pick the arc first.
void quaternion_slerp(f32* q1, f32* q2, f32 t, f32* result);
// The fraction t of the rotation q, taking the shorter arc from the identity.
void quaternion_7F05BC68(f32* q, f32 t, f32* result);
void quaternion_7F05BFD4(f32* q, f32* result); // logarithm, a pure quaternion
void quaternion_7F05C068(f32* v, f32* result); // exponential of (0, v[1], v[2], v[3])
// Inner control point of q1 between q0 and q2 for the spherical cubic.
void quaternion_7F05C138(f32* q0, f32* q1, f32* q2, f32* result);
// Spherical cubic between q1 and q2 with control points s1 and s2; may negate q2 and s2 in
// place to take the shorter arcs.
void quaternion_7F05C250(f32* q1, f32* s1, f32* s2, f32* q2, f32 t, f32* result);
// Spherical cubic between the middle keys of four; may negate q2 in place.
void quaternion_7F05C2F0(f32* q0, f32* q1, f32* q2, f32* q3, f32 t, f32* result);
