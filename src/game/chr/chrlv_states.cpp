#include "game/chr/chrlv_states.h"

#include <cmath>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/chr/chr_hits.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/posvolume.h"
#include "game/prop/prop_standins.h"
#include "game/stage/lv.h"

namespace {

constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kDeg = kTwoPi / 360.0f;
constexpr s32 kFirstThud = 123;
constexpr s32 kThudSounds = 11; // 123 to 133
constexpr f32 kStepLane = 100.0f;
constexpr f32 kJumpLane = 200.0f;
constexpr f32 kAlarmFrame = 60.0f;
constexpr f32 kRunNearDist = 30.0f;
#if TAMRO_REGION_PAL
constexpr s32 kWalkRestTicks = 150;
#else
constexpr s32 kWalkRestTicks = 180;
#endif
// The average root speed per tick of the running animations, measured from the animation rows
// at start-up: this program carries none, so none is known.
constexpr f32 kRunAverageSpeed = 0.0f;

s32 s_thudIndex = 0;

// A random bit, as the mirror and side draws take it.
s32 randomBit() {
    return static_cast<s32>(randomGetNext() & 1);
}

bool holdsTwo(ChrRecord* chr) {
    return chr->weapons_held[0] != nullptr && chr->weapons_held[1] != nullptr;
}

bool holdsNone(ChrRecord* chr) {
    return chr->weapons_held[0] == nullptr && chr->weapons_held[1] == nullptr;
}

// A single weapon in the left hand.
bool leftOnly(ChrRecord* chr) {
    return chr->weapons_held[0] == nullptr && chr->weapons_held[1] != nullptr;
}

// The mirror of spotting and the alarm: the left hand for a left-only weapon, a random bit for
// two or none, else unmirrored.
s32 spottingMirror(ChrRecord* chr) {
    if (leftOnly(chr)) {
        return 1;
    }
    return holdsTwo(chr) || holdsNone(chr) ? randomBit() : 0;
}

// The current animation has reached its end frame; with none playing, at once.
bool atEndFrame(ChrRecord* chr) {
    Model* m = chr->model;
    if (m == nullptr || m->anim == nullptr) {
        return true;
    }
    return modelGetAnimFrame(m) >= modelGetAnimEndFrame(m);
}

// The current animation has reached `frame`; with none playing, it has passed every frame.
bool atFrame(ChrRecord* chr, f32 frame) {
    Model* m = chr->model;
    return m == nullptr || m->anim == nullptr || modelGetAnimFrame(m) >= frame;
}

// The direction to the player relative to the facing, in [0, 2 pi); 0 without a player.
f32 playerAngle(ChrRecord* chr) {
    PropRecord* p = g_CurrentPlayer != nullptr ? g_CurrentPlayer->prop : nullptr;
    if (p == nullptr || chr->prop == nullptr) {
        return 0.0f;
    }
    const f32 yaw = chr->model != nullptr ? getsubroty(chr->model) : 0.0f;
    f32 a = std::atan2(p->pos.x - chr->prop->pos.x, p->pos.z - chr->prop->pos.z) - yaw;
    a = std::fmod(a, kTwoPi);
    return a < 0.0f ? a + kTwoPi : a;
}

// The player is within `cone` of straight ahead (or, with `behind`, of straight behind).
bool playerWithin(ChrRecord* chr, f32 cone, bool behind) {
    const f32 a = playerAngle(chr);
    if (a < cone || a > kTwoPi - cone) {
        return true;
    }
    return behind && a > kTwoPi / 2 - cone && a < kTwoPi / 2 + cone;
}

// The side whose lane across the facing is clear, the other side of a random bit first; -1
// when neither is.
s32 clearSide(ChrRecord* chr, f32 lane) {
    const s32 b = randomBit();
    if (sub_GAME_7F02A1E8(chr, !b, lane)) {
        return !b;
    }
    if (sub_GAME_7F02A1E8(chr, b, lane)) {
        return b;
    }
    return -1;
}

void enter(ChrRecord* chr, ACT_TYPE action) {
    chr->actiontype = action;
    chr->sleep = 0;
}

void playThud(ChrRecord* chr) {
    auto* bank = reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr);
    ALSoundState* state = sndPlaySfx(bank, static_cast<s16>(chrNextThudSound()), nullptr);
    if (state != nullptr && chr->prop != nullptr) {
        chrobjSndCreatePostEventDefault(state, &chr->prop->pos);
    }
}

} // namespace

s32 chrNextThudSound(void) {
    const s32 sound = kFirstThud + s_thudIndex;
    s_thudIndex = (s_thudIndex + 1) % kThudSounds;
    return sound;
}

void chrlvIdleAnimationRelated7F023E14(ChrRecord* chr, s32 blend) {
    chrlvMergeKneelToStand(chr, blend);
    chr->act_stand.checkfacingwall = 1;
}

void chrlvKneelingAnimationRelated(ChrRecord* chr) {
    if (chr->actiontype != ACT_KNEEL) {
        chrlvMergeKneelToStand(chr, 16);
        return;
    }
    chrStopFiring(chr);
    chr->actiontype = ACT_STAND;
    ActStand& s = chr->act_stand;
    s.prestand = 1;
    s.face_entitytype = 0;
    s.face_entityid = 0;
    s.reaim = 0;
    s.turning = 2;
    s.checkfacingwall = 0;
    s.wallcount = 180 + static_cast<s32>(randomGetNext() % 120);
    chr->sleep = 0;
}

void chrlvKneelingAnimationRelated7F023E48(ChrRecord* chr) {
    chrlvKneelingAnimationRelated(chr);
    chr->act_stand.checkfacingwall = 1;
}

bool check_set_actor_standing_still(ChrRecord* chr, s32 faceentitytype, s32 faceentityid) {
    if (!chrIsNotDeadOrShot(chr)) {
        return false;
    }
    if (chr->actiontype == ACT_KNEEL) {
        chrlvKneelingAnimationRelated(chr);
    } else if (chr->actiontype != ACT_STAND) {
        chrlvMergeKneelToStand(chr, 16);
    }
    ActStand& s = chr->act_stand;
    s.face_entitytype = faceentitytype;
    s.face_entityid = faceentityid;
    s.reaim = 0;
    s.checkfacingwall = 0;
    return true;
}

void chrKneelChooseAnimation(ChrRecord* chr) {
    chrStopFiring(chr);
    if (!chrHoldsRifle(chr)) {
        randomBit(); // the mirror
    }
    enter(chr, ACT_KNEEL);
}

s32 actor_steps_sideways(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr) || !playerWithin(chr, 45.0f * kDeg, true)) {
        return 0;
    }
    const s32 side = clearSide(chr, kStepLane);
    if (side < 0) {
        return 0;
    }
    chrlvSideStepAnimationRelated(chr, side);
    return 1;
}

s32 actor_hops_sideways(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr) || !playerWithin(chr, 45.0f * kDeg, true)) {
        return 0;
    }
    const s32 side = clearSide(chr, kJumpLane);
    if (side < 0) {
        return 0;
    }
    chrlvFireJumpToSideAnimationRelated(chr, side);
    return 1;
}

s32 actor_jogs_sideways(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr) || chr->prop == nullptr ||
        g_GlobalTimer - chr->lastwalk60 <= kWalkRestTicks) {
        return 0;
    }
    const f32 d = 200.0f + static_cast<f32>(randomGetNext()) * 200.0f / 4294967296.0f;
    const s32 side = randomBit();
    for (s32 s : {side, 1 - side}) {
        coord3d dir{};
        chrlvNormDistanceToPlayer(chr, s, &dir);
        if (chrlvCall7F02982C(chr->prop, &dir, d)) {
            coord3d to = {
                {chr->prop->pos.x + dir.x * d, chr->prop->pos.y + dir.y * d, chr->prop->pos.z + dir.z * d}};
            sub_GAME_7F024CF8(chr, &to);
            return 1;
        }
    }
    return 0;
}

void sub_GAME_7F024CF8(ChrRecord* chr, coord3d* target) {
    chr->actiontype = ACT_RUNPOS;
    ActRunPos& r = chr->act_runpos;
    r.pos = *target;
    r.neardist = kRunNearDist;
    r.turnspeed = 0.0f;
    r.eta60 = 0;
    if (chr->prop != nullptr && kRunAverageSpeed > 0.0f) {
        const f32 dx = target->x - chr->prop->pos.x, dz = target->z - chr->prop->pos.z;
        f32 ticks = std::sqrt(dx * dx + dz * dz) / (kRunAverageSpeed * 0.5f);
        if constexpr (TAMRO_REGION_PAL) {
            ticks = ticks * 50.0f / 60.0f;
        }
        r.eta60 = static_cast<s32>(ticks);
    }
    chr->sleep = 0;
    if (!chrHoldsRifle(chr) && (holdsTwo(chr) || holdsNone(chr))) {
        randomBit(); // the mirror
    }
}

void chrlvSideStepAnimationRelated(ChrRecord* chr, s32 side) {
    enter(chr, ACT_SIDESTEP);
    chr->act_sidestep.side = side != 0;
    if (holdsTwo(chr) || chrHoldsRifle(chr)) {
        randomBit(); // a slide or a step
    }
}

void chrlvFireJumpToSideAnimationRelated(ChrRecord* chr, s32 side) {
    s32 mirror = 0;
    if (leftOnly(chr)) {
        mirror = 1;
    } else if (!chrHoldsRifle(chr)) {
        mirror = randomBit(); // two weapons, none, or a one-handed one
    }
    enter(chr, ACT_JUMPOUT);
    chr->act_jumpout.side = side != 0;
    if (mirror == side) {
        randomBit(); // which of the two jumps
    }
}

void chrlvSurrenderAnimationRelated(ChrRecord* chr) {
    chrStopFiring(chr);
    enter(chr, ACT_SURPRISED);
    chr->act_surprised.type = SURPRISED_FLINCH;
    randomBit(); // the mirror
}

void chrlvActorLookFlustered(ChrRecord* chr) {
    chrStopFiring(chr);
    enter(chr, ACT_SURPRISED);
    chr->act_surprised.type = SURPRISED_LOOKING;
    randomBit();     // the mirror
    randomGetNext(); // which of the three end frames
}

void chrlvSpotTolvAnimationRelated(ChrRecord* chr, s32 /*blend*/) {
    spottingMirror(chr);
}

void chrlvActorShuffleFeet(ChrRecord* chr) {
    if (playerWithin(chr, 10.0f * kDeg, false)) {
        chrlvSpotTolvAnimationRelated(chr, 16);
        enter(chr, ACT_SURPRISED);
        chr->act_surprised.type = SURPRISED_SPOTTING;
    } else if (!chrHasStoppedOrPatroling(chr)) {
        chrlvKneelingAnimationRelated(chr);
    }
}

void chrlvActorThrowWeaponSurrender(ChrRecord* chr) {
    if (chr->actiontype == ACT_SURRENDER) {
        return;
    }
    chrStopFiring(chr);
    chr->actiontype = ACT_SURRENDER;
    if (!holdsNone(chr)) {
        randomBit(); // the mirror
        for (PropRecord* weapon : chr->weapons_held) {
            if (weapon != nullptr) {
                propobjSetDropped(weapon, DROPTYPE_SURRENDER);
            }
        }
        chr->hidden |= CHRHIDDEN_DROP_HELD_ITEMS;
    }
    chr->sleep = 16;
    chrDropItems(chr);
}

void chrStartAlarmChooseAnimation(ChrRecord* chr) {
    spottingMirror(chr);
    chrStopFiring(chr);
    enter(chr, ACT_STARTALARM);
}

void chrlvThrowGrenade(ChrRecord* chr, PropRecord* /*prop*/, s32 hand, s32 /*startframe*/) {
    chrStopFiring(chr);
    enter(chr, ACT_THROWGRENADE);
    chr->act_throwgrenade.hand = static_cast<u32>(hand);
}

void chrlvDeathStaggerAnimationRelated(ChrRecord* chr) {
    chrStopFiring(chr);
    enter(chr, ACT_TEST);
}

bool chrHasStoppedOrPatroling(ChrRecord* chr) {
    switch (chr->actiontype) {
    case ACT_STAND:
        return chr->act_stand.prestand == 0 && chr->act_stand.reaim == 0;
    case ACT_PATROL:
        return true;
    case ACT_ANIM: {
        if (chr->act_anim.playSfx) {
            return true;
        }
        Model* m = chr->model;
        if (m == nullptr || m->anim == nullptr) {
            return true; // nothing plays: it has run out
        }
        const f32 frame = modelGetAnimFrame(m);
        return modelGetAnimSpeed(m) >= 0.0f ? frame >= modelGetAnimEndFrame(m) : frame <= 0.0f;
    }
    default:
        return false;
    }
}

void get_sound_at_range(ChrRecord* chr, s32 /*speed*/, s32 /*isMale*/) {
    if (holdsTwo(chr) || holdsNone(chr)) {
        randomBit(); // the mirror; a single weapon's hand gives it otherwise
    }
}

void play_hit_soundeffect_and_proper_volume(ChrRecord* chr) {
    const s32 rows = chrModelRowsInUse(1024);
    const s32 body = chr->bodynum;
    const s32 isMale =
        c_item_entries != nullptr && body >= 0 && body < rows ? c_item_entries[body].isMale : 1;
    get_sound_at_range(chr, chr->act_gopos.unk59, isMale);
}

void chrlvWalkingAnimationRelated(ChrRecord* /*chr*/) {}

void chrlvTickKneel(ChrRecord* chr) {
    chr->sleep = 0;
}

void chrlvTickArgh(ChrRecord* chr) {
    if (atEndFrame(chr)) {
        chrlvSetTargetToPlayer(chr);
        chrlvIdleAnimationRelated7F023E14(chr, 16);
    }
    chrlvIterateGuardSeeShotDie(chr, 0);
}

void chrlvTickPreArgh(ChrRecord* chr) {
    if (atEndFrame(chr)) {
        // The reaction writes over the action's fields: take them first.
        ActPreArgh p = chr->act_preargh;
        triggered_on_shot_hit(chr, &p.pos, p.unk038, p.unk03c, p.unk040);
    }
}

void chrlvTickDie(ChrRecord* chr) {
    ActDie& d = chr->act_die;
    if (d.thudframe1 >= 0.0f && atFrame(chr, d.thudframe1)) {
        playThud(chr);
        d.thudframe1 = -1.0f;
    }
    if (d.thudframe2 >= 0.0f && atFrame(chr, d.thudframe2)) {
        playThud(chr);
        d.thudframe2 = -1.0f;
    }
    if (atEndFrame(chr)) {
        chrlvActorFadeAway(chr);
    }
    chrlvIterateGuardSeeShotDie(chr, 1);
}

void chrlvTickSidestep(ChrRecord* chr) {
    if (atEndFrame(chr)) {
        chrlvSetTargetToPlayer(chr);
        chrlvIdleAnimationRelated7F023E14(chr, 10);
    }
}

void chrlvTickJumpout(ChrRecord* chr) {
    if (atEndFrame(chr)) {
        chrlvSetTargetToPlayer(chr);
        chrlvIdleAnimationRelated7F023E14(chr, 16);
    }
}

void chrlvTickSurprised(ChrRecord* chr) {
    if (!atEndFrame(chr)) {
        return;
    }
    const u32 type = chr->act_surprised.type;
    chrlvIdleAnimationRelated7F023E14(chr, type == SURPRISED_FLINCH || type == SURPRISED_SPOTTING ? 26 : 16);
}

void chrlvTickSurrender(ChrRecord* chr) {
    // The switch from the weapon-dropping pose when the way behind is blocked needs to know
    // which animation plays; with none played there is nothing to switch.
    chr->sleep = 16;
}

void chrlvTickStartAlarm(ChrRecord* chr) {
    if (atFrame(chr, kAlarmFrame)) {
        alarmActivate();
    }
    if (atEndFrame(chr)) {
        chrlvIdleAnimationRelated7F023E14(chr, 16);
    }
}

void chrlvTickTest(ChrRecord* chr) {
    if (atEndFrame(chr)) {
        chrlvMergeKneelToStand(chr, 16);
    }
}

void chrlvTickTolvIntro(ChrRecord* chr) {
    // Before frame 86 the intro would go on into drawing the weapon, an animation this program
    // does not carry: either way the intro ends in standing.
    if (atEndFrame(chr)) {
        chrlvMergeKneelToStand(chr, 16);
    }
}

void chrlvTickTolvDieRemoved(ChrRecord* /*chr*/) {}
