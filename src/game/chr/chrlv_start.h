#pragma once
// Action starters: the rule of who may be interrupted, stopping fire, the return to standing,
// the animation an AI list orders, and two geometric tests of movement. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct PropRecord;
struct ModelAnimation;
struct ObjectRecord;

// Animation bits of an AI-ordered animation.
enum ANIM_ORDER_BITS : u8 {
    ANIMORDER_MIRROR = 0x01,
    ANIMORDER_UNK02C = 0x02,
    ANIMORDER_HOLD_LAST_FRAME = 0x04,
    ANIMORDER_PLAY_SFX = 0x08,
    ANIMORDER_IDLE_ON_END = 0x10,
    ANIMORDER_TRANSLATE_X4 = 0x20,
    ANIMORDER_NO_TRANSLATE = 0x40,
    ANIMORDER_BACKWARDS = 0x80,
};

// Ratings through the hardest difficulty's reaction slider: R(x) x (max - min) / 100 + min with
// R(x) = x + (100 - x) x reaction, for the speed and the pain rating.
f32 chrlvGetGuardVexSpeedRating(ChrRecord* chr, f32 min, f32 max);
f32 chrlvGetGuardVexArghRating(ChrRecord* chr, f32 min, f32 max);
// (100 - R(speed)) x scale / 100 in integers: falls as the rating rises.
s32 chrlvGetGuardVexSpeedRatingInt(ChrRecord* chr, s32 scale);
// Tells up to 4 characters within 2000 units a call, that see this one's position in their
// vision cone, that it was shot (`died` 0) or died; hit and dying characters resume the walk
// where their last call stopped.
void chrlvIterateGuardSeeShotDie(ChrRecord* chr, s32 died);

// False while dying, dead or about to be hit; while hit, true only when the hit may be cut.
bool chrIsNotDeadOrShot(ChrRecord* chr);
bool chrIsDead(ChrRecord* chr);
// Marks a hand (0 right, 1 left) to fire after the action tick, or unmarks it and hides its
// muzzle flash.
void chrlvToggleHiddenRelated(ChrRecord* chr, s32 hand, s32 on);
// The aim up of the right shoulder and the back together, in [0, 2 pi) when below 0.
f32 sub_GAME_7F02C27C(ChrRecord* chr);
// Hides both muzzle flashes and resets the aim blend.
void chrStopFiring(ChrRecord* chr);
void chrlvResetAimend(ChrRecord* chr);
// The one-handed bit of the prop's weapon item; 0 for no prop.
s32 weaponIsOneHanded(PropRecord* prop);
// Exactly one weapon held, and not a one-handed one.
bool chrHoldsRifle(ChrRecord* chr);
// Back to standing idle, blended over `blend` ticks: the AI sleeps while the blend runs.
void chrlvMergeKneelToStand(ChrRecord* chr, s32 blend);
// The idle animation for the weapons held, looping, blended over `blend` ticks.
void chrlvIdleAnimationRelated(ChrRecord* chr, s32 blend);
// The AI's sleep while a blend of `blend` ticks runs at the model's play speed (at most 127).
s8 chrlvBlendSleep(ChrRecord* chr, s32 blend);

// The dead state's tick: the body fades over 90 ticks (75 at 50 Hz) and is then released,
// unless bodies stay, when the counter still runs but the body keeps its alpha and its slot.
void chrlvTickDead(ChrRecord* chr);
// Straight to the dead state, fading from the next tick (nothing when already dead).
void chrlvActorFadeAway(ChrRecord* chr);

// Turns the model towards `target` (x/z) by the speed curve, carrying the turn speed in
// *speedPtr: mode 0 slow, 1 brisk, 2 fast; modes 0 and 1 turn slower when little is left to
// turn. True once the heading is reached (the speed is then 0).
bool chrlvApplySpeed(ChrRecord* chr, coord3d* target, s32 mode, f32* speedPtr);

// Whether a ray from `origin` along `dir` passes within `radius` of `point` ahead of it (x/z);
// with no direction, whether the point lies within `radius` of the origin.
bool chrlvGeometryRelated7F02FC34(coord3d* origin, coord3d* dir, coord3d* point, f32 radius);
// Whether a step from `prevpos` to `curpos` arrives within `range` of `targetpos` (x/z).
bool chrlvIsArrivingLaterallyAtPos(coord3d* prevpos, coord3d* curpos, coord3d* targetpos, f32 range);

// Entry `animID` of the character animation table; null for an empty entry, one past the
// table's end or a negative number.
ModelAnimation* chrlvAnimationEntry(s32 animID);
// The same in either animation table (characters' or aircraft's).
ModelAnimation* chrlvAnimationTableEntry(const s32* table, s32 animID);

// An animation a starter asks for by its name in the region's animation list.
struct ChrAnimRequest {
    const char* name;
    s32 mirror;
    f32 start;
    f32 speed;
    f32 blend;            // ticks
    f32 end = -1.0f;      // -1: to its own end
    f32 loopFrom = -1.0f; // -1: does not loop; else loops from this frame with a 16-tick blend
};
// The named animation, null when the region's data does not carry it.
ModelAnimation* chrlvAnimByName(const char* name);
// Plays the request when the region carries the animation; false when nothing plays.
bool chrlvPlayNamed(ChrRecord* chr, const ChrAnimRequest& req);
// Whether the named animation is the one the model plays (never when it is not carried).
bool chrlvPlaysNamed(ChrRecord* chr, const char* name);
// Told of every request (tests).
extern void (*g_ChrAnimRequestObserver)(ChrRecord* chr, const ChrAnimRequest& req);

// ACT_ANIM with entry `animID` of the animation table (none for a missing or empty entry):
// frames from `startframe`, to `endframe` when not negative, blended over `interpol_time60`.
void chrlvPerformAnimationForActor(ChrRecord* chr, s32 animID, s32 startframe, s32 endframe, u8 bitfield,
                                   s32 interpol_time60);
// An aircraft's list sets its model's flight animation: entry `animID` of the aircraft
// animations from `startframe` at speed 0.5, to `endframe` when not negative, at once or
// blended over `blend` ticks; an entry the table lacks, or an aircraft without a model,
// changes nothing, and so does any other object (a vehicle's list).
void aircraftPlayAnimation(ObjectRecord* aircraft, s32 animID, s32 startframe, s32 endframe, s32 blend);
// The same for a character free to act; 1 when it started.
s32 check_if_able_to_then_perform_animation(ChrRecord* chr, s32 animID, s32 startframe, s32 endframe,
                                            u8 bitfield, s32 interpol_time60);
