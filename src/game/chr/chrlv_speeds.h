#pragma once
// The average root speeds of the movement animations, measured once at start-up from the
// animation rows (none in a program whose table is empty: every average is then 0), and what
// the starters and the travel estimates make of them. Game thread only.
#include "types.h"

struct ChrRecord;
struct ModelAnimation;

// The ground distance an animation's root covers per frame at the standard character scale
// (0.1): the mean, over its frames, of the length of each frame's root translation in x and z
// (height and turn left out). The root's fields are the animation's first four; 0 for no
// animation, one without frames or root fields, or one whose root fields cannot be read.
f32 chrlvMeasureRootSpeed(ModelAnimation* anim);

// Measures the movement animations the region carries (walking, running and sprinting, armed,
// unarmed and female); after the animation table is loaded, before any guard moves.
void chrlvMeasureMovementAnimSpeeds(void);

// The measured average of the named movement animation; 0 when it is not one of them, the
// region does not carry it or its root does not move.
f32 chrlvAverageAnimSpeed(const char* name);

// Distance per tick of the model's current movement animation: its average (an animation
// that is none of the measured ones counts as `walking`) times the model's scale times
// 9.999999; 0 without a model.
f32 chrlvModelScaleAnimationRelated(ChrRecord* chr);
