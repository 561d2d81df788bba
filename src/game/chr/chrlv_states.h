#pragma once
// Simple action states: the starters of kneeling, standing to face something, side steps and
// jumps aside, surprise, surrender, the alarm, grenade throws and staggering, and the ticks of
// those states and of injury and dying. The animations are asked for by their names in the
// region's animation list; where the region does not carry one nothing plays, yet the state is
// entered with its fields and its random draws, and ends on its next tick. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct PropRecord;

// Which reaction an ACT_SURPRISED character plays (its end blends differ).
enum SURPRISED_TYPE : u32 {
    SURPRISED_FLINCH = 1,   // surrendering_armed
    SURPRISED_LOOKING = 2,  // look_around
    SURPRISED_SPOTTING = 3, // spotting_tolv
};

// Back to standing over `blend` ticks, then checking for a wall in front.
void chrlvIdleAnimationRelated7F023E14(ChrRecord* chr, s32 blend);
// A kneeling character stands up; any other returns to standing over 16 ticks.
void chrlvKneelingAnimationRelated(ChrRecord* chr);
void chrlvKneelingAnimationRelated7F023E48(ChrRecord* chr);
// Stands (a standing character stays) and faces an entity; false when not free to act.
bool check_set_actor_standing_still(ChrRecord* chr, s32 faceentitytype, s32 faceentityid);
void chrKneelChooseAnimation(ChrRecord* chr);
// Steps (100 units) or jumps (200) aside when the player is within 45 degrees of straight
// ahead or behind and a lane to one side is clear; 1 when started.
s32 actor_steps_sideways(ChrRecord* chr);
s32 actor_hops_sideways(ChrRecord* chr);
// Runs 200 to 400 units across the direction to the player when the lane to one side is clear
// and it has not walked for 180 ticks (150 at 50 Hz); 1 when started.
s32 actor_jogs_sideways(ChrRecord* chr);
// Runs straight to `target` (ACT_RUNPOS).
void sub_GAME_7F024CF8(ChrRecord* chr, coord3d* target);
void chrlvSideStepAnimationRelated(ChrRecord* chr, s32 side);
void chrlvFireJumpToSideAnimationRelated(ChrRecord* chr, s32 side);
void chrlvSurrenderAnimationRelated(ChrRecord* chr);
void chrlvActorLookFlustered(ChrRecord* chr);
void chrlvSpotTolvAnimationRelated(ChrRecord* chr, s32 blend);
// Spots the player within 10 degrees of straight ahead, else settles back to standing.
void chrlvActorShuffleFeet(ChrRecord* chr);
// Surrenders, dropping what it holds and carries (nothing when already surrendering).
void chrlvActorThrowWeaponSurrender(ChrRecord* chr);
void chrStartAlarmChooseAnimation(ChrRecord* chr);
void chrlvThrowGrenade(ChrRecord* chr, PropRecord* prop, s32 hand, s32 startframe);
void chrlvDeathStaggerAnimationRelated(ChrRecord* chr);
// Standing idle, patrolling, or in an AI-ordered animation that plays sound or has run out.
bool chrHasStoppedOrPatroling(ChrRecord* chr);

// Movement paces of the movement animations.
enum SPEED : s32 {
    SPEED_WALK = 0,
    SPEED_RUN = 1,
    SPEED_SPRINT = 2,
};
// The walking, running or sprinting animation for the weapons held and the body.
void get_sound_at_range(ChrRecord* chr, s32 speed, s32 isMale);
// The same at the pace of the character's ACT_GOPOS and its body's sex.
void play_hit_soundeffect_and_proper_volume(ChrRecord* chr);
// The patrol walk: a rifle walks armed; everybody else walks unarmed at the armed walk's pace.
void chrlvWalkingAnimationRelated(ChrRecord* chr);

// The ticks the dispatcher calls.
void chrlvTickKneel(ChrRecord* chr);
void chrlvTickArgh(ChrRecord* chr);
// A hit whose reaction waits for the current animation: the reaction starts at its end frame.
void chrlvTickPreArgh(ChrRecord* chr);
void chrlvTickDie(ChrRecord* chr);
void chrlvTickSidestep(ChrRecord* chr);
void chrlvTickJumpout(ChrRecord* chr);
void chrlvTickSurprised(ChrRecord* chr);
void chrlvTickSurrender(ChrRecord* chr);
void chrlvTickStartAlarm(ChrRecord* chr);
void chrlvTickTest(ChrRecord* chr);
void chrlvTickTolvIntro(ChrRecord* chr);
// Nothing happens in this state.
void chrlvTickTolvDieRemoved(ChrRecord* chr);

// The body-fall sounds, effects 123 to 133 in turn for all characters: the next one.
s32 chrNextThudSound(void);
