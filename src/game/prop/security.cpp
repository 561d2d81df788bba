// CCTV cameras and autoguns: sight, sweep, aim, fire and their matrices.
#include "game/math/trig.h"
#include "game/prop/security.h"

#include <cmath>
#include <numbers>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/chr/chr_gunfire.h"
#include "game/chr/chr_senses.h"
#include "game/math/matrix.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/beam.h"
#include "game/player/impact_sounds.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvview.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/posvolume.h"
#include "game/prop/prop_standins.h"
#include "game/prop/speedcurve.h"
#include "game/prop/switchparts.h"
#include "game/stage/lv.h"
#include "game/stage/lvdiff.h"
#include "game/stage/sparks.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "region.h"

namespace {

// The PAL figures below allow for 50 ticks a second instead of 60: rates are 6/5 of the others
// (0.000872665 becomes 0.001047) and tick counts 5/6 (120 becomes 100).
constexpr bool kPal = kRegion.pal;
constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr f32 kTwoPi = 2.0f * kPi;
constexpr f32 kSweepAccel = 0.000654498f;
constexpr u32 kSightTypes = 27;
constexpr u32 kShotTypes = 2;
// How many ticks after the last sighting in unkB8 an autogun keeps its aim and goes on firing.
constexpr s32 kHoldTicks = kPal ? 100 : 120;
constexpr f32 kEngageCone = 1.22173f; // 70 degrees either side
constexpr f32 kGuardAccel = kPal ? 0.001047f : 0.000872665f;
constexpr f32 kIdleYawAccel = kPal ? 1.4e-5f : 1.1636e-5f;
constexpr f32 kIdleYawMax = kPal ? 0.000838f : 0.000698132f;
constexpr f32 kIdlePitchAccel = kPal ? 7e-6f : 5.818e-6f;
constexpr f32 kIdlePitchMax = kPal ? 0.000419f : 0.000349066f;
constexpr f32 kBarrelAccel = 0.00997331f;
constexpr f32 kBarrelMax = 0.598399f;
constexpr s16 GUN_B9_CANNON_SHORT_SFX = 253;
constexpr s32 ITEM_FNP90 = 14;
constexpr f32 kShotReach = 65536.0f;
// How far a shot's end is drawn back from the surface it meets, along its own direction.
constexpr f32 kBackOff = 26.0f;

// The floor line with the player's own collision switched off for the test.
s32 lineClear(PropRecord* player, StandTile** tile, const coord3d& from, const coord3d& to, u32 types, f32 a,
              f32 b, f32 c, f32 d) {
    tolvviewUpdateGuardTankFlagsRelated(player, 0);
    const s32 clear = stanTestLineUnobstructed(tile, from.x, from.z, to.x, to.z, types, a, b, c, d);
    tolvviewUpdateGuardTankFlagsRelated(player, 1);
    return clear;
}

bool cctvSees(CCTVRecord* cam, PropRecord* player) {
    PropRecord* prop = cam->base.prop;
    const f32 dx = player->pos.x - prop->pos.x, dy = player->pos.y - prop->pos.y,
              dz = player->pos.z - prop->pos.z;
    // A range of 0 or less means no limit.
    if (cam->unkE8 > 0.0f && std::sqrt(dx * dx + dy * dy + dz * dz) > cam->unkE8) {
        return false;
    }
    if (cam->base.flags & SECURITYFLAG_BLIND) {
        return false;
    }
    const f32 yaw = angleWrapTurn(angleWrapTurn(cam->unkC8) + cam->unkC4);
    // The camera looks opposite to its yaw, hence the half turn taken off. With yaw 0 and the
    // player straight along negative z, atan2 gives pi and the difference is 0, the middle of the
    // view. It sees 45 degrees to either side of that.
    const f32 delta = angleWrapHalfTurn(std::atan2(dx, dz) - yaw - kPi);
    if (!(delta >= -kPi / 4.0f && delta <= kPi / 4.0f)) {
        return false;
    }
    // A copy, because the line test moves the tile and the prop must keep its own.
    StandTile* tile = prop->stan;
    return lineClear(player, &tile, prop->pos, player->pos, kSightTypes, 100.0f, 100.0f, 0.0f, 1.0f) != 0;
}

// The gun's sound slots: the old sound stops, a new one goes into the first free slot.
void restartSound(AutogunRecord* gun) {
    for (ALSoundState** slot : {&gun->unkC4, &gun->unkC8}) {
        if (*slot != nullptr && sndGetPlayingState(*slot)) {
            sndDeactivate(*slot);
        }
    }
    ALSoundState** slot = gun->unkC4 == nullptr ? &gun->unkC4 : gun->unkC8 == nullptr ? &gun->unkC8 : nullptr;
    // With both slots taken no sound starts, but the wait below is set all the same.
    if (slot != nullptr) {
        ALSoundState* h =
            sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), GUN_B9_CANNON_SHORT_SFX, slot);
        chrobjSndCreatePostEvent(h, &gun->base.prop->pos, 5000.0f, 6000.0f);
    }
    // autogunFire restarts the sound once the timer is past this value: a restart at tick 100
    // stores 102, so the next can come at tick 103.
    gun->unkC0 = g_GlobalTimer + 2;
}

void setFlash(Model* model, s32 n, bool on) {
    ModelNode* node = partNode(model, n);
    // A model without this part, or with another kind of node there, is left alone, so callers can
    // ask for any part number.
    if (node != nullptr && (node->Opcode & 0xFF) == MODELNODE_OPCODE_SWITCH) {
        if (auto* rw = static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(model, node))) {
            rw->visible = on ? 1 : 0;
        }
    }
}

// The muzzle in world space: the node's origin through this frame's node matrix, when the prop
// is on screen and the floor reaches it.
coord3d muzzleOf(AutogunRecord* gun, s32 n) {
    PropRecord* prop = gun->base.prop;
    Model* model = gun->base.model;
    ModelNode* node = partNode(model, n);
    if (node == nullptr || (prop->flags & PROPFLAG_ONSCREEN) == 0 || model->render_pos == nullptr) {
        return prop->pos;
    }
    Mtxf* nodeMtx = modelFindNodeMtx(model, node, 0);
    Mtxf* toWorld = currentPlayerGetViewToWorldMtxf();
    if (nodeMtx == nullptr || toWorld == nullptr) {
        return prop->pos;
    }
    coord3d local = partOrigin(model, n), view, world;
    // The node matrices of a drawn model are relative to the view, so the point goes to view space
    // first and then to the world. This is why a prop that is off screen has no usable muzzle and
    // answers with its own position.
    matrix_4x4_transform_vector(nodeMtx, &local, &view);
    matrix_4x4_transform_vector(toWorld, &view, &world);
    StandTile* tile = prop->stan;
    // The shot's line test starts on prop->stan. A muzzle the floor walk cannot reach, such as one
    // poking through a wall, would not match that tile, so the prop's position is used instead.
    if (!walkTilesBetweenPoints_NoCallback(&tile, prop->pos.x, prop->pos.z, world.x, world.z)) {
        return prop->pos;
    }
    return world;
}

void fireShot(AutogunRecord* gun) {
    PropRecord* prop = gun->base.prop;
    Model* model = gun->base.model;
    const bool has7 = partNode(model, 7) != nullptr;
    coord3d origin = muzzleOf(gun, has7 && gun->unkAC % 8 == 0 ? 7 : 5);
    const f32 yaw = gun->unk90, pitch = gun->unk9C;
    // A unit vector, with yaw measured from positive z: yaw 0 and pitch 0 give (0, 0, 1), and a
    // positive pitch points up. Because its length is 1, kShotReach and kBackOff below are plain
    // distances.
    coord3d u = {{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)}};
    coord3d end = {{origin.x + kShotReach * u.x, origin.y + kShotReach * u.y, origin.z + kShotReach * u.z}};
    StandTile* tile = prop->stan;
    stanResetHits();
    const bool blocked = stanTestLineUnobstructed(&tile, origin.x, origin.z, end.x, end.z, kShotTypes, 100.0f,
                                                  100.0f, 0.0f, 1.0f) == 0;
    StandTile* blocker = nullptr;
    if (blocked) {
        chrlvStanLineDirIntersection(&origin, &u, &end);
        for (s32 i = 0; i < 3; i++) {
            // Done before `reach` is measured, so the player has to be nearer than the drawn-back
            // point to be hit.
            end.f[i] -= kBackOff * u.f[i];
        }
        blocker = tile;
    }
    auto dist = [](const coord3d& a, const coord3d& b) {
        const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
        return std::sqrt(x * x + y * y + z * z);
    };
    const f32 reach = dist(origin, end);
    bool onPlayer = false;
    PropRecord* player = getCurrentPlayerProp();
    // unkBC equals the current timer only when autogunTick has seen the player in this same tick
    // with the aim inside the narrow limit. autogunTick must therefore run before autogunFire, or
    // no shot can hurt. Further conditions are that nothing blocks the shot sooner and that the
    // player is not showing damage already.
    if (player != nullptr && gun->unkBC == g_GlobalTimer && dist(origin, player->pos) <= reach &&
        !tolvviewGetIfCurrentPlayerDamageShowTime()) {
        // Shots add up fractions, and damage is dealt in one fixed amount when the sum reaches 1.
        // At 0.32 a shot the sums are 0.32, 0.64, 0.96 and 1.28, so the fourth shot hurts and the
        // sum starts again from 0.
        gun->unkD4 += autogunShotDamage(dist(origin, player->pos));
        if (gun->unkD4 >= 1.0f) {
            tolvviewCallRecordDamageKills(
                gunItemGetDestructionAmount(ITEM_FNP90) * 0.125f * g_AutogunDamageScalar, gun->unk90, -1, 1);
            gun->unkD4 = 0.0f;
            // The damage display coming on shows that the hit was taken. The impact then belongs
            // to the player, and the one at the shot's end is left out.
            if (tolvviewGetIfCurrentPlayerDamageShowTime()) {
                recall_joy2_hits_edit_detail_edit_flag(ITEM_FNP90, player, -1);
                onPlayer = true;
            }
        }
    }
    if (!onPlayer) {
        // Sparks need a surface and its room, so a shot that met nothing makes none, though its
        // end is still reported below.
        if (blocker != nullptr) {
            bullet_spark_create(&end, 1, kBackOff, getTileRoom(blocker));
        }
        recall_joy2_hits_edit_flag(ITEM_FNP90, &end, -1);
    }
    // Only every fourth count of unkAC renews the beam, so most shots leave no visible streak.
    if (gun->unkAC % 4 == 0 && gun->beam != nullptr) {
        auto* beam = reinterpret_cast<BeamRecord*>(gun->beam);
        beam->unk00 = 0;
        beam->item_id = ITEM_FNP90;
        beam->pos = origin;
        const f32 len = reach;
        beam->delta =
            len > 0.0f
                ? coord3d{{(end.x - origin.x) / len, (end.y - origin.y) / len, (end.z - origin.z) / len}}
                : u;
        beam->unk1c = std::fmin(len, 10000.0f);
        // A fifth of the beam's length, but at least 100: a length of 1000 gives 200, and the cap
        // of 10,000 above limits it to 2000.
        beam->unk20 = beam->unk24 = 0.2f * std::fmax(500.0f, beam->unk1c);
        const f32 r = static_cast<f32>(randomGetNext()) / 4294967296.0f;
        // Spreads the start value at random between -unk20 and +unk20, so successive beams do not
        // look alike.
        beam->unk28 = (2.0f * r - 1.0f) * beam->unk20;
    }
}

} // namespace

s32 cctvSightLimit(void) {
    // In ticks: with F_80030B14 at 1 this is 300, or 250 on PAL, about five seconds of sight
    // either way.
    return static_cast<s32>((kPal ? 250.0f : 300.0f) * F_80030B14);
}

// Moves unkC8 back and forth between two ends with smooth starts and stops. unkD4 picks the end: 1
// heads for unkCC, anything else for unkD0. Arriving from below sets it to 0 and arriving from
// above to 1, so the sweep alternates only while unkCC is the upper end and unkD0 the lower. unkD8
// is a speed without sign; the branch taken gives the direction.
void cctvSweep(CCTVRecord* cam) {
    const f32 a = kSweepAccel, dt = g_GlobalTimerDelta;
    const f32 target = cam->unkD4 == 1 ? cam->unkCC : cam->unkD0;
    const f32 v = cam->unkD8, vmax = cam->unkDC;
    // The angle needed to stop from speed v at constant deceleration. A speed of 0.01 needs 0.0001
    // / 0.001309, about 0.076 radians.
    const f32 brake = v * v / (2.0f * a);
    if (target > cam->unkC8) {
        if (cam->unkC8 >= target - brake) {
            // The speed never falls below one step of acceleration; otherwise the camera could
            // come to rest just short of the end and never turn round.
            cam->unkD8 = std::fmax(v - a * dt, a);
            cam->unkC8 += cam->unkD8 * dt;
        } else if (v < vmax) {
            const f32 up = std::fmin(vmax, v + a * dt);
            // Speeds up only if the camera could still stop in time from the new speed. If not, it
            // keeps its present speed until the braking distance is reached.
            if (target - up * up / (2.0f * a) > cam->unkC8) {
                cam->unkD8 = up;
                cam->unkC8 += up * dt;
            } else {
                cam->unkC8 += v * dt;
            }
        } else {
            cam->unkC8 += v * dt;
        }
        // A long tick can carry the angle past the end, so it is set exactly on it and the next
        // sweep starts from rest.
        if (cam->unkC8 >= target) {
            cam->unkC8 = target;
            cam->unkD4 = 0;
            cam->unkD8 = 0.0f;
        }
    } else {
        if (cam->unkC8 <= target + brake) {
            // The mirror of the upward case: same braking and same lowest speed, with the angle
            // going down.
            cam->unkD8 = std::fmax(v - a * dt, a);
            cam->unkC8 -= cam->unkD8 * dt;
        } else if (v < vmax) {
            const f32 up = std::fmin(vmax, v + a * dt);
            if (target + up * up / (2.0f * a) < cam->unkC8) {
                cam->unkD8 = up;
                cam->unkC8 -= up * dt;
            } else {
                cam->unkC8 -= v * dt;
            }
        } else {
            cam->unkC8 -= v * dt;
        }
        if (cam->unkC8 <= target) {
            cam->unkC8 = target;
            cam->unkD4 = 1;
            cam->unkD8 = 0.0f;
        }
    }
}

// Time in sight builds up across separate glimpses: nothing here lowers the timer when the player
// leaves the view, and only raising the alarm sets it back to 0. The camera keeps sweeping whether
// it sees the player or not.
void cctvTick(CCTVRecord* cam) {
    if (cam->base.flags & SECURITYFLAG_OFF || cam->base.prop == nullptr) {
        return;
    }
    PropRecord* player = getCurrentPlayerProp();
    if (player != nullptr && cctvSees(cam, player)) {
        // Stored records are outside data: a count near the top wraps rather than overflows.
        cam->timer = static_cast<s32>(static_cast<u32>(cam->timer) + static_cast<u32>(g_ClockTimer));
        if (cam->timer >= cctvSightLimit()) {
            alarmActivate();
            cam->timer = 0;
        }
    }
    cctvSweep(cam);
}

void cctvMatrices(CCTVRecord* cam, RenderPosView* mtxs, s32 count, Mtxf* world) {
    if (count < 2) {
        return;
    }
    ObjectRecord& o = cam->base;
    Mtxf placed = o.mtx;
    // The object's matrix supplies only the rotation and scale; its place is taken from
    // runtime_pos.
    placed.m[3][0] = o.runtime_pos.x;
    placed.m[3][1] = o.runtime_pos.y;
    placed.m[3][2] = o.runtime_pos.z;
    coord3d lens = partOrigin(o.model, 0), at;
    matrix_4x4_transform_vector(&placed, &lens, &at);
    Mtxf turn, head;
    matrix_4x4_set_rotation_around_y(angleWrapTurn(cam->unkC8), &turn);
    matrix_4x4_multiply(&turn, &cam->unk84, &head);
    // The head's translation is replaced by the mounting point worked out above, so the camera
    // turns about its mount and not about the object's origin.
    head.m[3][0] = at.x;
    head.m[3][1] = at.y;
    head.m[3][2] = at.z;
    matrix_4x4_multiply(world, &head, &mtxs[1].mtx);
}

f32 autogunShotDamage(f32 r) {
    const f32 f = g_ClockTimer > 1 ? g_JP_GlobalTimerDelta : 2.0f;
    f32 dmg = 0.16f * f * g_AutogunPendingDamageTick;
    // Full damage up to 200 units, then falling with distance: half at 400, a quarter at 800. The
    // test also keeps the division away from a distance of 0.
    if (r > 200.0f) {
        dmg *= 200.0f / r;
    }
    return dmg;
}

void autogunTick(AutogunRecord* gun) {
    ObjectRecord& o = gun->base;
    if (o.flags & SECURITYFLAG_OFF || o.prop == nullptr) {
        return;
    }
    if (o.flags2 & 0x80000000u) {
        // With this second bit the targets follow the present angles, so the gun stands still.
        // Without it, the gun wanders to random targets and ignores the player.
        if (o.flags2 & 0x40000000u) {
            gun->rot_related = gun->unk90;
            gun->unk98 = gun->unk9C;
        } else if (gun->unk90 == gun->rot_related && gun->unk9C == gun->unk98) {
            const f32 r = static_cast<f32>(randomGetNext()) / 4294967296.0f;
            // A pitch from 1 to 40 degrees, turned into radians; the yaw below can be anywhere in
            // the full circle.
            gun->unk98 = (1.0f + 39.0f * r) * kPi / 180.0f;
            gun->rot_related = kTwoPi * (static_cast<f32>(randomGetNext()) / 4294967296.0f);
        }
        chrobjCallsApplySpeed(&gun->unk90, gun->rot_related, &gun->unk94, kIdleYawAccel, kIdleYawAccel,
                              kIdleYawMax);
        chrobjCallsApplySpeed(&gun->unk9C, gun->unk98, &gun->unkA0, kIdlePitchAccel, kIdlePitchAccel,
                              kIdlePitchMax);
        return;
    }

    PropRecord* prop = o.prop;
    PropRecord* player = getCurrentPlayerProp();
    // Without a player in reach the gun returns to its rest angles.
    f32 yawTarget = gun->rot_related, pitchTarget = gun->unk98;
    bool engaged = false, seen = false;
    f32 limit = 0.0f;
    if (player != nullptr) {
        // The aim is taken 20 units lower than the player's position relative to the gun's own.
        const f32 dx = player->pos.x - prop->pos.x, dy = player->pos.y - prop->pos.y - 20.0f,
                  dz = player->pos.z - prop->pos.z;
        const f32 flat = std::sqrt(dx * dx + dz * dz);
        const f32 dist = o.flags & SECURITYFLAG_FULLDIST ? std::sqrt(dx * dx + dy * dy + dz * dz) : flat;
        limit = chrlvGetAimLimitAngle(dist * dist);
        if (dist <= gun->aimdist) {
            const f32 ya = std::atan2(dx, dz), pa = std::atan2(dy, flat);
            const f32 off = angleWrapHalfTurn(ya - gun->unk90);
            // An autogun that has either flag set ignores the 70-degree cone. SECURITYFLAG_BLIND
            // works the other way round from cctvSees: it is set below on the first sighting, so
            // from then on the gun can find the player in any direction within its travel.
            const bool may = (o.flags & (SECURITYFLAG_BLIND | SECURITYFLAG_ALERT)) != 0 ||
                             (off > -kEngageCone && off < kEngageCone);
            if (may) {
                const f32 delta = angleWrapHalfTurn(ya - gun->rot_related);
                bool sees = false;
                // unk8C and unk88 are the lower and upper ends of the gun's travel, measured from
                // its rest yaw in rot_related. A player outside them cannot be seen, as the gun
                // could not turn there.
                if (gun->unk8C <= delta && delta <= gun->unk88) {
                    StandTile* tile = prop->stan;
                    // A clear line is not enough: the walk also has to end on the tile the player
                    // stands on.
                    sees = lineClear(player, &tile, prop->pos, player->pos, kSightTypes, prop->pos.y,
                                     prop->pos.y, player->pos.y, player->pos.y) &&
                           tile == player->stan;
                }
                if (sees) {
                    o.flags |= SECURITYFLAG_BLIND;
                    yawTarget = ya;
                    pitchTarget = pa;
                    engaged = seen = true;
                } else if (gun->unkB8 >= 0 && gun->unkB8 > g_GlobalTimer - kHoldTicks) {
                    yawTarget = gun->unk90;
                    pitchTarget = gun->unk9C;
                    engaged = true;
                }
            }
        }
    }
    // Still the value from the tick before. A firing gun sways up to 0.8 of the aim limit to
    // either side, one full swing every `period` ticks.
    if (gun->is_active) {
        const s32 period = kPal ? 100 : 120;
        yawTarget = angleWrapTurn(yawTarget + 0.8f * limit *
                                                  std::sin(kTwoPi * static_cast<f32>(g_GlobalTimer % period) /
                                                           static_cast<f32>(period)));
    }
    // Comes after the sway, so neither the player's position nor the swing can push the target
    // beyond the gun's travel.
    const f32 delta = angleWrapHalfTurn(yawTarget - gun->rot_related);
    if (delta > gun->unk88) {
        yawTarget = angleWrapTurn(gun->rot_related + gun->unk88);
    } else if (delta < gun->unk8C) {
        yawTarget = angleWrapTurn(gun->rot_related + gun->unk8C);
    }
    chrobjCallsApplySpeed(&gun->unk90, yawTarget, &gun->unk94, kGuardAccel, kGuardAccel, gun->speed);
    chrobjCallsApplySpeed(&gun->unk9C, pitchTarget, &gun->unkA0, kGuardAccel, kGuardAccel, gun->speed);
    const f32 ey = std::fabs(angleWrapHalfTurn(yawTarget - gun->unk90));
    const f32 ep = std::fabs(angleWrapHalfTurn(pitchTarget - gun->unk9C));
    gun->is_active = 0;
    if (engaged) {
        // Two widths of aim error matter. With a limit of 0.1, an error of 0.05 fires and can
        // hurt, because unkBC is set; 0.15 fires but cannot hurt, because only unkB8 is set; 0.3
        // fires only while the hold time runs. Yaw and pitch both have to be inside.
        if (ey < limit && ep < limit) {
            gun->is_active = 1;
            if (seen) {
                gun->unkB8 = gun->unkBC = g_GlobalTimer;
            }
        } else if (ey < 2.0f * limit && ep < 2.0f * limit) {
            gun->is_active = 1;
            if (seen) {
                gun->unkB8 = g_GlobalTimer;
            }
        } else if (gun->unkB8 >= 0 && gun->unkB8 > g_GlobalTimer - kHoldTicks) {
            gun->is_active = 1;
        }
    }
    if (gun->is_active) {
        // From rest, full spin takes 0.598399 / 0.00997331, or 60 ticks.
        gun->unkB0 = std::fmin(gun->unkB0 + kBarrelAccel * g_GlobalTimerDelta, kBarrelMax);
    } else {
        // One step per elapsed tick, so the run-down does not depend on the frame rate: after 60
        // ticks about 55 percent of the spin is left. Multiplying alone would not reach 0, hence
        // the cut-off below.
        for (s32 i = 0; i < g_ClockTimer; i++) {
            gun->unkB0 *= 0.99f;
        }
        if (gun->unkB0 < 0.0001f) {
            gun->unkB0 = 0.0f;
        }
    }
    if (gun->unkB0 > 0.0f) {
        gun->unkB4 = angleWrapTurn(gun->unkB4 + gun->unkB0 * g_GlobalTimerDelta);
    }
}

void autogunFire(AutogunRecord* gun) {
    ObjectRecord& o = gun->base;
    Model* model = o.model;
    // Both start false, so the calls at the end put out the flashes of a gun that is not firing.
    bool flash1 = false, flash2 = false;
    if (!lvlGetControlsLockedFlag() && gun->is_active && (o.flags & SECURITYFLAG_OFF) == 0 &&
        o.prop != nullptr) {
        // Limits the rate of fire to one shot every second tick. At one tick per frame, going from
        // 101 to 102 changes the half from 50 to 51 and fires, while 100 to 101 does not. A frame
        // of two or more ticks fires once.
        const bool step = g_ClockTimer > 1 || g_GlobalTimer / 2 != (g_GlobalTimer - g_ClockTimer) / 2;
        if (step) {
            // Added as unsigned, so the count wraps instead of overflowing.
            gun->unkAC = static_cast<s32>(static_cast<u32>(gun->unkAC) + 1u);
            flash1 = gun->unkAC % 2 == 0;
            flash2 = !flash1 && partNode(model, 5) != nullptr;
        }
        if (g_GlobalTimer > gun->unkC0) {
            restartSound(gun);
        }
        if (step && (flash1 || flash2)) {
            fireShot(gun);
        }
    }
    setFlash(model, 5, flash1);
    setFlash(model, 7, flash2);
}

// Builds a chain: the yaw part in mtxs[1], the pitch part in mtxs[2] on top of it, then the barrel
// parts on top of that. Each step reads the matrix before it, so the order is fixed, and at least
// three matrices are needed.
void autogunMatrices(AutogunRecord* gun, RenderPosView* mtxs, s32 count, Mtxf* world) {
    if (count < 3) {
        return;
    }
    ObjectRecord& o = gun->base;
    Model* model = o.model;
    Mtxf placed = o.mtx;
    placed.m[3][0] = o.runtime_pos.x;
    placed.m[3][1] = o.runtime_pos.y;
    placed.m[3][2] = o.runtime_pos.z;
    coord3d base = partOrigin(model, 1), at;
    matrix_4x4_transform_vector(&placed, &base, &at);
    Mtxf yaw, m;
    // The barrel lies along the part's x axis, about which it spins, while the aim yaw is measured
    // from z; the quarter turn brings the two together.
    matrix_4x4_set_rotation_around_y(angleWrapTurn(gun->unk90 + kPi / 2.0f), &yaw);
    // Scaled before the position is filled in, so the mounting point is not scaled along with the
    // rotation.
    matrix_scalar_multiply_2(model != nullptr ? model->scale : 1.0f, &yaw.m[0][0]);
    yaw.m[3][0] = at.x;
    yaw.m[3][1] = at.y;
    yaw.m[3][2] = at.z;
    matrix_4x4_multiply(world, &yaw, &mtxs[1].mtx);
    matrix_4x4_set_rotation_around_z(-gun->unk9C, &m);
    partMatrixAt(&mtxs[1].mtx, m, model, 2, &mtxs[2].mtx);
    auto node = [&](s32 n, bool spin) {
        ModelNode* part = partNode(model, n);
        // Models without some of these parts are allowed; a missing part is skipped.
        Mtxf* out = part != nullptr ? modelFindNodeMtx(model, part, 0) : nullptr;
        if (out == nullptr) {
            return;
        }
        Mtxf local;
        if (spin) {
            matrix_4x4_set_rotation_around_x(gun->unkB4, &local);
        } else {
            matrix_4x4_set_identity(&local);
        }
        partMatrixAt(&mtxs[2].mtx, local, model, n, out);
    };
    // Parts 3 and 6 turn with the barrel angle unkB4 that autogunTick advances. Part 4 only
    // follows the pitch.
    node(3, true);
    node(4, false);
    node(6, true);
}
