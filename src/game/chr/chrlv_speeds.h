#pragma once
// The average root speeds of the movement animations, measured once at start-up from the
// animation rows (none in a program whose table is empty: every average is then 0), and what
// the starters and the travel estimates make of them; the ground speed of any other animation.
// Game thread only.
#include "types.h"

struct ChrRecord;
struct ModelAnimation;
struct ModelSkeleton;

// The guard skeleton's root joint alone, in slot 0: the root values of a frame sit at an
// animation's first descriptors, and reads through it keep the model code's range checks.
extern ModelSkeleton g_GuardRootSkeleton;

// The ground distance an animation's root covers per frame at the standard character scale
// (0.1): the mean, over its frames, of the length of each frame's root translation in x and z
// (height and turn left out). The root's fields are the animation's first four; 0 for no
// animation, one without frames or root fields, or one whose root fields cannot be read.
f32 chrlvMeasureRootSpeed(ModelAnimation* anim);

// The average root speeds of the eight movement animations, measured at start-up (the boot's
// initWeaponAnimGroups): walking, walking_unarmed, walking_female, running,
// running_one_handed_weapon, running_female, sprinting, sprinting_one_handed_weapon; 0 until
// then and for one the region does not carry.
extern f32 D_80030984, D_80030988, D_8003098C, D_80030990, D_80030994, D_80030998, D_8003099C, D_800309A0;
struct MovementAnimSpeed {
    const char* name; // in the region's animation list
    f32* average;
};
constexpr s32 kMovementAnimSpeeds = 8;
extern const MovementAnimSpeed g_MovementAnimSpeeds[kMovementAnimSpeeds];

// The measured average of the named movement animation; 0 when it is not one of them, the
// region does not carry it or its root does not move.
f32 chrlvAverageAnimSpeed(const char* name);

// Distance per tick of the model's current movement animation: its average (an animation
// that is none of the measured ones counts as `walking`) times the model's scale times
// 9.999999; 0 without a model.
f32 chrlvModelScaleAnimationRelated(ChrRecord* chr);
