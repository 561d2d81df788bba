/*
 * Works out what a character notices of the current player and which ways are free for it to move.
 * Both rest on lines walked over the floor's stand tiles, which report whether they were blocked
 * and on which tile they ended. Sight and hearing write the time, position and tile of the player
 * into the character record, and the sight check reads its own time back to skip the chance draw.
 * The functions that measure free distance use the edge recorded by the last blocked line, so they
 * must run right after that line.
 */
#include "game/chr/chr_senses.h"

#include <cmath>

#include "base/random.h"
#include "game/chr/chr_collision.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/menu/mission_result.h"
#include "game/model/modelmgr.h"
#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "game/stage/stanwalk.h"

namespace {

constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kDeg = kTwoPi / 360.0f;
// The sets differ on purpose of the test: other characters block sight and movement but not the
// same-room line, and CDTYPE_AIOPAQUE is left out of the player-to-guard and movement lines. A
// line can therefore be blocked in one test and clear in another.
constexpr u32 kSightTypes = CDTYPE_OBJS | CDTYPE_DOORS | CDTYPE_CHRS | CDTYPE_PATHBLOCKER | CDTYPE_AIOPAQUE;
constexpr u32 kSameRoomTypes = CDTYPE_OBJS | CDTYPE_DOORS | CDTYPE_PATHBLOCKER | CDTYPE_AIOPAQUE;
constexpr u32 kPlayerToGuardTypes = CDTYPE_OBJS | CDTYPE_DOORS | CDTYPE_PATHBLOCKER;
constexpr u32 kMoveTypes = CDTYPE_OBJS | CDTYPE_DOORS | CDTYPE_PLAYERS | CDTYPE_CHRS | CDTYPE_PATHBLOCKER;
constexpr f32 kEyeBelowTop = 20.0f;
constexpr f32 kNearlyAlwaysSeen = 200.0f; // units within which the vision range does not matter
constexpr f32 kLaneWidths = 1.2f;

f32 wrapAngle(f32 a) {
    // fmod keeps the sign of its input, so negatives are lifted by a full turn. A tiny negative
    // such as -1e-9 rounds to exactly 2 pi when lifted, and the last test turns that into 0 to
    // keep the range half open.
    a = std::fmod(a, kTwoPi);
    if (a < 0.0f) {
        a += kTwoPi;
    }
    return a >= kTwoPi ? 0.0f : a;
}

// The direction to (dx, dz) relative to the character's facing, in [0, 2 pi): 0 ahead.
f32 angleFromFacing(ChrRecord* chr, f32 dx, f32 dz) {
    const f32 yaw = chr->model != nullptr ? getsubroty(chr->model) : 0.0f;
    // With x first, atan2 gives 0 along +Z and a quarter turn along +X, the same convention as the
    // sine and cosine pairs further down.
    return wrapAngle(std::atan2(dx, dz) - yaw);
}

// One stand-tile line from (x, z) on *tile to (ex, ez); the tile reached is left in *tile.
bool lineClear(StandTile** tile, f32 x, f32 z, f32 ex, f32 ez, u32 types, f32 h1, f32 h2) {
    return stanTestLineUnobstructed(tile, x, z, ex, ez, types, h1, h2, 0.0f, 1.0f) != 0;
}

// A line from the character to `to` that must end on `want`, with the character out of its
// own way.
bool lineFromChrEndsOn(ChrRecord* chr, const coord3d& to, StandTile* want, u32 types) {
    PropRecord* prop = chr->prop;
    if (prop == nullptr || prop->stan == nullptr) {
        return false;
    }
    const f32 h = chr->chrheight - kEyeBelowTop;
    StandTile* tile = prop->stan;
    // The character would block its own line. The result is stored before it is put back, so that
    // both outcomes restore it; do not return between the two calls.
    chrSetMoving(chr, false);
    // The line is given only x and z, so the end tile is compared too: a target at the same x and
    // z but on another tile, such as another floor, does not count.
    const bool clear = lineClear(&tile, prop->pos.x, prop->pos.z, to.x, to.z, types, h, h) && tile == want;
    chrSetMoving(chr, true);
    return clear;
}

// Without a player prop the old position and tile stay as they were.
void rememberPlayer(ChrRecord* chr) {
    if (PropRecord* p = getCurrentPlayerProp()) {
        chr->lastknowntargetpos = p->pos;
        chr->targetTile = p->stan;
    }
}

} // namespace

void chrlvSetTargetToPlayer(ChrRecord* chr) {
    chr->lastseetarget60 = g_GlobalTimer;
    rememberPlayer(chr);
}

// Hearing stamps its own time and leaves lastseetarget60 alone, so a noise does not open the
// recently-seen shortcut in chrCheckTargetInSight.
void chrlvAlertGuardToPlayerPosition(ChrRecord* chr) {
    chr->hidden |= CHRHIDDEN_ALERT_GUARD_RELATED;
    chr->lastheartarget60 = g_GlobalTimer;
    rememberPlayer(chr);
}

// The result is 0 when the distance is unknown as well as when it is nil, so callers should rule
// out a missing player first, as chrCheckGuardsHeardSound does.
f32 chrGetDistanceToTolv(ChrRecord* chr) {
    PropRecord* p = getCurrentPlayerProp();
    if (p == nullptr || chr->prop == nullptr) {
        return 0.0f;
    }
    const f32 dx = p->pos.x - chr->prop->pos.x;
    const f32 dy = p->pos.y - chr->prop->pos.y;
    const f32 dz = p->pos.z - chr->prop->pos.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void chrCheckGuardsHeardSound(f32 noise) {
    if (getCurrentPlayerProp() == nullptr) {
        return;
    }
    for (s32 i = 0; g_ChrSlots != nullptr && i < g_NumChrSlots; i++) {
        ChrRecord* chr = &g_ChrSlots[i];
        // The hearing radius is noise * 100 * hearingscale: noise 2 with scale 1.5 reaches 300
        // units. It is a straight distance in three dimensions, with no line test, so walls do not
        // dampen it.
        if (chr->model != nullptr && chrGetDistanceToTolv(chr) < noise * 100.0f * chr->hearingscale) {
            chrlvAlertGuardToPlayerPosition(chr);
        }
    }
}

// Gives the flat unit vector square to the line to the player. With the player along +Z, side 0
// gives (-1, 0, 0) and any other value (1, 0, 0). It stays zero when there is no player or both
// stand at the same x and z.
void chrlvNormDistanceToPlayer(ChrRecord* chr, s32 side, coord3d* out) {
    *out = {{0.0f, 0.0f, 0.0f}};
    PropRecord* p = getCurrentPlayerProp();
    if (p == nullptr || chr->prop == nullptr) {
        return;
    }
    f32 dx = p->pos.x - chr->prop->pos.x;
    f32 dz = p->pos.z - chr->prop->pos.z;
    const f32 len = std::sqrt(dx * dx + dz * dz);
    if (len == 0.0f) {
        return;
    }
    dx /= len;
    dz /= len;
    *out = side == 0 ? coord3d{{-dz, 0.0f, dx}} : coord3d{{dz, 0.0f, -dx}};
}

// Same sides as chrlvNormDistanceToPlayer, but measured from the model's facing; the two agree
// when the character faces the player.
void chrlvModelRotyRelated(ChrRecord* chr, s32 side, coord3d* out) {
    const f32 t = chr->model != nullptr ? getsubroty(chr->model) : 0.0f;
    const f32 c = std::cos(t), s = std::sin(t);
    *out = side == 0 ? coord3d{{-c, 0.0f, s}} : coord3d{{c, 0.0f, -s}};
}

// Crosses the endless line through p1 and p2 with the line from p3 along dir, in x and z. Height
// follows dir from p3, not the edge. For p1 (-1, 0, 5), p2 (1, 0, 5), p3 at the origin and dir (0,
// 0, 1), k is 2 and t is 5, giving (0, 0, 5). A negative t is kept, so the point may lie behind
// p3. Parallel lines give p1, and a dir without a flat part gives p3.
void chrlvLineLineIntersection(coord3d* p1, coord3d* p2, coord3d* p3, coord3d* dir, coord3d* out) {
    const f32 k = dir->z * (p2->x - p1->x) - dir->x * (p2->z - p1->z);
    if (k != 0.0f) {
        const f32 t = ((p1->z - p3->z) * (p2->x - p1->x) + (p2->z - p1->z) * (p3->x - p1->x)) / k;
        *out = {{p3->x + dir->x * t, p3->y + dir->y * t, p3->z + dir->z * t}};
    } else if (dir->x != 0.0f || dir->z != 0.0f) {
        *out = *p1;
    } else {
        *out = *p3;
    }
}

// Tests the visibility flag and the line only: range and facing are left to chrCheckTargetInSight.
// Success stamps seen_tolv_time, which is separate from the lastseetarget60 used for the
// recently-seen shortcut.
bool chrCanSeeTolv(ChrRecord* chr) {
    if (!tolvviewGetVisibleToGuardsFlag()) {
        return false;
    }
    PropRecord* p = getCurrentPlayerProp();
    if (p == nullptr) {
        return false;
    }
    // The calls with 0 and 1 form a pair around the line test, and the second must run whatever
    // the result.
    tolvviewUpdateGuardTankFlagsRelated(p, 0);
    const bool seen = lineFromChrEndsOn(chr, p->pos, p->stan, kSightTypes);
    tolvviewUpdateGuardTankFlagsRelated(p, 1);
    if (seen) {
        setSeenTolvTimeToNow(chr);
    }
    return seen;
}

void setSeenTolvTimeToNow(ChrRecord* chr) {
    chr->seen_tolv_time = g_GlobalTimer;
}

// Runs the cheap tests first (range, facing, fog, chance) and walks the line last. A character
// that saw the player within kSeenMemoryTicks skips straight to the visibility flag and the line,
// even if the player is now behind it.
bool chrCheckTargetInSight(ChrRecord* chr) {
    PropRecord* p = getCurrentPlayerProp();
    if (p == nullptr || chr->prop == nullptr) {
        return false;
    }
    const f32 dx = p->pos.x - chr->prop->pos.x;
    const f32 dy = p->pos.y - chr->prop->pos.y;
    const f32 dz = p->pos.z - chr->prop->pos.z;
    const f32 a = angleFromFacing(chr, dx, dz);
    // A stamp of 0 counts as not seen, so a fresh record does not pass as a recent sighting early
    // in the game timer.
    const bool seenLately =
        chr->lastseetarget60 > 0 && g_GlobalTimer - chr->lastseetarget60 < kSeenMemoryTicks;
    if (!seenLately) {
        const f32 dist2 = dx * dx + dy * dy + dz * dz;
        const f32 range = chr->visionrange * 100.0f;
        // Either limit is enough. Distances are compared squared: a visionrange of 20 reaches 2000
        // units, and within 200 units the range is ignored, though facing and fog still count.
        if (!(dist2 < range * range) && !(dist2 < kNearlyAlwaysSeen * kNearlyAlwaysSeen)) {
            return false;
        }
        // Cut to a whole number: 1600 units give 3, and anything under about 533 gives 0, which
        // makes the draw below certain to succeed at any angle in view.
        const s32 f = static_cast<s32>(std::sqrt(dist2) * 30.0f / 16000.0f);
        s32 factor = f;
        if (a < 110.0f * kDeg) {
            if (!(dist2 < portFogScaledFarFogIntensitySquaredGameplay())) {
                return false;
            }
            if (a > 45.0f * kDeg) {
                // Beyond 45 degrees off centre the factor grows by one more multiple for every 15
                // degrees: at 80 degrees, 35 / 15 cuts to 2, so the factor is tripled.
                factor = f * (static_cast<s32>((a - 45.0f * kDeg) * 24.0f / kTwoPi) + 1);
            }
        } else if (a > 250.0f * kDeg) {
            if (!(dist2 < portFogScaledFarFogIntensitySquaredGameplay())) {
                return false;
            }
            if (a < 315.0f * kDeg) {
                // The mirror of the other side: 280 degrees is 80 off centre and is tripled as
                // well.
                factor = f * (static_cast<s32>((kTwoPi - a - 45.0f * kDeg) * 24.0f / kTwoPi) + 1);
            }
        } else {
            return false; // behind
        }
        const s32 s = chr->speedrating;
        // A higher rating or reaction speed lowers r and so improves the odds. Rating 20 with
        // reaction speed 0.5 gives 80 - 40 = 40; at 4800 units straight ahead the factor is 9, n
        // is 360 / 100 = 3, and the chance is 1 in 4 for each call.
        const s32 r = 100 - s - static_cast<s32>(static_cast<f32>(100 - s) * get_vex_reaction_speed());
        s32 n = r * factor / 100;
        // A rating above 100 (outside data) would make the draw's modulus zero or negative.
        if (n < 0) {
            n = 0;
        }
        if (randomGetNext() % static_cast<u32>(n + 1) != 0) {
            return false;
        }
    }
    if (!tolvviewGetVisibleToGuardsFlag() || !chrCanSeeTolv(chr)) {
        return false;
    }
    // Renews the sighting, so the draw stays skipped as long as the line is found clear again
    // within the memory time.
    chrlvSetTargetToPlayer(chr);
    return true;
}

bool check_if_position_in_same_room(ChrRecord* chr, coord3d* pos, StandTile* stan) {
    return lineFromChrEndsOn(chr, *pos, stan, kSameRoomTypes);
}

bool chrlvMaybeSameRoom(ChrRecord* chr, coord3d* pos, StandTile* stan) {
    if (chr->prop == nullptr) {
        return false;
    }
    const f32 a = angleFromFacing(chr, pos->x - chr->prop->pos.x, pos->z - chr->prop->pos.z);
    // Accepts positions less than 100 degrees to either side of the facing; the rest are refused
    // without walking a line.
    if (a < 100.0f * kDeg || a > 260.0f * kDeg) {
        return check_if_position_in_same_room(chr, pos, stan);
    }
    return false;
}

// The sight line the other way round: from the player, at the player's own height, to the
// character's tile. Characters are not among its blocking types, so the character need not be
// taken out of the way.
bool chrlvCurrentPlayerCall7F0B0E24(ChrRecord* chr) {
    PropRecord* p = getCurrentPlayerProp();
    if (p == nullptr || p->stan == nullptr || chr->prop == nullptr) {
        return false;
    }
    const f32 h = tolvviewGetPlayerDuckingHeightRelated(get_cur_playernum());
    StandTile* tile = p->stan;
    tolvviewUpdateGuardTankFlagsRelated(p, 0);
    const bool clear =
        lineClear(&tile, p->pos.x, p->pos.z, chr->prop->pos.x, chr->prop->pos.z, kPlayerToGuardTypes, h, h) &&
        tile == chr->prop->stan;
    tolvviewUpdateGuardTankFlagsRelated(p, 1);
    return clear;
}

// Tests a lane rather than a single line: a step out to each side, then a parallel run to a little
// beyond the target. `dir` must be a flat unit vector. With width 20 and dir (0, 0, 1), w is 24,
// so the runs lie at x + 24 and x - 24 and end 24 units past the target. The centre line itself is
// not walked.
bool chrlvCall7F0B0E24WithChrWidthHeight(PropRecord* prop, coord3d* target, coord3d* dir) {
    ChrRecord* chr = prop->type == PROP_TYPE_CHR ? prop->chr : nullptr;
    if (chr == nullptr || prop->stan == nullptr) {
        return false;
    }
    f32 width = 0.0f, height = 0.0f, step = 0.0f;
    chrGetChrWidthHeight(prop, &width, &height, &step);
    const f32 w = width * kLaneWidths;
    const f32 sx = w * dir->z, sz = -w * dir->x; // to the side
    const f32 ex = w * dir->x, ez = w * dir->z;  // beyond the target
    const f32 px = prop->pos.x, pz = prop->pos.z;
    chrSetMoving(chr, false);
    StandTile* tile = prop->stan;
    // The tile reached by the sideways step is where the long run starts, so the order of the two
    // calls matters.
    bool clear = lineClear(&tile, px, pz, px + sx, pz + sz, kMoveTypes, height, step) &&
                 lineClear(&tile, px + sx, pz + sz, target->x + sx + ex, target->z + sz + ez, kMoveTypes,
                           height, step);
    if (clear) {
        // The first side moved `tile` along, so the second must start again from the character's
        // own tile.
        tile = prop->stan;
        clear = lineClear(&tile, px, pz, px - sx, pz - sz, kMoveTypes, height, step) &&
                lineClear(&tile, px - sx, pz - sz, target->x - sx + ex, target->z - sz + ez, kMoveTypes,
                          height, step);
    }
    chrSetMoving(chr, true);
    return clear;
}

bool chrlvCall7F02982C(PropRecord* prop, coord3d* dir, f32 distance) {
    coord3d target = {
        {prop->pos.x + dir->x * distance, prop->pos.y + dir->y * distance, prop->pos.z + dir->z * distance}};
    // The lane check adds its own margin, so the way must be free for `distance` plus 1.2 widths.
    return chrlvCall7F0B0E24WithChrWidthHeight(prop, &target, dir);
}

bool chrlvCall7F0B0E24Normalized(PropRecord* prop, coord3d* target) {
    coord3d dir = {{target->x - prop->pos.x, 0.0f, target->z - prop->pos.z}};
    const f32 len = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    // A target at the character's own x and z needs no walking and counts as clear; it would also
    // leave no direction to divide out.
    if (len == 0.0f) {
        return true;
    }
    dir.x /= len;
    dir.z /= len;
    return chrlvCall7F0B0E24WithChrWidthHeight(prop, target, &dir);
}

bool sub_GAME_7F02A0EC(ChrRecord* chr, s32 side, f32 distance) {
    coord3d dir{};
    // Without a direction to the player the vector stays zero, and the lane shrinks to the
    // character's own spot.
    chrlvNormDistanceToPlayer(chr, side, &dir);
    return chr->prop != nullptr && chrlvCall7F02982C(chr->prop, &dir, distance);
}

bool sub_GAME_7F02A1E8(ChrRecord* chr, s32 side, f32 distance) {
    coord3d dir{};
    chrlvModelRotyRelated(chr, side, &dir);
    return chr->prop != nullptr && chrlvCall7F02982C(chr->prop, &dir, distance);
}

// Measures how far the way is free along `angle`, in radians with 0 along +Z: the full distance
// when the line is clear, else the distance to the blocking edge. A wall 60 units ahead gives 60
// for a distance of 100.
f32 chrlvPathingCollisionRelated(PropRecord* prop, f32 angle, f32 distance, u32 cdtypes, f32 height1,
                                 f32 height2) {
    if (prop->stan == nullptr) {
        return 0.0f; // not on the floor: nowhere to go
    }
    coord3d v = {{std::sin(angle), 0.0f, std::cos(angle)}};
    ChrRecord* chr = prop->type == PROP_TYPE_CHR ? prop->chr : nullptr;
    if (chr != nullptr) {
        chrSetMoving(chr, false);
    }
    // Clears earlier hits so that the edge read below can only come from this line.
    stanResetHits();
    StandTile* tile = prop->stan;
    f32 free = distance;
    if (!lineClear(&tile, prop->pos.x, prop->pos.z, prop->pos.x + v.x * distance,
                   prop->pos.z + v.z * distance, cdtypes, height1, height2)) {
        // If no edge was recorded, the crossing comes back as the starting point and the free
        // distance is 0.
        coord3d hit{};
        chrlvStanLineDirIntersection(&prop->pos, &v, &hit);
        const f32 dx = hit.x - prop->pos.x, dz = hit.z - prop->pos.z;
        free = std::sqrt(dx * dx + dz * dz);
    }
    if (chr != nullptr) {
        chrSetMoving(chr, true);
    }
    return free;
}

f32 chrlvPathingCollisionRelated7F0264B0(PropRecord* prop, f32 angle, f32 distance) {
    if (prop->type != PROP_TYPE_CHR || prop->chr == nullptr) {
        return 0.0f;
    }
    f32 width = 0.0f, height = 0.0f, step = 0.0f;
    chrGetChrWidthHeight(prop, &width, &height, &step);
    // Only the height and step are used. This is one line from the centre, so unlike the lane test
    // it leaves no room for the character's width.
    return chrlvPathingCollisionRelated(prop, angle, distance, kMoveTypes, height, step);
}

void chrlvStanLineDirIntersection(coord3d* p3, coord3d* dir, coord3d* out) {
    coord3d e1{}, e2{};
    if (!getCollisionEdge_maybe(&e1, &e2)) {
        *out = *p3;
        return;
    }
    const f32 k = dir->z * (e2.x - e1.x) - dir->x * (e2.z - e1.z);
    if (k != 0.0f) {
        chrlvLineLineIntersection(&e1, &e2, p3, dir, out);
    } else if (dir->x != 0.0f || dir->z != 0.0f) {
        out->x = e1.x;
        out->y = e1.y;
    } else {
        *out = *p3;
    }
}

// Here `b` is a direction from `a`, not a second point. Unlike chrlvLineLineIntersection, the
// result is placed along the edge and takes its height from there: for an edge from (-1, 0, 5) to
// (1, 2, 5), `a` at the origin and `b` (0, 0, 1), t is 0.5 and the point (0, 1, 5). Without a
// recorded edge the answer is `a`.
void chrlvStanPointPointIntersection(coord3d* a, coord3d* b, coord3d* out) {
    coord3d e1{}, e2{};
    if (!getCollisionEdge_maybe(&e1, &e2)) {
        *out = *a;
        return;
    }
    const f32 den = (e2.x - e1.x) * b->z - b->x * (e2.z - e1.z);
    // Parallel: no crossing, so the edge's first point rather than an infinite one.
    const f32 t = den != 0.0f ? ((e1.z - a->z) * b->x - (e1.x - a->x) * b->z) / den : 0.0f;
    *out = {{e1.x + (e2.x - e1.x) * t, e1.y + (e2.y - e1.y) * t, e1.z + (e2.z - e1.z) * t}};
}
