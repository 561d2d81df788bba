#pragma once
// What a bullet or an explosion does to a character: the hit test against a shot, the hit's
// puffs, tracer and stains, the damage rule shared with the guards' own shots, the death or
// injury reaction from the hit-reaction table, and explosion deaths in eight direction sets.
// Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct PropRecord;
struct ShotData;
struct BulletHit;
struct Model;
struct ModelNode;
struct ModelAnimation;

enum HITTARGET : s32 {
    HIT_NULL_PART = 0,
    HIT_LEFT_FOOT = 1,
    HIT_LEFT_LEG = 2,
    HIT_LEFT_THIGH = 3,
    HIT_RIGHT_FOOT = 4,
    HIT_RIGHT_LEG = 5,
    HIT_RIGHT_THIGH = 6,
    HIT_PELVIS = 7,
    HIT_HEAD = 8,
    HIT_LEFT_HAND = 9,
    HIT_LEFT_ARM = 10,
    HIT_LEFT_SHOULDER = 11,
    HIT_RIGHT_HAND = 12,
    HIT_RIGHT_ARM = 13,
    HIT_RIGHT_SHOULDER = 14,
    HIT_CHEST = 15,
    HIT_GUN = 100,
    HIT_HAT = 110,
    HIT_GENERAL = 200,
    HIT_GENERALHALF = 201,
};

// A player's hit statistics by kind.
enum SHOT_REGISTER : s32 {
    SHOT_REGISTER_TOTAL = 0,
    SHOT_REGISTER_HEAD = 1,
    SHOT_REGISTER_BODY = 2,
    SHOT_REGISTER_LIMB = 3,
    SHOT_REGISTER_GUN = 4,
    SHOT_REGISTER_HAT = 5,
    SHOT_REGISTER_OBJECT = 6,
};

// One reaction animation. `name` is the animation list's name for it (chr_anim_names); a null
// name ends a list. `struck_anim` is that animation, resolved once at boot
// (initResolveAnimTable): null before, and for a name the region's list does not give.
struct StruckAnim {
    const char* name;
    ModelAnimation* struck_anim;
    s32 flip;
    f32 endframe; // -1: to the end
    f32 speed;
    s32 knockback;
    f32 thudframe1, thudframe2; // -1: none
};

// The counts are -1 until the boot counts the lists (initWeaponAnimGroups).
struct ChrHitReaction {
    s32 hitpart; // -1 ends the table
    s32 impactPuffCount;
    f32 impactPuffSize;
    s32 backImpactPuffCount;
    f32 backImpactPuffSize;
    StruckAnim* deathAnims;
    s32 deathAnimCount;
    StruckAnim* flinchAnims;
    s32 flinchAnimCount;
};
extern ChrHitReaction g_HitReactionTable[];
// The row of a hit part; row 0 for a part without one.
const ChrHitReaction* chrHitReactionRow(s32 hitpart);
// The back-to-wall deaths, unmirrored and mirrored, then the list's end.
extern StruckAnim death_stagger[3];

// An explosion death: animation (named and resolved as a StruckAnim's), mirror, speed, first
// frame, first thud, end frame (-1 end).
struct ExplosionAnim {
    const char* name;
    ModelAnimation* anim;
    s32 flip;
    f32 speed;
    f32 startframe;
    f32 unused;
    f32 thudframe1;
    f32 endframe;
};
constexpr s32 kExplosionAnimCount = 26;
// The 26 entries, then an end without a name for the boot's walk.
extern ExplosionAnim D_8002E648[kExplosionAnimCount + 1];
struct ExplosionAnimSet {
    s32 count;
    s32 entries[6];
};
extern const ExplosionAnimSet explosion_animation_table[8];

// A random death of the row (null without one); with "Game.NoKnockback" on, a knock-back pick
// gives way to the first entry without knock-back.
const StruckAnim* chrPickDeathAnim(const ChrHitReaction* row);
// Entry of the animation table for a name, -1 when the region's names do not list it.
s32 chrAnimIdByName(const char* name);

// Tests one shot against one character and records a hit or a near miss.
void chrTestHit(PropRecord* prop, ShotData* shot);
// Applies the chosen hit.
void chrHandleBulletHit(ShotData* shot, BulletHit* hit);
// Damage and reaction of a shot; 0 when it did no more than a flinch.
s32 handles_shot_actors(ChrRecord* chr, s32 hitpart, coord3d* vector, s32 weaponid, s32 isPlayer);
// Starts the death or injury reaction; `angle` the side the shot came from (0 ahead).
void triggered_on_shot_hit(ChrRecord* chr, coord3d* vector, f32 angle, s32 hitpart, s32 item);
// 1 when the explosion killed the character.
s32 chrlvExplosionDamage(ChrRecord* chr, coord3d* centre, f32 damage, s32 playsound);
// The next yelp of the body's cycle at its position; none for a dead player's body.
// The place in each cycle, kept for the whole run: female yelps 13 to 15, male 134 to 158.
extern s32 female_guard_yelp_counter;
extern s32 male_guard_yelp_counter;
void play_sound_for_shot_actor(ChrRecord* chr);
void chrCreateHitPuffs(PropRecord* prop, s32 hitpart, coord3d* viewpos, coord3d* worldpos);
// Whether a hit while rolling or about to react waits, with the frame it waits for.
s32 chrlvAttackAnimationRelated7F026F30(ChrRecord* chr, f32* endframeout);
// The drops and counts of a death.
void chrDieDropsAndCounts(ChrRecord* chr);
