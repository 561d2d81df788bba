// Random launch and tumble of thrown things, and their motion under gravity.
#include "game/math/motion.h"

#include "base/random.h"
#include "game/math/matrix.h"
#include "region.h"

namespace {

constexpr f32 kLaunchSpeed = 1.6666666f;
constexpr f32 kLaunchSideOffset = 3.3333333f;

// A random number in [0, 1] (the top few values of the generator round up to 1).
f32 randomFraction() {
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

} // namespace

void mtxLoadRandomRotation(Mtxf* mtx) {
    // 2pi / 32 wide and centred on 0; a PAL tick is 1.2 NTSC ticks, so it turns further.
    const f32 span = g_region.pal ? 7.5398226f : 6.2831855f;
    const f32 centre = g_region.pal ? 0.11780973f : 0.09817477f;
    coord3d angles;
    for (int i = 0; i < 3; i++) {
        angles.f[i] = randomFraction() * span * 0.03125f - centre;
    }
    matrix_4x4_set_rotation_around_xyz(&angles, mtx);
}

void sub_GAME_7F057C14(coord3d* velocity, Mtxf* spin) {
    velocity->x = randomFraction() * kLaunchSpeed * 4.0f - kLaunchSideOffset;
    velocity->y = randomFraction() * kLaunchSpeed * 4.0f;
    velocity->z = randomFraction() * kLaunchSpeed * 4.0f - kLaunchSideOffset;
    mtxLoadRandomRotation(spin);
}

void sub_GAME_7F057D44(f32* y, f32* vy, f32 ticks) {
    f32 v = *vy - kGravityPerTick2 * ticks;
    *y += (*vy + v) * ticks * 0.5f;
    *vy = v;
}

void sub_GAME_7F057D88(coord3d* pos, coord3d* vel, f32 ticks) {
    sub_GAME_7F057D44(&pos->y, &vel->y, ticks);
    pos->x += vel->x * ticks;
    pos->z += vel->z * ticks;
}

void sub_GAME_7F057DF8(Mtxf* orientation, Mtxf* spin, s32 count) {
    for (s32 i = 0; i < count; i++) {
        matrix_4x4_multiply_homogeneous_in_place(spin, orientation);
    }
}

void sub_GAME_7F057E58(coord3d* pos, coord3d* vel, Mtxf* orientation, Mtxf* spin, s32 ticks) {
    sub_GAME_7F057D88(pos, vel, static_cast<f32>(ticks));
    sub_GAME_7F057DF8(orientation, spin, ticks);
}
