// The keyframe sampler of the hands' poses.
#include "game/player/gun_keyframes.h"

#include "game/math/matrix.h"
#include "game/math/quaternion.h"
#include "game/math/spline.h"

namespace {
// Samples a keyed pose at a time in ticks into a matrix. The sampler counts keys up to the first
// all-zero one, finds the final key and uses up the time key by key. It then either holds a key's
// pose or blends four neighbouring keys, positions by spline and rotations by quaternion.
bool blank(const Weapon1PTransformKeyframe& k) {
    return k.isFinalKey == 0 && k.pos.x == 0 && k.pos.y == 0 && k.pos.z == 0 && k.rot.x == 0 &&
           k.rot.y == 0 && k.rot.z == 0 && k.interpParam == 0 && k.duration == 0;
}

void keyQuat(const Weapon1PTransformKeyframe& k, f32* q) {
    f32 a[3] = {k.rot.x, k.rot.y, k.rot.z};
    quaternion_set_rotation_around_xyzf(a, q);
}

void pose(const Weapon1PTransformKeyframe& k, Mtxf* m, s32 hand) {
    f32 q[4];
    keyQuat(k, q);
    f32 pos[3] = {k.pos.x, k.pos.y, k.pos.z};
    // Mirroring needs both parts: the x offset and the first two quaternion components change sign
    // together. The blended path below repeats the same step.
    if (hand == 1) {
        pos[0] = -pos[0];
        q[0] = -q[0];
        q[1] = -q[1];
    }
    quaternion_to_transform_matrix(pos, q, m->m);
}
} // namespace

s32 gunSample1PTransform(Weapon1PKeys keys, f32 time, Mtxf* m, s32 hand) {
    s32 n = 0;
    while (keys.keys && n < keys.count && !blank(keys.keys[n])) {
        n++;
    }
    if (n == 0) {
        matrix_4x4_set_identity(m);
        return 0;
    }
    // The final key: the first marked one, else the last one there is.
    s32 last = n - 1;
    for (s32 i = 0; i < n; i++) {
        if (keys.keys[i].isFinalKey & 1) {
            last = i;
            break;
        }
    }
    const Weapon1PTransformKeyframe* k = keys.keys;
    s32 at = 1;
    // Key 0 serves only as the spline's leading neighbour, so time counts from key 1. With last =
    // 5 and durations of 10, time 15 gives key 2 at t = 0.5, and time 20 reaches key 3 and ends
    // there.
    if (at + 2 < last) {
        while (time >= k[at].duration) {
            time -= k[at].duration;
            at++;
            if (at + 2 >= last) {
                break;
            }
        }
    }
    if (at + 2 >= last) {
        // The bound matters for short arrays: with a single key, last is 0 and key 0 is used.
        pose(k[at < last ? at : last], m, hand);
        return 0;
    }
    const f32 d = k[at].duration;
    const f32 t = d > 0 ? time / d : 1.0f;
    coord3d p0 = k[at - 1].pos, p1 = k[at].pos, p2 = k[at + 1].pos, p3 = k[at + 2].pos, out;
    coord3dCubicSplineInterp(&p0, &p1, &p2, &p3, t, k[at].interpParam, &out);
    f32 q0[4], q1[4], q2[4], q3[4], q[4];
    keyQuat(k[at - 1], q0);
    keyQuat(k[at], q1);
    keyQuat(k[at + 1], q2);
    keyQuat(k[at + 2], q3);
    quaternion_ensure_shortest_path(q0, q1);
    quaternion_ensure_shortest_path(q1, q2);
    quaternion_ensure_shortest_path(q2, q3);
    quaternion_7F05C2F0(q0, q1, q2, q3, t, q);
    f32 pos[3] = {out.x, out.y, out.z};
    if (hand == 1) {
        pos[0] = -pos[0];
        q[0] = -q[0];
        q[1] = -q[1];
    }
    quaternion_to_transform_matrix(pos, q, m->m);
    return 1;
}
