// Driving the tank: entering and leaving, the hull, turret and gun, seating, sounds, the body.
#include "game/player/tolvtank.h"

#include <cmath>

#include "audio/music.h"
#include "audio/sfx.h"
#include "game/chr/chrrecord.h"
#include "game/player/ammo.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/tank_sound.h"
#include "game/player/weapon_change.h"
#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvcamhelp.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propinteract.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "game/prop/objmotion.h"
#include "game/prop/propbounds.h"
#include "region.h"
#include "weak_refs.h"

// Moves the current player with the tank while g_PlayerIsInTank is set. Entering copies the tank
// record's angles, floor and rounds into globals and filter states; tolvviewTankDriveTick works
// from those and, once the driver is seated, writes angles and floor back to the record.
// g_EnterTankAudioState carries the sequence: 0 while seatingBlend brings the driver in, then 2
// for engine sounds and driving. When driving, the driver's collision position leads and the tank
// body is placed from it. After leaving, tolvviewTankSoundsIdle fades the engine over repeated
// calls.
f32 g_TankTurretAngle = 0;
f32 g_TankTurretTurn = 0;
f32 g_TankTurnSpeed = 0;
s32 g_TankDamagePenaltyTicks = 0;
// Not kept within one turn: the filter follows a target unwrapped around this value, so a turret
// that keeps turning takes it past 2 pi or below 0. Code that needs a plain heading wraps it.
f32 g_TankTurretOrientationAngleRad = 0;
f32 g_TankTurretVerticalAngle = 0;
f32 g_TankEnteringSitHeight = 0;
coord3d g_TankEntryPosition = {};
f32 g_TankEntryTheta = 0, g_TankEntryVerta = 0;

namespace {

constexpr bool kPal = kRegion.pal;
constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kTwoPi = 2 * kPi;
constexpr f32 kDegToRad = 0.0174533f;
// Each smoother runs state = keep * state + target once a tick and shows gain * state. Keep and
// gain add up to 1, so it settles on the target itself; change them together. The PAL pair gives
// the same speed in seconds: 0.92 to the power 60/50 is 0.9048.
constexpr f32 kTurretKeep = kPal ? 0.9048f : 0.92f;
constexpr f32 kTurretGain = kPal ? 0.0952f : 0.08f;
constexpr f32 kElevationKeep = kPal ? 0.9284f : 0.94f;
constexpr f32 kElevationGain = kPal ? 0.0716f : 0.06f;
constexpr f32 kFloorKeep = 0.83f;
constexpr f32 kFloorGain = 0.17f;
constexpr s32 kPenaltyTicks = kPal ? 75 : 90;
constexpr s32 kAmmoTank = 28;
constexpr s16 kSfxDrive = 0x3E, kSfxIdle = 0x41, kSfxEngineStart = 0x42;
constexpr s16 kSfxCrush1 = 0xB7, kSfxCrush2 = 0xD5;
constexpr s32 kSfxVolumeEvent = 8;

// The turret's heading filter and the filtered turret turn, the gun's elevation filter, the
// tank's floor smoother and the engine's volume while it fades out.
f32 s_turretFilter = 0;
f32 s_turretTurnFilter = 0;
f32 s_elevationFilter = 0;
// Holds the filter's sum and not a height: a floor at 34 settles at 34 / 0.17 = 200.
f32 s_tankFloor = 0;
f32 s_engineVolume = 0;

ALSoundState*& driveSound() {
    return g_TankSfxState[0];
}
ALSoundState*& idleSound() {
    return g_TankSfxState[1];
}

ALBankAlt_s* bank() {
    return reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr);
}

// fmod keeps the sign of its input, so a negative remainder gets one turn added: -0.5 becomes
// about 5.78.
f32 wrap2Pi(f32 a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

f32 wrap360(f32 a) {
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

// The type checks come before the cast because only a tank's object has the TankRecord layout;
// callers take null as not a tank.
TankRecord* tankRecord(PropRecord* prop) {
    return prop && prop->type == PROP_TYPE_OBJ && prop->obj && prop->obj->header.type == PROPDEF_TANK
               ? reinterpret_cast<TankRecord*>(prop->obj)
               : nullptr;
}

bool shellsInHand() {
    return getCurrentPlayerWeaponId(0) == ITEM_TANKSHELLS;
}

// The rotated model offset added to a position.
coord3d offsetFrom(const coord3d& at) {
    return {{at.x + g_TankModelPositionOffset.x, at.y + g_TankModelPositionOffset.y,
             at.z + g_TankModelPositionOffset.z}};
}

// The collision move of the player (the tank when seated) by (dx, dz).
void moveBy(f32 dx, f32 dz) {
    if (!g_CurrentPlayer->field_488.current_tile_ptr || (dx == 0 && dz == 0)) {
        return;
    }
    coord3d move = {{dx, 0, dz}};
    tolvviewCalcUpdatePlayerCollision(&move, 0);
}

void setVolume(ALSoundState* s, f32 volume) {
    if (s) {
        sndCreatePostEvent(s, kSfxVolumeEvent, static_cast<s32>(volume));
    }
}

// Runs from the g_TankEntry values to the seated pose in 45 ticks. The cosine gives a weight e
// that falls from 1 to 0 with a soft start and end: a quarter of the way in it is still 0.85,
// halfway 0.5.
void seatingBlend(player* p, f32 ticks) {
    collision434& col = p->field_488;
    g_TankEnteringSitHeight += ticks / 45.0f;
    if (g_TankEnteringSitHeight > 1) {
        g_TankEnteringSitHeight = 1;
    }
    const f32 e = (1 + std::cos(kPi * g_TankEnteringSitHeight)) / 2;
    g_TankEnteringSitHeightRemain = e;
    if (g_PlayerTankProp) {
        const coord3d seat = offsetFrom(g_PlayerTankProp->pos);
        const f32 x = g_TankEntryPosition.x * e + seat.x * (1 - e);
        const f32 z = g_TankEntryPosition.z * e + seat.z * (1 - e);
        // The blend gives an absolute position, so the move is whatever is still missing from
        // where collision left the driver; a blocked step is asked for again on the next call.
        moveBy(x - col.collision_position.x, z - col.collision_position.z);
    }
    // The yaw turns the short way round to the turret's heading.
    const f32 aim = wrap360((g_TankOrientationAngle + g_TankTurretOrientationAngleRad) / kDegToRad);
    // Entering at 10 with an aim of 350 gives 340, which becomes -20, so the view swings back
    // through 0.
    f32 turn = aim - g_TankEntryTheta;
    turn -= turn > 180 ? 360 : (turn < -180 ? -360 : 0);
    p->vv_theta = wrap360(g_TankEntryTheta + turn * (1 - e));
    const f32 pitch = p->vv_verta < -20 ? -20.0f : p->vv_verta;
    p->vv_verta = g_TankEntryVerta * e + pitch * (1 - e);
    if (g_TankEnteringSitHeight >= 1) {
        g_EnterTankAudioState = 1;
        // Getting back in before the engine has faded finds this slot still held: no second start
        // sound then, just the volume set to 25000. engineSounds likewise starts the idle sound
        // only once the slot is empty.
        if (!idleSound()) {
            sndPlaySfx(bank(), kSfxEngineStart, &idleSound());
        }
        s_engineVolume = 25000;
        setVolume(idleSound(), s_engineVolume);
        g_EnterTankAudioState = 2;
    }
}

// The stronger of driving and turning sets v, so turning on the spot is heard too. Speeds of 3
// forward and 0.03 turning give 0.2 and 0.1, so v is 0.2: the drive sound gets 20000 + 0.05 *
// 12767 / 0.75 = 20851 and the idle sound 25000 + 0.2 * 7767 / 0.9 = 26726. Both curves reach
// 32767 at 0.9 without a jump.
void engineSounds(player* p) {
    const f32 forward = std::fabs(p->speedforwards) / 15.0f, turn = std::fabs(p->speedtheta) / 0.3f;
    f32 v = forward > turn ? forward : turn;
    v = v > 1 ? 1 : v;
    if (v == 0) {
        if (driveSound()) {
            sndDeactivate(driveSound());
            driveSound() = nullptr;
        }
    } else {
        if (!driveSound() && !lvlGetControlsLockedFlag()) {
            sndPlaySfx(bank(), kSfxDrive, &driveSound());
        }
        setVolume(driveSound(), v < 0.15f  ? 20000 * v / 0.15f
                                : v < 0.9f ? 20000 + (v - 0.15f) * 12767 / 0.75f
                                           : 32767.0f);
    }
    if (!idleSound()) {
        sndPlaySfx(bank(), kSfxIdle, &idleSound());
    }
    s_engineVolume = v < 0.9f ? 25000 + v * 7767 / 0.9f : 32767.0f;
    setVolume(idleSound(), s_engineVolume);
}

// What the tank runs over: dying characters are crushed once, objects it overlaps destroyed.
void runOver(PropRecord* tank) {
    // The footprint is taken at tank->pos, so the caller has to place the tank for this frame
    // first.
    rect4f footprint{};
    tolvviewGetTankCollisionBounds(&footprint, &tank->pos, g_TankOrientationAngle);
    for (PropRecord* prop = g_ActivePropsTail; prop; prop = prop->prev) {
        if (prop == tank) {
            continue;
        }
        if (prop->type == PROP_TYPE_CHR && prop->chr) {
            ChrRecord* chr = prop->chr;
            coord2d* outline = nullptr;
            s32 count = 0;
            chraiGetCollisionBoundsWithoutY(prop, &outline, &count);
            const bool inside = chrpropTestPointInPolygon(&prop->pos, footprint.corner, 4) ||
                                (outline && count > 0 &&
                                 chrobjTestPolygonsTouchingOrOverlap2D(outline, count, footprint.corner, 4));
            // The flag limits this to one crush per character. It stays clear while the controls
            // are locked, so a character still dying under the tank afterwards can be crushed
            // then.
            if (inside && chr->actiontype == ACT_DIE && !(chr->chrflags & CHRFLAG_01000000) &&
                !lvlGetControlsLockedFlag()) {
                chr->chrflags |= CHRFLAG_01000000;
                // Remainder 0 plays the first sound, 2 the second and 1 both: a value of 7 plays
                // both.
                const s32 which = D_80048380 % 3;
                if (which == 0 || which == 1) {
                    sndPlaySfx(bank(), kSfxCrush1, nullptr);
                }
                if (which == 1 || which == 2) {
                    sndPlaySfx(bank(), kSfxCrush2, nullptr);
                }
            }
        } else if (prop->type == PROP_TYPE_OBJ && prop->obj) {
            coord2d* outline = nullptr;
            s32 count = 0;
            chraiGetCollisionBoundsWithoutY(prop, &outline, &count);
            if (outline && count > 0 &&
                chrobjTestPolygonsTouchingOrOverlap2D(outline, count, footprint.corner, 4)) {
                maybe_detonate_object_and_its_children(prop, 10000, &prop->pos, ITEM_TANKSHELLS,
                                                       get_cur_playernum());
                // Set and not added to, so hitting several objects at once costs no more than one
                // full penalty.
                g_TankDamagePenaltyTicks = kPenaltyTicks;
            }
        }
    }
}

// The tank body follows the driver: its record's angles, position, tile and floor.
void tankBodyUpdate(player* p) {
    PropRecord* tank = g_PlayerTankProp;
    TankRecord* rec = tankRecord(tank);
    if (!rec) {
        return;
    }
    rec->is_firing_tank = shellsInHand() && get_hands_firing_status(0) ? 1 : 0;
    rec->turret_orientation_angle = g_TankTurretOrientationAngleRad;
    rec->turret_vertical_angle = g_TankTurretVerticalAngle;
    rec->tank_orientation_angle = g_TankOrientationAngle;
    const coord3d at = offsetFrom(p->field_488.collision_position);
    StandTile* tile = tank->stan;
    if (tile) {
        walkTilesBetweenPoints_NoCallback(&tile, tank->pos.x, tank->pos.z, at.x, at.z);
        tank->stan = tile;
    }
    // Without a tile the last smoothed height stands in for the floor, which leaves the smoother
    // at rest: 0.83 * 200 + 34 = 200.
    const f32 floor = tile ? stanGetPositionYValue(tile, at.x, at.z) : rec->stan_y;
    for (s32 i = 0; i < g_ClockTimer; i++) {
        s_tankFloor = kFloorKeep * s_tankFloor + floor;
    }
    rec->stan_y = kFloorGain * s_tankFloor;
    // The model's lowest point is the object code's; without it the hull sits on the floor.
    tank->pos = {{at.x, rec->stan_y + 4.0f, at.z}};
    runOver(tank);
}

} // namespace

// Clears the filter states along with the angles they show, since a leftover state would pull the
// angle away from 0 on the next step. The in-tank flag, the tank prop and the sound slots are not
// touched here.
void tolvtankReset(void) {
    g_TankTurretAngle = g_TankTurretTurn = g_TankTurnSpeed = 0;
    g_TankDamagePenaltyTicks = 0;
    g_TankTurretOrientationAngleRad = g_TankTurretVerticalAngle = 0;
    g_TankEnteringSitHeight = 0;
    g_TankEntryPosition = {};
    g_TankEntryTheta = g_TankEntryVerta = 0;
    g_TankModelPositionOffset = {};
    s_turretFilter = s_turretTurnFilter = s_elevationFilter = s_tankFloor = s_engineVolume = 0;
}

s32 isTolvInTank(void) {
    return g_PlayerIsInTank;
}

// g_PlayerTankProp still names the last tank after leaving, so the flag decides whether it counts.
PropRecord* get_ptr_for_players_tank(void) {
    return g_PlayerIsInTank ? g_PlayerTankProp : nullptr;
}

// A unit vector from hull plus turret heading and the gun's elevation. Heading 0 with a level gun
// gives (0, 0, 1), and a quarter turn gives (-1, 0, 0), the same sense in which the hull drives.
void tolvviewSet3dCoord7F07CEB0(coord3d* out) {
    const f32 f = wrap2Pi(g_TankOrientationAngle + g_TankTurretOrientationAngleRad);
    const f32 v = g_TankTurretVerticalAngle;
    *out = {{-std::sin(f) * std::cos(v), std::sin(v), std::cos(f) * std::cos(v)}};
}

f32 tolvviewGet8003646CRad(void) {
    return g_TankTurretVerticalAngle;
}

s32 sub_GAME_7F07CDD4(coord3d* dest, f32 heading, StandTile** tile) {
    const collision434& col = g_CurrentPlayer->field_488;
    // The line test works on a copy, so the caller's tile changes only when both tests pass.
    StandTile* t = *tile;
    if (!t || !stanTestLineUnobstructed(&t, col.collision_position.x, col.collision_position.z, dest->x,
                                        dest->z, 0, 0, 0, 0, 0)) {
        return 0;
    }
    if (!tolvviewCallTankCollisionStatus(dest, t, heading)) {
        return 0;
    }
    *tile = t;
    return 1;
}

// Anything but a tank returns before any state changes. The rounds move from the record to the
// player and the record is zeroed, so they cannot be collected twice. The shells are added to the
// inventory but not put in the hand here.
void tolvviewEnterTank(PropRecord* tank) {
    player* p = g_CurrentPlayer;
    TankRecord* rec = tankRecord(tank);
    if (!rec) {
        return;
    }
    tolvinvAddInvItem(ITEM_TANKSHELLS);
    add_ammo_to_weapon(ITEM_TANKSHELLS, rec->unkD8);
    rec->unkD8 = 0;
    g_PlayerIsInTank = 1;
    g_EnterTankAudioState = 0;
    g_PlayerTankProp = tank;
    g_TankTurretVerticalAngle = rec->turret_vertical_angle;
    // Filter states start at angle / gain so that the first step shows the record's angle without
    // a jump: with a gain of 0.06, 0.3 gives 5, and 0.94 * 5 + 0.3 is 5 again.
    s_elevationFilter = rec->turret_vertical_angle / kElevationGain;
    g_TankTurretAngle = g_TankTurretOrientationAngleRad = rec->turret_orientation_angle;
    s_turretFilter = rec->turret_orientation_angle / kTurretGain;
    s_turretTurnFilter = 0;
    g_TankOrientationAngle = rec->tank_orientation_angle;
    s_tankFloor = rec->stan_y / kFloorGain;
    g_TankEntryTheta = p->vv_theta;
    g_TankEntryVerta = p->vv_verta;
    g_TankEntryPosition = p->field_488.collision_position;
    g_TankEnteringSitHeight = 0;
    g_TankEnteringSitHeightRemain = 1;
    g_TankTurnSpeed = 0;
    g_TankTurretTurn = 0;
    p->speedsideways = p->speedforwards = p->speedtheta = 0;
    p->crouchpos = CROUCH_HALF;
    g_TankDamagePenaltyTicks = 0;
    tolvviewTankModelRotationRelated();
}

void tolvviewLeaveTank(void) {
    player* p = g_CurrentPlayer;
    // Read before the weapon change is requested, so the request cannot alter the answer.
    const bool inHand = shellsInHand();
    // The rounds go back into the tank: the reserve and, with the shells in hand, the magazine.
    if (TankRecord* rec = tankRecord(g_PlayerTankProp); rec) {
        rec->unkD8 = currentPlayerGetAmmoCount(kAmmoTank);
    }
    if (inHand) {
        gunRequestHandWeaponChange(0, get_next_weapon_in_cycle_for_hand(0, 1), 1);
    }
    tolvinvRemoveItemByID(ITEM_TANKSHELLS);
    g_PlayerIsInTank = 0;
    if (TankRecord* rec = tankRecord(g_PlayerTankProp)) {
        rec->is_firing_tank = 0;
    }
    p->speedsideways = p->speedforwards = p->speedtheta = 0;
    p->tolvshotspeed = {};
    p->crouchpos = CROUCH_STAND;
}

// The drive sound stops at once; the engine loses 1000 of volume a tick, so from 25000 it ends
// after 25 ticks. It has to be called repeatedly for the fade to finish.
void tolvviewTankSoundsIdle(void) {
    if (driveSound()) {
        sndDeactivate(driveSound());
        driveSound() = nullptr;
    }
    if (idleSound()) {
        s_engineVolume -= 1000.0f * g_GlobalTimerDelta;
        if (s_engineVolume <= 0) {
            s_engineVolume = 0;
            sndDeactivate(idleSound());
            idleSound() = nullptr;
        } else {
            setVolume(idleSound(), s_engineVolume);
        }
    }
}

// The order matters: hull, turret and view angles first, then the seating or the sounds, then the
// move along the new heading, and the tank body last so that it follows the final position.
void tolvviewTankDriveTick(void) {
    player* p = g_CurrentPlayer;
    collision434& col = p->field_488;
    const f32 t = g_GlobalTimerDelta;
    const s32 n = g_ClockTimer;
    // The hull turns unless its footprint would collide at the new heading.
    const f32 heading = wrap2Pi(g_TankOrientationAngle + p->speedtheta * t * 3.5f * kDegToRad);
    if (tolvviewCallTankCollisionStatus(&col.collision_position, col.current_tile_ptr, heading)) {
        g_TankOrientationAngle = heading;
    }
    // The turret follows the aim through its filter and keeps its heading when it would collide.
    g_TankTurretAngle = wrap2Pi(g_TankTurretAngle + g_TankTurretTurn);
    const f32 turn = p->speedtheta * 3.5f * kDegToRad;
    // Aims four ticks of hull turn ahead. The loops then bring the target within half a turn of
    // the shown angle: shown 6.2 and target 0.1 become 6.2 and 6.38, a small step forward and not
    // a swing back.
    f32 target = turn * 4 + g_TankTurretAngle;
    while (target - g_TankTurretOrientationAngleRad > kPi) {
        target -= kTwoPi;
    }
    while (target - g_TankTurretOrientationAngleRad < -kPi) {
        target += kTwoPi;
    }
    // The filter's state moves with the shown heading's whole turns.
    s_turretFilter = g_TankTurretOrientationAngleRad / kTurretGain;
    const f32 oldShown = g_TankTurretOrientationAngleRad;
    const f32 oldFilter = s_turretFilter;
    for (s32 i = 0; i < n; i++) {
        s_turretFilter = kTurretKeep * s_turretFilter + target;
        s_turretTurnFilter = kTurretKeep * s_turretTurnFilter + g_TankTurretTurn;
    }
    g_TankTurretOrientationAngleRad = kTurretGain * s_turretFilter;
    // The new angle is already in the global when the test runs. On a collision the angle and its
    // filter state go back together; restoring one alone would make them disagree.
    if (!tolvviewCallTankCollisionStatus(&col.collision_position, col.current_tile_ptr,
                                         g_TankOrientationAngle)) {
        g_TankTurretOrientationAngleRad = oldShown;
        s_turretFilter = oldFilter;
    }
    // During seating the yaw belongs to seatingBlend, so it is not set here.
    if (g_EnterTankAudioState != 0) {
        const f32 yaw = 4 * turn + g_TankOrientationAngle + g_TankTurretOrientationAngleRad +
                        4 * kTurretGain * s_turretTurnFilter;
        p->vv_theta = wrap360(yaw / kDegToRad);
    }
    // The model's offset turns with the hull; the driver moves by the change.
    const coord3d before = g_TankModelPositionOffset;
    tolvviewTankModelRotationRelated();
    // Moving by old minus new offset keeps position plus offset constant, which is where
    // tankBodyUpdate puts the hull: an offset going from 100 to 90 moves the driver by 10. The
    // hull thus turns about its own place.
    moveBy(before.x - g_TankModelPositionOffset.x, before.z - g_TankModelPositionOffset.z);
    if (g_EnterTankAudioState == 0) {
        seatingBlend(p, t);
    } else if (g_EnterTankAudioState == 2) {
        engineSounds(p);
    }
    tolvviewApplyVertaTheta();
    // The gun's elevation.
    f32 elevation = shellsInHand() ? (p->vv_verta + 10.0f) * kDegToRad : 0.0f;
    elevation = elevation < -0.0872665f ? -0.0872665f : (elevation > 0.436332f ? 0.436332f : elevation);
    for (s32 i = 0; i < n; i++) {
        s_elevationFilter = kElevationKeep * s_elevationFilter + elevation;
    }
    g_TankTurretVerticalAngle = kElevationGain * s_elevationFilter;
    // Breath recovers; the walk idles.
    p->tolvbreathing -= 0.75f * t / 2700.0f;
    p->tolvbreathing = p->tolvbreathing < 0 ? 0 : p->tolvbreathing;
    tolvviewMoveAnimationTick(0, 0, 0);
    // The hull moves along its heading; once seated the speed becomes the ground speed made.
    if (g_EnterTankAudioState == 2) {
        const f32 h = kTwoPi - g_TankOrientationAngle;
        const coord3d from = col.collision_position;
        moveBy(std::sin(h) * p->speedforwards * t, std::cos(h) * p->speedforwards * t);
        if (t > 0) {
            const f32 dx = col.collision_position.x - from.x, dz = col.collision_position.z - from.z;
            // A blocked tank loses its speed: at -6 over 2 ticks it asks for 12 units, and if only
            // 4 are made the speed becomes -2. The check on t avoids dividing by zero.
            const f32 made = std::sqrt(dx * dx + dz * dz) / t;
            p->speedforwards = p->speedforwards < 0 ? -made : made;
        }
        tankBodyUpdate(p);
    }
}
