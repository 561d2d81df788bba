/*
 * Fires the characters' guns: the pending marks for each hand become shots, and each shot finds
 * what it meets. chrlvTriggerFireWeapon consumes the marks and calls chrlvFireWeaponRelated, which
 * paces automatic fire by a per-hand count, places the muzzle, traces the line of the shot and
 * passes on damage, sparks and beam. A hit on the player is decided apart from that trace:
 * chrlvLineOfFireClear must find the line open, and chrlvUpdateShottolvsum then adds up chance
 * until it makes a hit. The line check also refreshes seen_tolv_time, without which automatic fire
 * at the player stops.
 */
#include "game/chr/chr_gunfire.h"

#include <cmath>

#include "game/chr/chr_attack.h"
#include "game/chr/chr_hits.h"
#include "game/chr/chr_launch.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrai.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/menu/mission_result.h"
#include "game/model/modelmgr.h"
#include "game/player/beam.h"
#include "game/player/impact_sounds.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/stage/lv.h"
#include "game/stage/sparks.h"
#include "game/stage/stanwalk.h"
#include "region.h"

namespace {

constexpr bool kPal = kRegion.pal;
constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 6.2831855f;
// Two seconds either way: 100 ticks at 50 a second, 120 at 60.
constexpr s32 kClearLineTicks = kPal ? 100 : 120;
constexpr f32 kLauncherMinRange = 400.0f;
constexpr f32 kShotReach = 65536.0f;
constexpr f32 kImpactBackOff = 26.0f;
constexpr f32 kNearImpact = 100.0f;
constexpr u32 kPlayerLineTypes = 283;
constexpr u32 kShotLineTypes = CDTYPE_OBJS | CDTYPE_DOORS | CDTYPE_CHRS | CDTYPE_PLAYERS | CDTYPE_PATHBLOCKER;

s32 itemOf(ChrRecord* chr, s32 hand) {
    PropRecord* p = chr->weapons_held[hand];
    return p != nullptr && p->weapon != nullptr ? static_cast<s32>(p->weapon->weaponnum)
                                                : static_cast<s32>(ITEM_UNARMED);
}

// The rate byte: negative marks single shots; 0 would make the count divide by 0, so it fires
// singly too.
s32 rateOf(s32 item) {
    return static_cast<s8>(tolvwalkItemGetAutomaticFiringRate(item));
}
bool semiAutomatic(s32 item) {
    return rateOf(item) <= 0;
}

f32 dist3(const coord3d& a, const coord3d& b) {
    const f32 x = a.f[0] - b.f[0], y = a.f[1] - b.f[1], z = a.f[2] - b.f[2];
    return std::sqrt(x * x + y * y + z * z);
}

bool tracerItem(s32 item) {
    return (item >= 4 && item <= 14) || (item >= 18 && item <= 22);
}

void markAttackTime(ChrRecord* chr) {
    if (chr->actiontype == ACT_ATTACK || chr->actiontype == ACT_ATTACKROLL) {
        chr->act_attack.attack_time = g_GlobalTimer;
    }
}

} // namespace

f32 chrlvGetAimLimitAngle(f32 distsq) {
    if (distsq > 2560000.0f) {
        return 0.018755777f;
    }
    if (distsq > 640000.0f) {
        return 0.037623864f;
    }
    if (distsq > 160000.0f) {
        return 0.07479983f;
    }
    if (distsq > 40000.0f) {
        return 0.14959966f;
    }
    return 0.25132743f;
}

void chrlvTriggerFireWeapon(ChrRecord* chr) {
    chr->hidden &= static_cast<u16>(~CHRHIDDEN_FIRE_TRACER);
    if (chr->hidden & CHRHIDDEN_FIRE_WEAPON_RIGHT) {
        chrlvFireWeaponRelated(chr, GUNRIGHT);
        chr->hidden &= static_cast<u16>(~CHRHIDDEN_FIRE_WEAPON_RIGHT);
    }
    if (chr->hidden & CHRHIDDEN_FIRE_WEAPON_LEFT) {
        chrlvFireWeaponRelated(chr, GUNLEFT);
        chr->hidden &= static_cast<u16>(~CHRHIDDEN_FIRE_WEAPON_LEFT);
    }
}

// No dice are rolled: each aimed shot adds its chance to shottolvsum, and the shot that brings it
// to 1 hits. At 300 units with neutral modifiers and a tick delta of 1, an automatic adds 0.16, so
// the seventh shot hits.
void chrlvUpdateShottolvsum(ChrRecord* chr, s32* aimed, s32* hit, s32 item) {
    *aimed = 0;
    *hit = 0;
    PropRecord* player = getCurrentPlayerProp();
    if (player == nullptr || chr->prop == nullptr) {
        return;
    }
    const f32 dx = player->pos.f[0] - chr->prop->pos.f[0];
    const f32 dz = player->pos.f[2] - chr->prop->pos.f[2];
    const f32 dy = player->pos.f[1] - chr->prop->pos.f[1];
    const f32 distsq = dx * dx + dy * dy + dz * dz;
    // fmod leaves up to a full turn either way; the steps below fold it to half a turn, so 350
    // degrees off counts as -10.
    f32 off = std::fmod(std::atan2(dx, dz) - chrlvGetSubrotySideback(chr), kTwoPi);
    if (off > kPi) {
        off -= kTwoPi;
    } else if (off < -kPi) {
        off += kTwoPi;
    }
    *aimed = std::fabs(off) <= chrlvGetAimLimitAngle(distsq) ? 1 : 0;
    if (tolvviewGetIfCurrentPlayerDamageShowTime() || !*aimed) {
        return;
    }
    const f32 dist = std::sqrt(distsq);
    f32 p = 0.16f * g_JP_GlobalTimerDelta;
    // Chance falls with distance past 300 units: at 600 it is half.
    if (dist > 300.0f) {
        p = p * 300.0f / dist;
    }
    // A rating of 10 doubles the chance, -50 halves it and -100 or less ends it.
    const s32 r = chr->accuracyrating;
    if (r > 0) {
        p *= 1.0f + static_cast<f32>(r) / 10.0f;
    } else if (r < -99) {
        p = 0.0f;
    } else if (r < 0) {
        p = p * static_cast<f32>(r + 100) / 100.0f;
    }
    const f32 a = get_vex_accuracy_mod();
    // The two branches meet near 1. Above it the gain steepens: 5 gives about 1.8 times the
    // chance; the extra 0.001 keeps the divisor off 0 at 10.
    p = a <= 1.0f ? p * a : p * 9.0f / (10.001f - a);
    p *= g_AiAccuracyModifier;
    if (semiAutomatic(item)) {
        p *= 2.0f;
    }
    const bool shotgun = item == ITEM_SHOTGUN || item == ITEM_AUTOSHOT;
    chr->shottolvsum += shotgun ? 2.0f * p : p;
    if (chr->shottolvsum >= 1.0f) {
        f32 damage = gunItemGetDestructionAmount(item) * 0.125f * g_AiDamageModifier * get_vex_damage_mod();
        if (shotgun) {
            damage *= 3.0f;
        }
        tolvviewCallRecordDamageKills(damage, chrlvGetSubrotySideback(chr), -1, 1);
        // Any surplus over 1 is dropped. Damage was not showing when the chance was added, so if
        // it shows now this call caused it.
        chr->shottolvsum = 0.0f;
        *hit = tolvviewGetIfCurrentPlayerDamageShowTime() ? 1 : 0;
    }
}

s32 chrlvLineOfFireClear(ChrRecord* chr, coord3d* muzzle, StandTile* muzzleTile) {
    if (chr->actiontype == ACT_ATTACK) {
        const u32 type = chr->act_attack.attacktype;
        if (type & ATTACKTYPE_FORWARD) {
            return 1;
        }
        if ((type & ATTACKTYPE_TOLV) == 0) {
            return 0; // character and pad targets never hurt the player anyway
        }
    }
    PropRecord* player = getCurrentPlayerProp();
    if (player == nullptr) {
        return 0;
    }
    chrSetMoving(chr, false);
    // The 0 and 1 calls form a pair around the test, so no return may come between them.
    tolvviewUpdateGuardTankFlagsRelated(player, 0);
    s32 clear = 0;
    if (tolvviewGetVisibleToGuardsFlag()) {
        StandTile* tile = muzzleTile;
        // The line runs in x and z only, so it must also end on the player's own tile; otherwise a
        // player on another level would count.
        if (stanTestLineUnobstructed(&tile, muzzle->f[0], muzzle->f[2], player->pos.f[0], player->pos.f[2],
                                     kPlayerLineTypes, 0.0f, 1.0f, 0.0f, 1.0f) &&
            tile == player->stan) {
            chr->seen_tolv_time = g_GlobalTimer;
            clear = 1;
        }
    }
    tolvviewUpdateGuardTankFlagsRelated(player, 1);
    chrSetMoving(chr, true);
    return clear;
}

void chrlvFireWeaponRelated(ChrRecord* chr, s32 hand) {
    PropRecord* weapon = chr->weapons_held[hand];
    if (weapon == nullptr || chr->prop == nullptr) {
        return;
    }
    const s32 item = itemOf(chr, hand);
    const s32 rate = rateOf(item);
    const bool semi = rate <= 0;
    const bool mayHurt = chr->actiontype != ACT_ATTACK || (chr->act_attack.attacktype & ATTACKTYPE_TOLV);
    // An automatic aimed at the player falls silent after two seconds without a clear line; single
    // shots are let through.
    if (mayHurt && !semi && g_GlobalTimer - chr->seen_tolv_time >= kClearLineTicks) {
        chrSetFiring(chr, hand, 0);
        return;
    }
    chr->firecount[hand]++;
    const s32 count = chr->firecount[hand];
    // At a rate of 3, calls 3, 6 and 9 fire, and 6 and 12 carry a tracer.
    if (!semi && count % rate != 0) {
        sub_GAME_7F02BFE4(chr, hand, 0);
        chrSetFiring(chr, hand, 0);
        return;
    }
    const bool tracer = semi || count % (2 * rate) == 0 || item == ITEM_LASER;

    coord3d muzzle;
    if (!sub_GAME_7F02D630(chr, hand, &muzzle)) {
        // 30 units up and 10 to the hand's side of the feet.
        const f32 yaw = chr->model != nullptr ? getsubroty(chr->model) : 0.0f;
        const f32 side = hand == GUNLEFT ? 10.0f : -10.0f;
        muzzle = chr->prop->pos;
        muzzle.f[0] += std::cos(yaw) * side;
        muzzle.f[1] += 30.0f;
        muzzle.f[2] -= std::sin(yaw) * side;
    }
    // The shooter's own outline holds its muzzle: it stays out of its shot's line tests, and its
    // mark goes back as it was.
    const bool wasMoving = (chr->hidden & CHRHIDDEN_MOVING) != 0;
    // The argument is the reverse of the mark: false sets CHRHIDDEN_MOVING, which is why
    // !wasMoving restores it.
    chrSetMoving(chr, false);
    StandTile* muzzleTile = chr->prop->stan;
    // The walk from body to muzzle also finds the muzzle's tile. If something stands between, the
    // shot is dropped and the count taken back, so the next call falls on the same beat.
    if (!stanTestLineUnobstructed(&muzzleTile, chr->prop->pos.f[0], chr->prop->pos.f[2], muzzle.f[0],
                                  muzzle.f[2], kShotLineTypes, 0.0f, 1.0f, 0.0f, 1.0f)) {
        chrSetMoving(chr, !wasMoving);
        chr->firecount[hand]--;
        chrSetFiring(chr, hand, 0);
        return;
    }

    const f32 yaw = chrlvGetSubrotySideback(chr);
    const f32 pitch = chr->aimuprshoulder + chr->aimupback;
    coord3d dir = {{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)}};
    coord3d end = {{muzzle.f[0] + kShotReach * dir.f[0], muzzle.f[1] + kShotReach * dir.f[1],
                    muzzle.f[2] + kShotReach * dir.f[2]}};
    StandTile* endTile = muzzleTile;
    stanResetHits();
    const bool reached = stanTestLineUnobstructed(&endTile, muzzle.f[0], muzzle.f[2], end.f[0], end.f[2],
                                                  kShotLineTypes, 0.0f, 1.0f, 0.0f, 1.0f) != 0;
    PropRecord* hitProp =
        reached ? nullptr
                : sub_GAME_7F0B1410(muzzleTile, muzzle.f[0], muzzle.f[2], end.f[0], end.f[2], kShotLineTypes);
    coord3d impact = end;
    if (!reached) {
        chrlvStanLineDirIntersection(&muzzle, &dir, &impact);
        const f32 d = dist3(muzzle, impact);
        // The impact is pulled 26 units back towards the muzzle: a stop at 126 becomes 100, and
        // one within 26 lands on the muzzle itself.
        const f32 back = d > kImpactBackOff ? (d - kImpactBackOff) / d : 0.0f;
        for (s32 i = 0; i < 3; i++) {
            impact.f[i] = muzzle.f[i] + (impact.f[i] - muzzle.f[i]) * back;
        }
    }
    chrSetMoving(chr, !wasMoving);
    const s32 clear = mayHurt ? chrlvLineOfFireClear(chr, &muzzle, muzzleTile) : 0;
    // Measured after the pull back, so a wall 420 units away gives 394 and holds a launcher's
    // fire.
    const f32 reach = dist3(muzzle, impact);

    bool fired = true;
    if (item == ITEM_ROCKETLAUNCH || item == ITEM_GRENADELAUNCH) {
        fired = reach > kLauncherMinRange;
        if (fired) {
            chrLaunchProjectile(chr, item, &muzzle, muzzleTile, &dir);
        }
    } else {
        bool worldImpact = true;
        PropRecord* player = getCurrentPlayerProp();
        if (mayHurt && clear && player != nullptr) {
            coord3d back = player->pos;
            for (s32 i = 0; i < 3; i++) {
                back.f[i] -= 15.0f * dir.f[i];
            }
            // The shot reaches the player only if the point 15 units short of them is nearer than
            // whatever stopped the trace.
            if (dist3(muzzle, back) < reach) {
                s32 aimed = 0, hit = 0;
                chrlvUpdateShottolvsum(chr, &aimed, &hit, item);
                if (aimed) {
                    markAttackTime(chr);
                }
                if (hit) {
                    recall_joy2_hits_edit_detail_edit_flag(item, player, -1);
                    worldImpact = false;
                }
            }
        } else {
            markAttackTime(chr);
        }
        if (worldImpact) {
            const bool always =
                hitProp != nullptr && (hitProp->type == PROP_TYPE_CHR || hitProp->type == PROP_TYPE_VIEWER);
            // Impacts closer than 100 units are left out, save on a character or viewer.
            if (always || reach >= kNearImpact) {
                if (endTile != nullptr && !reached) {
                    bullet_spark_create(&impact, 1, kImpactBackOff, endTile->room);
                }
                if (hitProp != nullptr) {
                    recall_joy2_hits_edit_detail_edit_flag(item, hitProp, -1);
                    if (hitProp->type == PROP_TYPE_CHR) {
                        // Other characters are hurt only with this flag; the impact call above is
                        // made regardless.
                        if ((chr->chrflags & CHRFLAG_CAN_SHOOT_CHRS) && hitProp->chr != nullptr) {
                            handles_shot_actors(hitProp->chr, 15, &dir, item, 0);
                        }
                    } else if ((hitProp->type == PROP_TYPE_OBJ || hitProp->type == PROP_TYPE_WEAPON) &&
                               hitProp->obj != nullptr) {
                        objApplyDamage(hitProp->obj, gunItemGetDestructionAmount(item), &impact, item,
                                       get_cur_playernum());
                    }
                } else if (!reached) {
                    recall_joy2_hits_edit_flag(item, &impact, -1);
                }
            }
        }
        // Drawn to the impact even when the player was hit, since the trace runs on past them.
        if (tracer && tracerItem(item)) {
            CapBeamLengthAndDecideIfRendered(&chr->beams[hand], item, &muzzle, &impact);
        }
    }
    sub_GAME_7F02BFE4(chr, hand, tracer ? 1 : 0);
    // A launcher too close to its target reports not firing, though the count has moved on.
    chrSetFiring(chr, hand, fired ? 1 : 0);
}
