/*
 * Runs one tick of a standing, animation-playing or grenade-throwing character, driven by the
 * model's current frame and the character's sleep count. Standing either idles in short naps, with
 * an occasional probe for walls, or turns toward a stored target through a walking animation. The
 * other two actions end by handing over to chrlvMergeKneelToStand, which resets the standing state
 * that the next standing tick reads.
 */
#include "game/chr/chrlv_stand.h"

#include <cmath>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/posvolume.h"
#include "game/prop/prop_standins.h"
#include "game/stage/lv.h"
#include "region.h"

namespace {

constexpr bool kPal = kRegion.pal;
constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kEighth = 0.7853982f;
constexpr s32 kProbes = 8;
constexpr f32 kProbeReach = 1000.0f;
constexpr f32 kOpenAhead = 490.0f;
constexpr f32 kCrowded = 200.0f;
constexpr f32 kTurnBeyond = 0.34906587f; // 20 degrees
constexpr f32 kTurnBeyondRight = 5.9341197f;
constexpr u32 kOneHandedBit = 0x100;
constexpr u32 kGrenadeHeld = 0x800;
// Three seconds at either tick rate: 150 ticks at 50 Hz, 180 at 60 Hz.
constexpr s16 kGrenadeFuse = kPal ? 150 : 180;
constexpr f32 kSneezeFrame = 42.0f;
constexpr f32 kSneezeHearing = 800.0f;

f32 frameOf(ChrRecord* chr) {
    return chr->model != nullptr ? modelGetAnimFrame(chr->model) : 0.0f;
}
f32 endFrameOf(ChrRecord* chr) {
    return chr->model != nullptr ? modelGetAnimEndFrame(chr->model) : 0.0f;
}
f32 facingOf(ChrRecord* chr) {
    return chr->model != nullptr ? getsubroty(chr->model) : 0.0f;
}
s32 idleSleep() {
    return 14 + static_cast<s32>(randomGetNext() % 5);
}

// Faces probe `k`'s direction by standing again with it as the target.
void turnToProbe(ChrRecord* chr, s32 k) {
    // Directions are passed as 65536 steps to the full turn: facing 0 with probe 2 gives a quarter
    // turn, 16384. The wrap keeps the value from going negative.
    f32 dir = std::fmod(facingOf(chr) + static_cast<f32>(k) * kEighth, kTwoPi);
    if (dir < 0.0f) {
        dir += kTwoPi;
    }
    check_set_actor_standing_still(chr, ATTACKTYPE_DIRECTION, static_cast<s32>(dir * 65536.0f / kTwoPi));
}

// Looks for a more open way when the character stands facing a wall; true when it turned.
bool wallCheck(ChrRecord* chr) {
    f32 dist[kProbes];
    s32 order[kProbes];
    for (s32 k = 0; k < kProbes; k++) {
        // Without a prop each probe counts as fully open, so the test of probe 0 below ends the
        // search without a turn.
        dist[k] = chr->prop != nullptr
                      ? chrlvPathingCollisionRelated7F0264B0(
                            chr->prop, facingOf(chr) + static_cast<f32>(k) * kEighth, kProbeReach)
                      : kProbeReach;
        order[k] = k;
    }
    // Sorts the probe numbers, not the distances: order[0] becomes the most blocked direction and
    // order[7] the most open, while dist stays indexed by probe.
    for (s32 i = 0; i < kProbes - 1; i++) {
        s32 best = i;
        for (s32 j = i + 1; j < kProbes; j++) {
            if (dist[order[j]] < dist[order[best]]) {
                best = j;
            }
        }
        const s32 t = order[i];
        order[i] = order[best];
        order[best] = t;
    }
    auto rankOf = [&](s32 probe) {
        for (s32 i = 0; i < kProbes; i++) {
            if (order[i] == probe) {
                return i;
            }
        }
        return -1;
    };
    auto oneOfTheOpenest = [&]() { return order[5 + static_cast<s32>(randomGetNext() % 3)]; };
    if (dist[0] >= kOpenAhead) {
        return false;
    }
    s32 to;
    // With the fifth shortest distance under 200, at least five of the eight directions are
    // crowded, so chance is left out and the longest probe wins.
    if (dist[order[4]] < kCrowded) {
        to = order[7];
    } else if (rankOf(0) <= 2) {
        // Probe 4 points straight back. When it ranks in the middle it is taken one time in three;
        // otherwise the pick is among the three longest.
        if ((order[3] == 4 || order[4] == 4) && randomGetNext() % 3 == 0) {
            to = 4;
        } else {
            to = oneOfTheOpenest();
        }
    } else if ((order[0] == 1 || order[0] == 7) && rankOf(0) < 5) {
        // Here straight ahead ranks fourth or fifth shortest, and the nearest obstacle is 45
        // degrees to one side of it.
        to = oneOfTheOpenest();
    } else {
        return false;
    }
    turnToProbe(chr, to);
    return true;
}

} // namespace

void chrlvTickStand(ChrRecord* chr) {
    if (chr->sleep > 0) {
        return;
    }
    ActStand& s = chr->act_stand;
    if (s.prestand) {
        if (frameOf(chr) >= endFrameOf(chr)) {
            chrlvIdleAnimationRelated(chr, 8);
            s.prestand = 0;
        }
        chr->sleep = 0;
        return;
    }
    if (s.face_entitytype <= 0) {
        const s32 nap = idleSleep();
        chr->sleep = static_cast<s8>(nap);
        if (!s.checkfacingwall) {
            return;
        }
        if (chr->chrflags & CHRFLAG_00000080) {
            s.checkfacingwall = 0;
            return;
        }
        // Counts ticks in steps of the nap just chosen. From the 180 to 299 that
        // chrlvMergeKneelToStand loads, naps of 14 to 18 bring it below zero after 11 to 22 of
        // them.
        s.wallcount -= nap;
        if (s.wallcount >= 0) {
            return;
        }
        if (!wallCheck(chr)) {
            // The count stays negative, so without clearing the flag the eight probes would run
            // again after each nap.
            chr->act_stand.checkfacingwall = 0;
        }
        return;
    }
    const u32 type = static_cast<u32>(s.face_entitytype);
    bool settled = false;
    if (s.reaim) {
        const f32 last = chr->model != nullptr && chr->model->anim != nullptr
                             ? static_cast<f32>(chr->model->anim->unk04) - 1.0f
                             : 0.0f;
        s.turning = chrlvSetSubroty(chr, s.turning, last, 1.0f, 0.0f);
        if (s.turning == 1) {
            chr->sleep = 0;
            return;
        }
        chrlvIdleAnimationRelated(chr, 8);
        s.reaim = 0;
        settled = true;
    } else {
        // Anything within 20 degrees to either side counts as facing the target: 350 degrees lies
        // beyond the upper bound of 340 and starts no turn.
        const f32 a = chrlvDistanceToChrRelated(chr, type, s.face_entityid);
        if (a > kTurnBeyond && a < kTurnBeyondRight) {
            s.reaim = 1;
            s.turning = 1;
            PropRecord* right = chr->weapons_held[GUNRIGHT];
            PropRecord* left = chr->weapons_held[GUNLEFT];
            const bool one = (right != nullptr) != (left != nullptr);
            const bool rifle = one && !weaponIsOneHanded(right != nullptr ? right : left);
            const char* name = rifle ? "walking" : "walking_unarmed";
            const s32 flip = rifle ? (left != nullptr ? 1 : 0) : static_cast<s32>(randomGetNext() & 1);
            ModelAnimation* anim = chrlvAnimByName(name);
            // A missing animation gives -1, which chrlvPlayNamed takes as no end frame to set.
            const f32 last = anim != nullptr ? static_cast<f32>(anim->unk04) - 1.0f : -1.0f;
            chrlvPlayNamed(chr, {name, flip, 0.0f, 0.5f, 16.0f, last});
        } else {
            settled = true;
        }
    }
    // A fixed direction is done once faced, and later ticks idle. Other targets stay set, so the
    // angle is checked again on the next tick and the character follows them.
    if (settled && (type & ATTACKTYPE_DIRECTION)) {
        s.face_entitytype = 0;
    }
    chr->sleep = 0;
}

void chrlvTickAnim(ChrRecord* chr) {
    ActAnim& a = chr->act_anim;
    const f32 f = frameOf(chr);
    if (!a.holdLastFrame && chr->model != nullptr && f >= endFrameOf(chr)) {
        chrlvMergeKneelToStand(chr, 16);
        return;
    }
    if (f >= kSneezeFrame && (chr->chrflags & CHRFLAG_02000000) == 0 && chrlvPlaysNamed(chr, "sneeze")) {
        // Marks the sneeze as handled even when no sound follows, so later frames do not try
        // again; chrlvPerformAnimationForActor clears the bit for the next animation.
        chr->chrflags |= CHRFLAG_02000000;
        if (D_80048380 % 2 == 0 && chrGetDistanceToTolv(chr) < kSneezeHearing) {
            ALSoundState* state =
                sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kSneezeSound, nullptr);
            if (state != nullptr && chr->prop != nullptr) {
                chrobjSndCreatePostEventDefault(state, &chr->prop->pos);
            }
        }
    }
    if (chr->sleep <= 0 && a.idleOnEnd) {
        chr->sleep = static_cast<s8>(idleSleep());
    }
}

void chrlvTickThrowGrenade(ChrRecord* chr) {
    const f32 f = frameOf(chr);
    const s32 hand = chr->model != nullptr ? objecthandlerGetModelGunhand(chr->model) : 0;
    PropRecord* grenade = chr->weapons_held[hand == 1 ? GUNLEFT : GUNRIGHT];
    if (grenade != nullptr && grenade->weapon != nullptr && (chr->hidden & CHRHIDDEN_DROP_HELD_ITEMS) == 0) {
        // The three thresholds are cumulative and run in order: a tick that jumps from frame 15 to
        // 120 still clears the flag, sets the fuse and then drops the grenade.
        if (f >= 20.0f) {
            grenade->weapon->base.flags &= ~kGrenadeHeld;
        }
        if (f >= 61.0f) {
            // Rewritten on each tick until the drop, so the grenade leaves the hand with its full
            // fuse.
            grenade->weapon->timer = kGrenadeFuse;
        }
        if (f >= 119.0f) {
            propobjSetDropped(grenade, DROPTYPE_THROWGRENADE);
            // Also closes the block above for the following ticks, which keeps the grenade from
            // being dropped twice.
            chr->hidden |= CHRHIDDEN_DROP_HELD_ITEMS;
        }
    }
    if (f >= 87.0f && f <= 110.0f) {
        chrlvSetSubroty(chr, 1, 110.0f, chrlvTurnSpeed(chr), 0.0f);
    }
    if (chr->model != nullptr && f >= endFrameOf(chr)) {
        chrlvMergeKneelToStand(chr, 16);
        // Must follow the merge, which clears this flag; the merge has also loaded the wall count
        // that delays the first check.
        chr->act_stand.checkfacingwall = 1;
    }
}
