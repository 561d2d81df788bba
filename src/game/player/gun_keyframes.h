#pragma once
// The hands' keyframed poses (throws, punches, slashes, the taser) and their sampler. The key
// arrays are region data the program does not carry: there they are empty (all keys zero), and
// an empty array samples as ended at once with the identity pose.
#include "game/math/matrix_types.h"
#include "types.h"

struct Weapon1PTransformKeyframe {
    u32 isFinalKey;  // bit 0: the last key
    coord3d pos;     // translation in view units
    coord3d rot;     // Euler angles, radians
    f32 interpParam; // tangent scale of the position spline
    f32 duration;    // ticks from this key to the next
};
static_assert(sizeof(Weapon1PTransformKeyframe) == 36);

extern Weapon1PTransformKeyframe throwKnifeDrawBackKeyframes[6];
extern Weapon1PTransformKeyframe throwKnifeReleaseKeyframes[6];
extern Weapon1PTransformKeyframe grenadeThrowKeyframes[6];
extern Weapon1PTransformKeyframe timedMineThrowKeyframes[6];
extern Weapon1PTransformKeyframe proxMineThrowKeyframes[6];
extern Weapon1PTransformKeyframe remoteMineThrowKeyframes[7];
extern Weapon1PTransformKeyframe fistMeleeKeyframes1[10];
extern Weapon1PTransformKeyframe fistMeleeKeyframes2[10];
extern Weapon1PTransformKeyframe sniperMeleeKeyframes1[11];
extern Weapon1PTransformKeyframe sniperMeleeKeyframes2[11];
extern Weapon1PTransformKeyframe taserFireKeyFrames[6];
extern Weapon1PTransformKeyframe taserRaiseKeyframes[6];
extern Weapon1PTransformKeyframe D_80034CA4[10]; // knife slash 1
extern Weapon1PTransformKeyframe D_80034E0C[10]; // knife slash 2

// One array as the sampler reads it.
struct Weapon1PKeys {
    const Weapon1PTransformKeyframe* keys;
    s32 count; // the declared length
};
template <s32 N> constexpr Weapon1PKeys keysOf(Weapon1PTransformKeyframe (&a)[N]) {
    return {a, N};
}

// Samples the array at `time` ticks into `m` (the left hand, 1, mirrored in x). 1 while the
// animation runs; 0 once the final segment is reached, `m` then holding that key's pose. The
// array ends at its first final key, or at its last key when none is marked; its length is the
// keys before the first all-zero key. An empty array gives the identity and 0 at once, and a
// key of duration 0 is stepped over, never divided by.
s32 gunSample1PTransform(Weapon1PKeys keys, f32 time, Mtxf* m, s32 hand);
