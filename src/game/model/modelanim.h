#pragma once
// Animation playback: decoding of the bit-packed joint angles and root motion, the playback
// state of an instance (frames, speed ramps, loops, fades of a second track) and the frame
// fetch into the scratch below the top of console memory. Game thread only.
//
// Animation data are outside input: widths outside 1-16, bits past a frame or the root-motion
// stream, a frame larger than the scratch and joints outside the skeleton are refused (read as
// zero, logged with the animation's address); reads stay in their address's region.
#include "game/model/model.h"
#include "game/model/modelfile.h"

constexpr u32 MODEL_ANIM_SCRATCH = 0x70FFFD30;
constexpr u32 MODEL_ANIM_SCRATCH_SIZE = 720;

struct ModelAnimScratch {
    s32 count;
    u8* start;
    u8* pos;
};
extern ModelAnimScratch D_80029D60;
extern ModelAnimScratch* D_80036414;
extern s32 g_ModelAnimMergingEnabled;

// Decoding.
u16 modelAnimReadBitsAsU16Angle(u8* data, s32 width, s32 bitoffset);
void sub_GAME_7F06DEC0(s32 joint, s32 mirrored, ModelSkeleton* skel, ModelAnimation* anim, u8* data,
                       coord3d* angles);
f32 sub_GAME_7F06E540(s32 joint, s32 mirrored, ModelSkeleton* skel, ModelAnimation* anim, u8* data);
u16 modelAnimReadRootMotionValue(ModelAnimation* anim, ModelAnimBitField* field, s32 extra);
u16 sub_GAME_7F06D2E4(s32 joint, s32 mirrored, ModelSkeleton* skel, ModelAnimation* anim, s32 frame,
                      coord16* out);
f32 sub_GAME_7F06D3F4(s32 joint, s32 mirrored, ModelSkeleton* skel, ModelAnimation* anim, s32 frame,
                      coord3d* out);

// Frames for a draw.
u8* loadAnimationFrame(ModelAnimation* anim, s32 frame);
void modelResetAnimationsScratchBuffer(void);

// Helpers.
void interpolate3dVectors(coord3d* v, coord3d* w, f32 frac);
f32 sub_GAME_7F06D0CC(f32 angle, f32 target, f32 frac);
void sub_GAME_7F06D160(coord3d* angles, coord3d* targets, f32 frac);

// Playback.
f32 modelConstrainOrWrapAnimFrame(f32 frame, ModelAnimation* anim, f32 endframe);
void modelSetAnimFrame(Model* inst, f32 frame);
void modelSetAnimFrame2(Model* inst, f32 frame, f32 frame2);
void modelSetAnimFrame2WithChrStuff(Model* inst, f32 from, f32 to, f32 from2, f32 to2);
void modelCopyAnimForMerge(Model* inst, f32 fade);
void modelSetAnimation2(Model* inst, ModelAnimation* anim, s32 mirrored, f32 start, f32 speed, f32 fade);
void modelSetAnimation(Model* inst, ModelAnimation* anim, s32 mirrored, f32 start, f32 speed, f32 fade);
void modelSetAnimationWithMerge(Model* inst, ModelAnimation* anim, s32 mirrored, f32 start, f32 speed,
                                f32 fade, s32 merge);
void modelSetAnimLooping(Model* inst, f32 frame, f32 fade);
void modelSetAnimEndFrame(Model* inst, f32 frame);
void modelSetAnimFlipFunction(Model* inst, void* callback);
void modelSetAnimSpeed(Model* inst, f32 speed, f32 ramp);
void sub_GAME_7F06FE90(Model* inst, f32 target, f32 ticks);
void modelSetAnimPlaySpeed(Model* inst, f32 rate, f32 ramp);
void sub_GAME_7F06FF5C(Model* inst, s32 flag);
void sub_GAME_7F06FE44(Model* inst, s32 value);
void modelSetAnimMergingEnabled(s32 flag);
s32 modelIsAnimMergingEnabled(void);
void modelTickAnim(Model* inst, s32 ticks, s32 rootMotion);
void subcalcpos(Model* inst);
void sub_GAME_7F06D490(Model* inst);
void sub_GAME_7F06FCFC(Model* src, Model* dst);

// Queries.
ModelAnimation* objecthandlerGetModelAnim(Model* inst);
s32 objecthandlerGetModelGunhand(Model* inst);
f32 modelGetAnimFrame(Model* inst);
f32 modelGetAnimEndFrame(Model* inst);
f32 modelGetAnimSpeed(Model* inst);
f32 modelGetAbsAnimSpeed(Model* inst);
f32 modelGetEffectiveAnimSpeed(Model* inst);

// The frames of this draw: fetched into the scratch before a matrix pass.
void modelFetchFramesForDraw(Model* inst);

// Test seam: forgets which refusals were logged, so each test sees its own first lines.
void modelAnimTestForgetRefusals(void);
