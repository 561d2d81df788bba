#pragma once
// Float matrix and vector library of the game, and the float to fixed-point conversion that
// display lists need. Plain procedures over caller storage: nothing allocates, nothing fails,
// the only state is the fixed-point scale. Conventions are in matrix_types.h (m[c][r], column
// vectors). Results go to the last pointer argument; a result may be the same storage as an
// input everywhere (the products and inverses work through a local copy).
//
// Degenerate input never traps: a zero-length vector is left at zero where it would be
// normalised, a singular matrix inverts to the identity, and float values that do not fit
// 32 bits convert to fixed point saturated (NaN to 0).
#include "game/math/matrix_types.h"

// Construction and copying.
void matrix_4x4_set_identity(Mtxf* m);
void matrix_4x4_copy(Mtxf* src, Mtxf* dst);
void matrix_4x4_set_identity_and_position(coord3d* pos, Mtxf* m);
void matrix_4x4_set_position(coord3d* pos, Mtxf* m); // m[3][0..2] only
void matrix_4x4_set_rotation_around_x(f32 angle, Mtxf* m);
void matrix_4x4_set_rotation_around_y(f32 angle, Mtxf* m);
void matrix_4x4_set_rotation_around_z(f32 angle, Mtxf* m);
// A turn about axis 0 (x), 1 (y) or anything else (z).
void matrix_4x4_set_rotation_around_axis(s32 axis, f32 angle, Mtxf* m);
void matrix_4x4_set_position_and_rotation_around_y(f32* pos, f32 angle, Mtxf* m);
// Rz * Ry * Rx: the X angle is applied first. No translation.
void matrix_4x4_set_rotation_around_xyz(coord3d* angles, Mtxf* m);
void matrix_4x4_set_position_and_rotation_around_xyz(coord3d* pos, coord3d* angles, Mtxf* m);
// Inverse of the above, angles in [0, 2pi); at Y = +-pi/2 the X angle is 0.
void matrix_4x4_get_rotation_around_xyz(Mtxf* m, coord3d* angles);
// View matrix from an eye, a viewing direction and an up vector.
void matrix_4x4_set_lookat(Mtxf* m, f32 eyex, f32 eyey, f32 eyez, f32 fwdx, f32 fwdy, f32 fwdz, f32 upx,
                           f32 upy, f32 upz);
void matrix_4x4_set_lookat_target(Mtxf* m, f32 eyex, f32 eyey, f32 eyez, f32 atx, f32 aty, f32 atz, f32 upx,
                                  f32 upy, f32 upz);
// Object matrix at pos whose -Z axis points along the direction.
void matrix_4x4_set_basis_and_position(Mtxf* m, f32 posx, f32 posy, f32 posz, f32 fwdx, f32 fwdy, f32 fwdz,
                                       f32 upx, f32 upy, f32 upz);
void matrix_4x4_set_basis_and_position_target(Mtxf* m, f32 posx, f32 posy, f32 posz, f32 atx, f32 aty,
                                              f32 atz, f32 upx, f32 upy, f32 upz);
// View rotation along a direction, rolled by the angle (the transpose of guAlignF's);
// a vertical direction gives the identity.
void matrix_4x4_set_rotation_axis_angle(Mtxf* m, f32 angle, f32 x, f32 y, f32 z);
// guAlignF with the angle in radians.
void matrix_4x4_align(Mtxf* m, f32 angle, f32 x, f32 y, f32 z);
// Perspective matrix scaled by 65536 * scale; depth_scale (may be null) gets
// matrix_4x4_calc_depth_scale(near, far).
void matrix_4x4_set_projection(Mtxf* m, u16* depth_scale, f32 fovy, f32 aspect, f32 near, f32 far, f32 scale);
// 0xFFFF when near + far <= 2, else trunc(131072 / (near + far)) to 16 bits, 1 instead of 0.
u32 matrix_4x4_calc_depth_scale(f32 near, f32 far);

// Products and inverses.
void matrix_4x4_multiply(Mtxf* lhs, Mtxf* rhs, Mtxf* result); // lhs * rhs
void matrix_4x4_multiply_in_place(Mtxf* lhs, Mtxf* rhs);      // rhs = lhs * rhs
// Both read as affine (fourth rows taken as 0, 0, 0, 1); the result's fourth row is 0, 0, 0, 1.
void matrix_4x4_multiply_homogeneous(Mtxf* lhs, Mtxf* rhs, Mtxf* result);
void matrix_4x4_multiply_homogeneous_in_place(Mtxf* lhs, Mtxf* rhs); // rhs = lhs * rhs
// proj * b for a perspective proj (only m00, m11, m22, m23, m32 non-zero) and an affine b.
void matrix_4x4_7F058274(Mtxf* proj, Mtxf* b, Mtxf* result);
void matrix_4x4_set_rotation_inverse(Mtxf* rot, Mtxf* result); // 3x3 transposed, no translation
// 3x3 transposed and divided by the squared length of row 0; no translation.
void matrix_4x4_normalize_rotation(Mtxf* m, Mtxf* result);
// Inverse of a uniformly scaled rigid transform.
void matrix_4x4_set_inverse_rotation_and_translation(Mtxf* m, Mtxf* result);
// Inverse of any affine matrix; a singular one gives the identity.
void matrix_4x4_invert_affine(Mtxf* m, Mtxf* result);
void matrix_4x4_calc_adjugate(Mtxf* m, Mtxf* result);
f32 matrix_4x4_determinant(Mtxf* m);
// General inverse, adjugate times 1/determinant; a singular matrix gives the identity.
void matrix_4x4_invert(Mtxf* m, Mtxf* result);
// Rows (a, b, c), (d, e, f), (g, h, i).
f32 matrix_3x3_determinant(f32 a, f32 d, f32 g, f32 b, f32 e, f32 h, f32 c, f32 f, f32 i);
f32 matrix_2x2_determinant(f32 a, f32 c, f32 b, f32 d); // a*d - c*b

// Scaling, m read as the 16 floats of a Mtxf.
void matrix_column_1_scalar_multiply(f32 s, f32* m);   // m[0][0..2]
void matrix_column_2_scalar_multiply(f32 s, f32* m);   // m[1][0..2]
void matrix_column_3_scalar_multiply(f32 s, f32* m);   // m[2][0..3]
void matrix_column_3_scalar_multiply_2(f32 s, f32* m); // m[2][0..2]
void matrix_scalar_multiply(f32 s, f32* m);            // m[0..2][0..3]
void matrix_scalar_multiply_2(f32 s, f32* m);          // m[0..2][0..2]
void matrix_row_3_scalar_multiply(f32 s, f32* m);      // m[0..3][2]
void matrix_scalar_multiply_3(f32 s, f32* m);          // m[0..3][0..2]

// Vectors: the 3x3 part, and the 3x3 part plus the translation.
void matrix_4x4_rotate_vector(Mtxf* m, coord3d* v, coord3d* result);
void mtx4RotateVecInPlace(Mtxf* m, coord3d* v);
void matrix_4x4_transform_vector(Mtxf* m, coord3d* v, coord3d* result);
void mtx4TransformVecInPlace(Mtxf* m, coord3d* v);

// Fixed-point conversion. The scale pair: [0] for rows 0-2, [1] (always 65536) for row 3.
extern f32 D_80032310[2];
extern f32 flt_CODE_bss_80075DA0; // saved copy of D_80032310[0]

void matrix_4x4_f32_to_s32(f32 mf[4][4], s32 ms[4][4]); // Mtxf to Mtx at the scale in force
void sub_GAME_7F058E78(Mtx* src, Mtxf* dst);            // Mtx back to Mtxf at the scale in force
void sub_GAME_7F059334(Mtx* src, Mtx* dst);             // Mtx to 16 plain 16.16 words
void sub_GAME_7F059244(Mtx* src, Mtx* dst);             // 16 plain words to the Mtx layout
void matrix_4x4_7F059044(Mtxf* src, Mtx* dst);          // floats to 16 plain words at 65536
void matrix_4x4_7F05914C(Mtx* src, Mtxf* dst);          // 16 plain words to floats
void matrix_4x4_7F058C4C(f32 factor);                   // scale in force = factor * 65536
void matrix_4x4_7F058C64(void);                         // save the scale, use 65536
void matrix_4x4_7F058C88(void);                         // restore the saved scale
void matrix_4x4_7F059D30(Mtxf* m);                      // does nothing
