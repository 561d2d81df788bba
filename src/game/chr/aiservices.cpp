/*
 * Tests and actions for one character: measuring distances and angles, setting flags, starting
 * animations and walks, choosing presets, throwing grenades, dropping items and spawning others.
 * Character ids and pads are looked up relative to the calling record, and a failed lookup mostly
 * ends in 0, null or -1 rather than an error. Searches leave their result in the character's
 * chrpreset1 or padpreset1, for later calls to use. Both spawn-at-pad and spawn-at-character go
 * through chrSpawnAtCoord, which has chrAdjustPosForSpawn find a free spot, off screen unless the
 * flags allow otherwise, before a model is made. Stage flags sit in one global register shared by
 * the whole stage.
 */
#include "game/chr/aiservices.h"

#include <algorithm>
#include <cmath>

#include "base/random.h"
#include "game/chr/ailist.h"
#include "game/chr/chr_body.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrlv_course.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrlv_travel.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "game/math/matrix.h"
#include "game/player/gun_aim.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvview.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objects.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/objhittest.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propids.h"
#include "game/prop/propinteract.h"
#include "game/stage/bg.h"
#include "game/stage/bg_vis.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "game/stage/path.h"
#include "game/stage/setup.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "options/diagnostics.h"
#include "region.h"

namespace {

constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kQuarterTurn = kPi / 2.0f;
// Ten seconds of ticks.
constexpr s32 kRecentTicks = 10 * static_cast<s32>(kRegion.ticksPerSecond);
constexpr s32 kChaseLimit = 9;
constexpr f32 kGrenadeMinDistance = 10.0f;
constexpr u32 kRuntimeGrenadeDrawn = 0x800;
// The dropped item's timer: three seconds of the region's ticks.
constexpr s16 kDropTimer = 3 * static_cast<s16>(kRegion.ticksPerSecond);
constexpr f32 kSpawnRadius = 20.0f;
constexpr f32 kSpawnStep = 60.0f;
constexpr s32 kSpawnCandidates = 8;
constexpr u32 kSpawnVolumeTypes = 31;
constexpr u32 kSpawnLineTypes = 19;
constexpr f32 kScreenMargin = 200.0f;
constexpr s32 kMinFreeSlots = 3;
// These two codes pick a waypoint on the way to the player instead of a compass direction, so
// presetFromWaypoints handles them before directionTurn could see them.
constexpr s32 kMethodRouteMiddle = 16;
constexpr s32 kMethodNextStep = 32;
// Start, middle and end: with exactly three waypoints, route[1] is the middle one.
constexpr s32 kRouteLength = 3;
constexpr f32 kTargetedSphere = 0.8f;
// What blocks the way round a corner to the player: objects, doors, path blockers and what
// guards cannot see through.
constexpr u32 kCornerPathTypes = CDTYPE_OBJS | CDTYPE_DOORS | CDTYPE_PATHBLOCKER | CDTYPE_AIOPAQUE;

// Brings an angle into 0 up to but not including a full turn. fmod keeps the sign of its input, so
// -1 stays -1 and becomes about 5.28. A tiny negative value plus kTwoPi can round to kTwoPi
// itself, which the last line turns into 0 to keep the upper bound exclusive.
f32 wrap(f32 a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0f) {
        a += kTwoPi;
    }
    return a >= kTwoPi ? 0.0f : a;
}

f32 distance(const coord3d& a, const coord3d& b) {
    const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Without a model there is no rotation to read, so the character counts as facing angle 0, which
// is +z.
f32 facing(ChrRecord* chr) {
    return chr->model != nullptr ? getsubroty(chr->model) : 0.0f;
}

// -1 means no room. Callers must check for a room of 0 or more before comparing two results, or
// two missing rooms would match.
s32 propRoom(const PropRecord* prop) {
    return prop != nullptr && prop->stan != nullptr ? prop->stan->room : -1;
}

s32 padRoom(ChrRecord* chr, s32 pad) {
    const PadRecord* p = chraiGetPad(chr, pad);
    return p != nullptr && p->stan != nullptr ? p->stan->room : -1;
}

// A character that is there to act on: found, with a model and a prop.
ChrRecord* findPresent(ChrRecord* self, s32 id) {
    ChrRecord* chr = chrFindById(self, id);
    return chr != nullptr && chr->model != nullptr && chr->prop != nullptr ? chr : nullptr;
}

// The waypoint table has no stored length; a negative padID ends it. The count is used to bound
// neighbour indices.
s32 waypointCount() {
    s32 n = 0;
    for (const waypoint* w = g_CurrentSetup.pathwaypoints; w != nullptr && w->padID >= 0; w++) {
        n++;
    }
    return n;
}

// The turn a direction code asks for.
f32 directionTurn(s32 method) {
    switch (method) {
    case 1:
        return kPi;
    case 2:
        return kPi / 2.0f;
    case 4:
        return 3.0f * kPi / 2.0f;
    default:
        return 0.0f;
    }
}

// Writes padpreset1 only on success, so a return of 0 leaves the old preset in place. The two
// route methods ignore pos, stan and dir and go from the character to the player, so both public
// callers get the same result for them. The other methods search around pos in the direction dir.
s32 presetFromWaypoints(ChrRecord* chr, coord3d* pos, StandTile* stan, f32 dir, s32 method) {
    if (method == kMethodRouteMiddle || method == kMethodNextStep) {
        PropRecord* target = getCurrentPlayerProp();
        if (chr->prop == nullptr || target == nullptr) {
            return 0;
        }
        waypoint* from = chrlvStanPathRelated(&chr->prop->pos, chr->prop->stan);
        waypoint* to = chrlvStanPathRelated(&target->pos, target->stan);
        if (from == nullptr || to == nullptr) {
            return 0;
        }
        if (method == kMethodRouteMiddle) {
            // One entry more than the length asked for, all null at first. Any return other than
            // exactly 3 is refused, since only then is route[1] known to lie between the two ends.
            waypoint* route[kRouteLength + 1] = {};
            if (waypointFindRoute(from, to, route, kRouteLength) != kRouteLength || route[1] == nullptr) {
                return 0;
            }
            chr->padpreset1 = static_cast<s16>(route[1]->padID);
            return 1;
        }
        waypoint* next = waypointFindNextStepToward(from, to);
        if (next == nullptr) {
            return 0;
        }
        chr->padpreset1 = static_cast<s16>(next->padID);
        return 1;
    }
    const s32 pad = chrlvFindPathNeighborRelated(pos, stan, dir, method);
    if (pad < 0) {
        return 0;
    }
    chr->padpreset1 = static_cast<s16>(pad);
    return 1;
}

// The spot is free of walls and props.
bool volumeFree(coord3d* pos, StandTile* stan) {
    // The test takes the tile by address, so a local copy keeps the caller's tile pointer
    // unchanged.
    StandTile* t = stan;
    // No height band: walls and prop outlines only.
    return stanTestVolume(&t, pos->x, pos->z, kSpawnRadius, kSpawnVolumeTypes, 0.0f, 1.0f) ==
           STAN_COLLISION_NONE;
}

bool isGrenade(const PropRecord* prop) {
    return prop != nullptr && prop->type == PROP_TYPE_WEAPON && prop->weapon != nullptr &&
           prop->weapon->weaponnum == ITEM_GRENADE;
}

} // namespace

// ---- distances and angles ----

f32 chrGetDistanceToPad(ChrRecord* chr, s32 pad) {
    const PadRecord* p = chraiGetPad(chr, pad);
    return p != nullptr && chr->prop != nullptr ? distance(chr->prop->pos, p->pos) : 0.0f;
}

f32 chrGetDistanceFromTolvToPad(ChrRecord* chr, s32 pad) {
    const PadRecord* p = chraiGetPad(chr, pad);
    const PropRecord* player = getCurrentPlayerProp();
    return p != nullptr && player != nullptr ? distance(player->pos, p->pos) : 0.0f;
}

f32 chrGetDistanceToChr(ChrRecord* chr, s32 id) {
    ChrRecord* target = findPresent(chr, id);
    return target != nullptr && chr->prop != nullptr ? distance(chr->prop->pos, target->prop->pos) : 0.0f;
}

// Angle of the player relative to the way the character faces, from 0 up to a full turn. atan2
// takes x before z, so 0 points along +z and a quarter turn along +x. With the player straight
// along +x and the character turned by a quarter turn, the result is 0: dead ahead.
f32 chrGetAngleToTolv(ChrRecord* chr) {
    const PropRecord* p = getCurrentPlayerProp();
    if (p == nullptr || chr->prop == nullptr) {
        return 0.0f;
    }
    return wrap(std::atan2(p->pos.x - chr->prop->pos.x, p->pos.z - chr->prop->pos.z) - facing(chr));
}

// The reverse view: where the character stands relative to the player's yaw. Near 0, or just under
// a full turn, it is in front of the player.
f32 chrGetAngleFromTolv(ChrRecord* chr) {
    const PropRecord* p = getCurrentPlayerProp();
    if (p == nullptr || chr->prop == nullptr) {
        return 0.0f;
    }
    return wrap(std::atan2(chr->prop->pos.x - p->pos.x, chr->prop->pos.z - p->pos.z) -
                tolvviewGetPlayerYawRadians());
}

// Returns an angle, not a distance: the turn from the character's facing to pos, worked out as in
// chrGetAngleToTolv.
f32 get_distance_actor_to_position(ChrRecord* chr, coord3d* pos) {
    if (chr->prop == nullptr) {
        return 0.0f;
    }
    return wrap(std::atan2(pos->x - chr->prop->pos.x, pos->z - chr->prop->pos.z) - facing(chr));
}

// ---- flags and signals ----

void chrSetFlags2(ChrRecord* chr, u8 bits) {
    chr->flags2 |= bits;
}
void chrUnsetFlags2(ChrRecord* chr, u8 bits) {
    // ~ widens the u8 to int and sets the upper bits, so the cast trims the mask back to eight
    // bits.
    chr->flags2 &= static_cast<u8>(~bits);
}
s32 chrHasFlags2(ChrRecord* chr, u8 bits) {
    return (chr->flags2 & bits) != 0 ? 1 : 0;
}
// Returns the record it found, so null tells the caller that the id matched nobody and no flag was
// changed.
ChrRecord* chrSetFlags2ById(ChrRecord* self, s32 id, u8 bits) {
    ChrRecord* t = chrFindById(self, id);
    if (t != nullptr) {
        chrSetFlags2(t, bits);
    }
    return t;
}
ChrRecord* chrUnsetFlags2ById(ChrRecord* self, s32 id, u8 bits) {
    ChrRecord* t = chrFindById(self, id);
    if (t != nullptr) {
        chrUnsetFlags2(t, bits);
    }
    return t;
}
s32 chrHasFlags2ById(ChrRecord* self, s32 id, u8 bits) {
    ChrRecord* t = chrFindById(self, id);
    return t != nullptr ? chrHasFlags2(t, bits) : 0;
}

// The character plays no part: the bits go into the global register, so a flag set through one
// character is seen through every other. The work is done in u32 so that the top bit is handled as
// a plain bit.
void chrSetStageFlags(ChrRecord* /*chr*/, u32 bits) {
    objectiveregisters1 = static_cast<s32>(static_cast<u32>(objectiveregisters1) | bits);
}
void chrUnsetStageFlags(ChrRecord* /*chr*/, u32 bits) {
    objectiveregisters1 = static_cast<s32>(static_cast<u32>(objectiveregisters1) & ~bits);
}
s32 chrHasStageFlag(ChrRecord* /*chr*/, u32 bits) {
    return (static_cast<u32>(objectiveregisters1) & bits) != 0 ? 1 : 0;
}

// A stamp of 0 means the target has not been seen, hence the > 0 test before the age is worked
// out. The limit is exclusive: at 60 ticks a second, an age of 599 ticks counts as recent and 600
// does not.
s32 chrSawTargetRecently(ChrRecord* chr) {
    return chr->lastseetarget60 > 0 && g_GlobalTimer - chr->lastseetarget60 < kRecentTicks ? 1 : 0;
}
s32 chrHeardTargetRecently(ChrRecord* chr) {
    return chr->lastheartarget60 > 0 && g_GlobalTimer - chr->lastheartarget60 < kRecentTicks ? 1 : 0;
}
s32 chrIsHearingTolv(ChrRecord* chr) {
    return (chr->hidden & CHRHIDDEN_ALERT_GUARD_RELATED) != 0 ? 1 : 0;
}
s32 chrIfNearMiss(ChrRecord* chr) {
    return (chr->chrflags & CHRFLAG_NEAR_MISS) != 0 ? 1 : 0;
}
// The field is negative while nothing has been seen, so 0 is a valid value and counts as a
// sighting. chrSawDeath reads its field the same way.
s32 chrSawInjury(ChrRecord* chr) {
    return chr->chrseeshot >= 0 ? 1 : 0;
}
s32 chrSawDeath(ChrRecord* chr) {
    return chr->chrseedie >= 0 ? 1 : 0;
}
u8 chrGetNumArghs(ChrRecord* chr) {
    return static_cast<u8>(chr->numarghs);
}
u8 chrGetNumCloseArghs(ChrRecord* chr) {
    return static_cast<u8>(chr->numclosearghs);
}
s32 chrCanHearAlarm(ChrRecord* /*chr*/) {
    return alarmIsActive();
}

// Besides zeroing the count, marks the timer as active in the hidden flags.
void chrRestartTimer(ChrRecord* chr) {
    chr->timer60 = 0;
    chr->hidden |= CHRHIDDEN_TIMER_ACTIVE;
}
// Converts ticks to seconds, so 90 ticks at 60 a second give 1.5.
f32 chrGetTimer(ChrRecord* chr) {
    return static_cast<f32>(chr->timer60) / kRegion.ticksPerSecond;
}

// ---- starters ----

s32 chraiStopAnimation(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr)) {
        return 0;
    }
    chrlvKneelingAnimationRelated(chr);
    chr->act_stand.checkfacingwall = 1;
    return 1;
}

s32 chrTrySurprisedOneHand(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr)) {
        return 0;
    }
    chrlvActorShuffleFeet(chr);
    return 1;
}

s32 chrTrySurprisedSurrender(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr)) {
        return 0;
    }
    chrlvSurrenderAnimationRelated(chr);
    return 1;
}

s32 chrTrySurprisedLookAround(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr)) {
        return 0;
    }
    chrlvActorLookFlustered(chr);
    return 1;
}

s32 check_if_able_to_then_kneel(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr)) {
        return 0;
    }
    chrKneelChooseAnimation(chr);
    return 1;
}

s32 chrTrySurrender(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr)) {
        return 0;
    }
    // A character already surrendering still gets 1, but the action isn't begun a second time.
    if (chr->actiontype != ACT_SURRENDER) {
        chrlvActorThrowWeaponSurrender(chr);
    }
    return 1;
}

// Unlike the starters above, has no dead-or-shot check, so it also works on a body.
s32 chrFadeOut(ChrRecord* chr) {
    chrlvActorFadeAway(chr);
    return 1;
}

// Refuses once more than kChaseLimit guards have seen the player recently: with a count of 9 the
// character still goes, with 10 it does not. Otherwise the result is that of the course plotting,
// which can fail too.
s32 chrGoToTolv(ChrRecord* chr, s32 speed) {
    PropRecord* target = getCurrentPlayerProp();
    if (!chrIsNotDeadOrShot(chr) || g_SeenTolvRecentlyGuardCount > kChaseLimit || target == nullptr) {
        return 0;
    }
    return plot_course_for_actor(chr, &target->pos, target->stan, speed);
}

// Heads for where the target stands at the time of the call, under the same crowd limit as
// chrGoToTolv, although the goal is another character.
s32 chrGoToChr(ChrRecord* chr, s32 id, s32 speed) {
    if (!chrIsNotDeadOrShot(chr) || g_SeenTolvRecentlyGuardCount > kChaseLimit) {
        return 0;
    }
    ChrRecord* target = findPresent(chr, id);
    if (target == nullptr) {
        return 0;
    }
    return plot_course_for_actor(chr, &target->prop->pos, target->prop->stan, speed);
}

// Needs an intact object at the pad, so a destroyed alarm can't be used. Only the animation is
// started here.
s32 chrTryStartAlarm(ChrRecord* chr, s32 pad) {
    const s32 resolved = chrResolvePadId(chr, pad);
    if (!chrIsNotDeadOrShot(chr)) {
        return 0;
    }
    ObjectRecord* obj = scan_position_data_table_for_normal_object_at_preset(resolved);
    if (obj == nullptr || !objIsHealthy(obj)) {
        return 0;
    }
    chrStartAlarmChooseAnimation(chr);
    return 1;
}

s32 removed_animation_routine_27(ChrRecord* /*chr*/) {
    return 0;
}
s32 removed_animation_routine_2B(ChrRecord* /*chr*/) {
    return 0;
}

// ---- presets and searches ----

void chrSetChrPreset(ChrRecord* self, s32 id) {
    self->chrpreset1 = static_cast<s16>(chrResolveId(self, id));
}

void chrSetChrPreset2(ChrRecord* self, s32 target, s32 id) {
    ChrRecord* t = chrFindById(self, target);
    if (t != nullptr) {
        t->chrpreset1 = static_cast<s16>(chrResolveId(self, id)); // against self, not the target
    }
}

// kPadIdPreset stands for the preset itself, so storing it would overwrite the real pad with the
// placeholder; it is left alone instead.
void chrSetPadPreset(ChrRecord* self, s32 pad) {
    if (pad != kPadIdPreset) {
        self->padpreset1 = static_cast<s16>(pad);
    }
}

// Here kPadIdPreset means the caller's own preset, which is copied to the target as a real pad
// number. self is therefore needed in that case.
void chrSetPadPresetByChrnum(ChrRecord* self, s32 target, s32 pad) {
    ChrRecord* t = chrFindById(self, target);
    if (t != nullptr && (pad != kPadIdPreset || self != nullptr)) {
        t->padpreset1 = pad == kPadIdPreset ? self->padpreset1 : static_cast<s16>(pad);
    }
}

// Takes the first match in slot order, not the nearest. The distance is checked on each axis
// alone, so the region is a box: with dist 100, an offset of 90 in both x and z passes although it
// is about 127 away. The other must also be in the same room or one joined by a portal, which
// keeps out characters close by but behind a wall in an unconnected room.
s32 chrSetChrPresetToChrNearSelf(ChrRecord* self, f32 dist) {
    const s32 room = propRoom(self->prop);
    if (room < 0) {
        return 0;
    }
    const coord3d& at = self->prop->pos;
    // Bounded by both counts so the loop stays within the slot table; without a table it does not
    // run.
    const s32 count = g_ChrSlots != nullptr ? std::min(get_numguards(), g_NumChrSlots) : 0;
    for (s32 i = 0; i < count; i++) {
        ChrRecord* chr = &g_ChrSlots[i];
        if (chr == self || chr->model == nullptr || chr->actiontype == ACT_DIE ||
            chr->actiontype == ACT_DEAD || chr->prop == nullptr) {
            continue;
        }
        const coord3d& p = chr->prop->pos;
        if (std::fabs(p.x - at.x) > dist || std::fabs(p.y - at.y) > dist || std::fabs(p.z - at.z) > dist) {
            continue;
        }
        const s32 theirs = propRoom(chr->prop);
        if (theirs >= 0 && (theirs == room || bgRoomsSharePortal(room, theirs))) {
            // Stores the character number, not the slot index i, because presets are looked up by
            // number.
            self->chrpreset1 = chr->chrnum;
            return 1;
        }
    }
    return 0;
}

s32 check_2328_preset_set_with_method(ChrRecord* chr, s32 method) {
    if (chr->prop == nullptr) {
        return 0;
    }
    return presetFromWaypoints(chr, &chr->prop->pos, chr->prop->stan, facing(chr), method);
}

// Searches around the player's position and yaw, but the preset found is still stored in chr.
s32 check_2328_preset_set_with_method_around_tolv(ChrRecord* chr, s32 method) {
    PropRecord* player = getCurrentPlayerProp();
    if (player == nullptr) {
        return 0;
    }
    return presetFromWaypoints(chr, &player->pos, player->stan, tolvviewGetPlayerYawRadians(), method);
}

// True when the waypoint lies less than a quarter turn to either side of direction. As wrap has no
// negative angles, slightly left shows up near a full turn: an offset of 0.3 or 6.0 passes, while
// 3.0 fails.
s32 chrlvWaypointInDirection(waypoint* wp, coord3d* pos, f32 direction) {
    const PadRecord* pad = wp != nullptr ? setupGetPad(wp->padID) : nullptr;
    if (pad == nullptr) {
        return 0;
    }
    const f32 off = wrap(std::atan2(pad->pos.x - pos->x, pad->pos.z - pos->z) - direction);
    return off < kQuarterTurn || off > kTwoPi - kQuarterTurn ? 1 : 0;
}

// Returns a pad id, or -1 if nothing lies that way. The waypoint found for pos is tried first,
// then its neighbours in list order, so the first fit wins rather than the best. The heading is
// wrapped after the turn: direction 4.0 with method 1 gives 7.14, which becomes about 0.86.
s32 chrlvFindPathNeighborRelated(coord3d* pos, StandTile* stan, f32 direction, s32 method) {
    const f32 dir = wrap(direction + directionTurn(method));
    waypoint* near = chrlvStanPathRelated(pos, stan);
    if (near == nullptr) {
        return -1;
    }
    if (chrlvWaypointInDirection(near, pos, dir)) {
        return near->padID;
    }
    const s32 count = waypointCount();
    // Neighbours are indices into the waypoint table, ended by a negative number.
    for (const s32* n = near->neighbours; n != nullptr && *n >= 0; n++) {
        if (*n >= count) {
            break; // a link beyond the table ends the list
        }
        waypoint* wp = &g_CurrentSetup.pathwaypoints[*n];
        if (chrlvWaypointInDirection(wp, pos, dir)) {
            return wp->padID;
        }
    }
    return -1;
}

// ---- screens and rooms ----

s32 chrIsPosOffScreen(coord3d* pos, StandTile* stan) {
    if (stan == nullptr || !portRoomGameplayVisible(stan->room) ||
        !portFogPositionVisibleGameplay(pos, 0.0f)) {
        return 1;
    }
    bbox2d box;
    if (bgGet2dBboxByRoomId(stan->room, &box)) {
        return camIsPosInScreenBox(pos, kScreenMargin, &box) ? 0 : 1;
    }
    return camIsPosInScreen(pos, kScreenMargin) ? 0 : 1;
}

// Asks whether the pad's room is visible now; a pad without a tile gives 0.
s32 check_if_room_for_preset_loaded(ChrRecord* chr, s32 pad) {
    const s32 room = padRoom(chr, pad);
    return room >= 0 && portRoomGameplayVisible(room) ? 1 : 0;
}

// The pad is looked up relative to self, not to the character named by id.
s32 chrIfInPadRoom(ChrRecord* self, s32 id, s32 pad) {
    ChrRecord* chr = chrFindById(self, id);
    const s32 room = padRoom(self, pad);
    return chr != nullptr && chr->prop != nullptr && room >= 0 && propRoom(chr->prop) == room ? 1 : 0;
}

// Compares the pad's room with the player's room; chr serves only to look up the pad.
s32 check_if_actor_is_at_preset(ChrRecord* chr, s32 pad) {
    const s32 room = padRoom(chr, pad);
    return room >= 0 && room == propRoom(getCurrentPlayerProp()) ? 1 : 0;
}

// ---- items and spawning ----

s32 actor_draws_throws_grenade_at_player_if_possible(ChrRecord* chr) {
    // The roll runs from 0 to 254 and must be below grenadeprob, so 0 never throws, 255 passes
    // each roll and 51 passes about one in five. It is drawn before the other checks, so a random
    // number is used up even when they refuse.
    const u32 roll = randomGetNext() % 255;
    if (roll >= chr->grenadeprob || getCurrentPlayerProp() == nullptr || chr->prop == nullptr ||
        chrGetDistanceToTolv(chr) < kGrenadeMinDistance || !chrIsNotDeadOrShot(chr)) {
        return 0;
    }
    PropRecord* right = chr->weapons_held[0];
    PropRecord* left = chr->weapons_held[1];
    // A grenade already in hand is thrown first, right before left. Only otherwise is a new one
    // made.
    if (isGrenade(right)) {
        chrlvThrowGrenade(chr, right, 0, 0);
        return 1;
    }
    if (isGrenade(left)) {
        chrlvThrowGrenade(chr, left, 1, 0);
        return 1;
    }
    // Both hands hold something else, so there is no room for a grenade.
    if (right != nullptr && left != nullptr) {
        return 0;
    }
    // Fills the empty hand, the right one if both are. The left-handed flag must agree with the
    // hand passed to the throw.
    const s32 hand = right != nullptr ? 1 : 0;
    PropRecord* given =
        chrGiveWeapon(chr, PROP_CHRGRENADE, ITEM_GRENADE, hand == 1 ? PROPFLAG_WEAPON_LEFTHANDED : 0);
    if (given == nullptr) {
        return 0;
    }
    if (given->weapon != nullptr) {
        given->weapon->base.runtime_bitflags |= kRuntimeGrenadeDrawn;
    }
    chrlvThrowGrenade(chr, given, hand, 1);
    return 1;
}

s32 chrDropItem(ChrRecord* chr, s32 model, s32 item) {
    // Numbers beyond the model or item tables make nothing.
    if (model < 0 || model >= g_PitemZCount || item < 0 || item >= kItemStatsCount) {
        return 0;
    }
    WeaponObjRecord* made = create_new_item_instance_of_model(model, item);
    ObjectRecord* obj = made != nullptr ? &made->base : nullptr;
    if (obj == nullptr || obj->prop == nullptr || chr->prop == nullptr) {
        return 0;
    }
    if (obj->model != nullptr) {
        modelSetScale(obj->model, obj->model->scale);
    }
    // The item is attached to the character before being marked as dropped, and the hidden flag
    // then tells that there is something to let go.
    chrpropReparent(obj->prop, chr->prop);
    made->timer = kDropTimer;
    propobjSetDropped(obj->prop, DROPTYPE_DEFAULT);
    chr->hidden |= CHRHIDDEN_DROP_HELD_ITEMS;
    return 1;
}

// pos and stan are both input and output: they change only when one of the side spots is taken,
// and a return of 0 leaves them as they were. Height is kept even when x and z move.
s32 chrAdjustPosForSpawn(coord3d* pos, StandTile** stan, f32 facingAngle, s32 allowOnScreen) {
    if (*stan == nullptr) {
        return 0; // no floor to stand on
    }
    if (volumeFree(pos, *stan) && (allowOnScreen || chrIsPosOffScreen(pos, *stan))) {
        return 1;
    }
    f32 angle = facingAngle;
    // Tries a ring of eight spots, 45 degrees apart and 60 units out, beginning in the facing
    // direction. For angle 0 that is 60 along +z, then about 42 along both x and z, then 60 along
    // +x.
    for (s32 i = 0; i < kSpawnCandidates; i++, angle += kPi / 4.0f) {
        coord3d at = {{pos->x + std::sin(angle) * kSpawnStep, pos->y, pos->z + std::cos(angle) * kSpawnStep}};
        // Each try starts again from the original tile, because the line test may move the pointer
        // and a failed try must not affect the next.
        StandTile* tile = *stan;
        // A clear line from the wanted spot keeps the character from appearing on the far side of
        // a wall. The tile it ends with is used for the tests that follow.
        if (!stanTestLineUnobstructed(&tile, pos->x, pos->z, at.x, at.z, kSpawnLineTypes, 0.0f, 1.0f, 0.0f,
                                      1.0f)) {
            continue;
        }
        if (!volumeFree(&at, tile) || (!allowOnScreen && !chrIsPosOffScreen(&at, tile))) {
            continue;
        }
        pos->x = at.x;
        pos->z = at.z;
        *stan = tile;
        return 1;
    }
    return 0;
}

// Returns null if too few slots are free, no spot is found, or the model or record can't be made.
// With three slots free it still goes on. A negative head asks for one to be chosen to suit the
// body.
PropRecord* chrSpawnAtCoord(s32 body, s32 head, coord3d* pos, StandTile* stan, f32 facingAngle,
                            AIRecord* list, u32 flags) {
    if (chrGetNumFree() < kMinFreeSlots) {
        return nullptr;
    }
    if (head < 0) {
        head = bodyChooseHead(body);
    }
    // Works on copies, so the caller's position stays put even if the spawn is shifted.
    coord3d at = *pos;
    StandTile* tile = stan;
    if (!chrAdjustPosForSpawn(&at, &tile, facingAngle, (flags & kSpawnOnScreen) != 0)) {
        return nullptr;
    }
    Model* model = retrieve_header_for_body_and_head(body, head, static_cast<s32>(flags));
    if (model == nullptr) {
        return nullptr;
    }
    PropRecord* prop = chrAllocate(model, &at, facingAngle, tile, list);
    if (prop == nullptr) {
        clear_model_obj(model); // given back, or every refused spawn would hold one more
        return nullptr;
    }
    chrpropActivateThisFrame(prop);
    chrpropEnable(prop);
    prop->chr->headnum = static_cast<s8>(head);
    prop->chr->bodynum = static_cast<s8>(body);
    return prop;
}

PropRecord* chrSpawnAtPad(ChrRecord* self, s32 body, s32 head, s32 pad, AIRecord* list, u32 flags) {
    PadRecord* p = chraiGetPad(self, pad);
    if (p == nullptr) {
        return nullptr;
    }
    coord3d at = p->pos;
    // The pad's look vector becomes the facing angle, with x before z as for the other headings.
    return chrSpawnAtCoord(body, head, &at, p->stan, std::atan2(p->look.x, p->look.z), list, flags);
}

PropRecord* chrSpawnAtChr(ChrRecord* self, s32 body, s32 head, s32 id, AIRecord* list, u32 flags) {
    ChrRecord* chr = findPresent(self, id);
    // Once the character has been on screen, nobody is spawned at its place.
    if (chr == nullptr || (chr->chrflags & CHRFLAG_HAS_BEEN_ON_SCREEN) != 0) {
        return nullptr;
    }
    coord3d at = chr->prop->pos;
    return chrSpawnAtCoord(body, head, &at, chr->prop->stan, facing(chr), list, flags);
}

// ---- nearly in sight and targeted ----

s32 chrIsTargetNearlyInSight(ChrRecord* chr) {
    PropRecord* target = getCurrentPlayerProp();
    if (target == nullptr || chr->prop == nullptr) {
        return 0;
    }
    coord3d* from = &chr->prop->pos;
    StandTile* tile = chr->prop->stan;
    // The hits must be cleared before the walk and the edge read right after it, since the edge
    // comes from the recorded hits; another walk in between could replace them.
    stanResetHits();
    if (walkTilesBetweenPoints_NoCallback(&tile, from->x, from->z, target->pos.x, target->pos.z)) {
        return 0;
    }
    coord3d corner[2];
    if (!getCollisionEdge_maybe(&corner[0], &corner[1])) {
        return 0;
    }
    // Each end of the edge serves as a bend in the path, and one open route is enough.
    for (coord3d& via : corner) {
        if (sub_GAME_7F0304AC(chr, from, chr->prop->stan, &via, &target->pos, target->stan,
                              kCornerPathTypes)) {
            return 1;
        }
    }
    return 0;
}

// Tests the player's aim line against a sphere around the character's root. The root is first
// moved through the camera matrix, so that it can be compared with the aim line.
s32 chrIsTargetedByTolv(ChrRecord* chr) {
    // Without a player there is no aim line nor a camera.
    if (chr->model == nullptr || chr->prop == nullptr || getCurrentPlayerProp() == nullptr ||
        !chrlvCurrentPlayerCall7F0B0E24(chr)) {
        return 0;
    }
    Mtxf* toScreen = camGetWorldToScreenMtxf();
    if (toScreen == nullptr) {
        return 0;
    }
    coord3d root;
    getsuboffset(chr->model, &root);
    coord3d centre;
    matrix_4x4_transform_vector(toScreen, &root, &centre);
    coord3d origin, dir;
    sub_GAME_7F068190(&origin, &dir);
    // The sphere is somewhat smaller than the model's size, so a size of 100 gives a radius of 80
    // and an aim that only grazes the outline does not count.
    return projectileTestPropBoundingSphere(&origin, &dir, &centre,
                                            kTargetedSphere * getinstsize(chr->model)) != 0
               ? 1
               : 0;
}
