#pragma once
// The head bob: the eye's offset, look and up vectors from the gait model (an invisible body
// walking or running at the player's speed), scaled by amplitudes and smoothed by damped
// filters; breathing and an idle drift while standing. Game thread only; works on the current
// player.
#include "game/math/matrix_types.h"
#include "types.h"

struct ModelAnimation;
struct ModelFileHeader;
struct ModelNode;

// One gait: its animation (offset in the animation table), loop and end frames, the ground
// speed per animation frame (measured at stage start), and the factor of its upper speed limit.
struct init_tolv_anim_unk {
    u32 anim_id;
    f32 loopframe;
    f32 endframe;
    f32 speedMultiplier;
    f32 unk10;
    f32 unk14;
};
// Walk (0) and run (1).
extern init_tolv_anim_unk g_TolvMoveAnimationSetup[2];

// Where the gait model's file and animations come from; they answer null while the program
// carries no gait model or animation data, and the head bob then runs without a body.
struct BheadGaitSource {
    ModelFileHeader* (*model)(void);
    ModelAnimation* (*animation)(u32 offset); // a gait's, by its offset in the animation table
    ModelAnimation* (*stand)(void);           // the standing pose
};
// The program's gait model, from the region's data library: its file is the gait model header
// below once the boot has pointed it at its root.
extern const BheadGaitSource g_PlayerGaitSource;
// The gait model's file header and its root node (region data, without nodes in the programs);
// the header names no root until the boot points it there (init_player_gait_object).
extern ModelFileHeader player_gait_object_header;
extern ModelNode player_gait_hdr;
// Null restores the program's own.
void bheadSetGaitSource(const BheadGaitSource* source);

// Builds the gait model for the current player at stage start and resets the filters.
void sets_a_bunch_of_TOLVdata_values_to_default(void);
// One frame of head bob at a forward speed fraction and a sideways speed.
void bheadUpdate(f32 forward, f32 sideways);
// Picks the gait for a speed fraction and sets the animation speed.
void bheadAdjustAnimation(f32 speed);
void bheadStartDeathAnimation(ModelAnimation* anim, s32 flip, f32 startframe, f32 speed);
void bheadSetSpeed(f32 speed);
f32 bheadGetBreathingValue(void);
void bheadUpdatePos(const coord3d* pos);
void bheadUpdateRot(const coord3d* look, const coord3d* up);
// Changes the filter factor without a jump in the filtered look and up.
void bheadSetdamp(f32 damp);
// Draws the next idle target.
void bheadUpdateIdleRoll(void);
// Toggles the animation flip at each loop of the gait.
void bheadFlipAnimation(void);

// The root node's translation summed over the frames [first, end) of an animation, read through
// the current player's gait model's skeleton: x and y as 16-bit totals (wrapping as the
// cartridge's values do), z on its own. All 0 without a gait model or animation.
struct bheadRootSum {
    s16 x, y;
    f32 z;
};
void sub_GAME_7F0062C0(ModelAnimation* anim, s32 first, s32 end, bheadRootSum* out);
