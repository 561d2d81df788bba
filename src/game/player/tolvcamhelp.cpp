// Camera helpers, the auto-aim options and hold, the costume's body and head, the tank's geometry.
#include "game/player/tolvcamhelp.h"

#include <atomic>
#include <cmath>

#include "base/random.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/math/spline.h"
#include "game/model/modelfile.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvtank.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propinteract.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "region.h"

// Answers camera-mode queries, searches for a death camera position, places the intro swirl's eye
// and look-at point, stores the aim options with their target hold, picks costume models and tests
// whether the tank fits. The player methods work on g_CurrentPlayer, and the death search leaves
// its result in g_DeathCameraPos. The tank methods build on one another:
// tolvviewTankModelRotationRelated sets g_TankModelPositionOffset, the bounds method shifts the
// model's box by it, and the collision test walks the outline that results. Until that offset is
// first computed it is zero and the box is used unshifted.
s32 g_CameraMode = 0;
PropRecord* g_DeathCameraTarget = nullptr;
coord3d g_DeathCameraPos = {};
coord3d g_TankModelPositionOffset = {};

namespace {

constexpr f32 kTwoPi = 6.2831855f;
// Ticks a newly taken target is held, counted down by g_ClockTimer. The PAL count is 5/6 of the
// other, the ratio of 50 to 60 fields a second.
constexpr s32 kAutoAimHold = kRegion.pal ? 25 : 30;

f32 random01() {
    // Scales the draw by 2^-32. The largest 32-bit values round up in f32, so exactly 1 can come
    // out and callers must accept it.
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

} // namespace

// ---- camera queries ----

bool gameScriptedCameraActive(void) {
    // The relaxed load gives a whole value but no ordering, so a reader must not infer from the
    // mode that other data written around the change is visible. The death modes and
    // CAMERAMODE_MP_START give false.
    const s32 mode = std::atomic_ref<s32>(g_CameraMode).load(std::memory_order_relaxed);
    return mode == CAMERAMODE_INTRO_CAM || mode == CAMERAMODE_INTRO_FADE || mode == CAMERAMODE_SWIRL ||
           mode == CAMERAMODE_MISSION_END;
}

s32 tolvviewGetCameraMode(void) {
    return g_CameraMode;
}

// ---- death camera ----

namespace {

constexpr u32 kDeathLineTypes = 19;
constexpr u32 kDeathVolumeTypes = 31;
// Bounds the search: 129 rounds of 16 directions make 2064 rays, with up to 4 distances tried on
// each, so 8256 candidates at worst.
constexpr s32 kDeathRounds = 129;
constexpr s32 kDeathDirections = 16;
// A sixteenth of a full turn, so kDeathDirections steps go round once; the two must change
// together.
constexpr f32 kDeathStep = 0.3926991f;
constexpr f32 kDeathReach = 1500.0f;

// The line test with the player's own prop out of the way.
s32 clearLine(StandTile** tile, PropRecord* own, const coord3d& from, const coord3d& to) {
    if (own) {
        sub_GAME_7F03D058(own, 0);
    }
    // Kept in a variable because the prop has to be switched back on for a blocked line as well as
    // a clear one.
    const s32 ok = stanTestLineUnobstructed(tile, from.x, from.z, to.x, to.z, kDeathLineTypes, 0, 0, 0, 0);
    if (own) {
        sub_GAME_7F03D058(own, 1);
    }
    return ok;
}

} // namespace

s32 pickDeathCameraAngles(PropRecord* target, coord3d* centre, PropRecord* own, coord3d* lineStart,
                          StandTile* startTile, f32 minDistance) {
    // Set before the checks below, so the target changes even when the search returns 0.
    g_DeathCameraTarget = target;
    if (!g_CurrentPlayer || !centre || !lineStart || !startTile) {
        return 0;
    }
    // The radius serves twice: as the gap left to a wall and as the least height above the floor.
    const f32 c = g_CurrentPlayer->field_488.collision_radius;
    const f32 d = minDistance;
    for (s32 round = 0; round < kDeathRounds; round++) {
        // Each round starts at a new random angle, so later rounds try other rays instead of
        // repeating the same 16.
        f32 a = random01() * kTwoPi;
        for (s32 i = 0; i < kDeathDirections; i++) {
            a += kDeathStep;
            if (a >= kTwoPi) {
                a -= kTwoPi;
            }
            const coord3d dir = {{std::sin(a), 0, std::cos(a)}};
            const coord3d far = {
                {centre->x + (kDeathReach + c) * dir.x, centre->y, centre->z + (kDeathReach + c) * dir.z}};
            // The tests take the tile's address and can change it, so each new line starts from a
            // fresh copy of startTile.
            StandTile* tile = startTile;
            // A clear line counts as the full reach; once the radius comes off below, that leaves
            // 1500.
            f32 free = kDeathReach + c;
            if (!clearLine(&tile, own, *lineStart, far)) {
                coord3d along = {{far.x - lineStart->x, 0, far.z - lineStart->z}};
                coord3d hit{};
                // For a blocked line, free becomes the horizontal distance from lineStart to the
                // point where the line meets the obstacle.
                chrlvStanPointPointIntersection(lineStart, &along, &hit);
                free = std::hypot(hit.x - lineStart->x, hit.z - lineStart->z);
            }
            free -= c;
            // Skipping here also guarantees that free - d is not negative in the draws below.
            if (free < d) {
                continue;
            }
            // Each try narrows the draw towards d. With d = 200 and free = 1500 the first picks
            // from 200 to 1500, the last from 200 to 525.
            for (const f32 f : {1.0f, 0.75f, 0.5f, 0.25f}) {
                const f32 w = d + random01() * (free - d) * f;
                coord3d cand = {{centre->x + w * dir.x, centre->y, centre->z + w * dir.z}};
                StandTile* at = startTile;
                if (!clearLine(&at, own, *lineStart, cand) || !at) {
                    continue;
                }
                // A negative result is the one that accepts the spot. The tile in at comes from
                // the line test just made and is also needed for the floor height.
                if (stanTestVolume(&at, cand.x, cand.z, c, kDeathVolumeTypes, 0, 0) >= 0 || !at) {
                    continue;
                }
                // Replaces the centre's height with one between the radius and 185 above the
                // floor; a radius of 30 gives 30 to 185.
                cand.y = stanGetPositionYValue(at, cand.x, cand.z) + c + random01() * (185.0f - c);
                const f32 dy = cand.y - centre->y;
                if (dy > -1000.0f && dy < 1000.0f) {
                    g_DeathCameraPos = cand;
                    return 1;
                }
            }
        }
    }
    // No candidate passed, so g_DeathCameraPos keeps whatever it held before the call.
    return 0;
}

// ---- intro swirl ----

namespace {

constexpr s32 kSwirlMaxPoints = 256;

// The path's records in order: the swirl records from g_IntroSwirl on, other records skipped,
// ending at the last-point record, the section's end or the pool's size.
s32 swirlPath(SetupIntroSwirl** out) {
    s32 n = 0;
    const s32* end = introSectionEnd();
    for (s32* r = reinterpret_cast<s32*>(g_IntroSwirl); r && n < kSwirlMaxPoints;
         r = introNextRecord(r, end)) {
        if (*r != INTROTYPE_SWIRL) {
            continue;
        }
        auto* rec = reinterpret_cast<SetupIntroSwirl*>(r);
        // A record that would run past the section's end is dropped whole, since its fields could
        // not all be read.
        if (end && reinterpret_cast<const s32*>(rec + 1) > end) {
            break;
        }
        out[n++] = rec;
        // Tested after storing, so the record that carries the last-point bit is still part of the
        // path.
        if (rec->bitflags & 1) {
            break;
        }
    }
    return n;
}

// With bit 2 the offset is relative to the player's facing, otherwise to the world axes. Facing (x
// 1, z 0) turns an offset of z 10 into x 10. Both new components are computed from the old p
// before it is overwritten.
coord3d swirlPoint(const SetupIntroSwirl* rec, const collision434& col) {
    coord3d p = {{rec->offsetfromTolv[0], rec->offsetfromTolv[1], rec->offsetfromTolv[2]}};
    if (rec->bitflags & 2) {
        const f32 s = col.theta_transform.x;
        const f32 k = col.theta_transform.z;
        p = {{p.x * k + p.z * s, p.y, p.z * k - p.x * s}};
    }
    return p;
}

} // namespace

// Interpolates the eye through four neighbouring path points around the player's position, then
// aims at that position or up to 40 units ahead of it. A null player or output leaves the outputs
// untouched; an empty path gives the first-person view.
void tolvviewCalcIntroSwirlCamera(s32 index, f32 time, coord3d* eye, coord3d* lookat) {
    player* p = g_CurrentPlayer;
    if (!p || !eye || !lookat) {
        return;
    }
    const collision434& col = p->field_488;
    const coord3d origin = {{p->field_3C4, p->field_3C8, p->field_3CC}};
    SetupIntroSwirl* path[kSwirlMaxPoints];
    const s32 n = swirlPath(path);
    if (n == 0) {
        *eye = col.pos;
        *lookat = {{col.pos.x + col.theta_transform.x, col.pos.y, col.pos.z + col.theta_transform.z}};
        return;
    }
    // The ends repeat, so the first and last points have neighbours.
    auto at = [&](s32 i) { return path[i < 0 ? 0 : i >= n ? n - 1 : i]; };
    const s32 i = index < 0 ? 0 : index >= n ? n - 1 : index;
    const SetupIntroSwirl* rec = path[i];
    // A zero duration gives u = 0 instead of a division by zero. There is no upper clamp, so the
    // caller must keep time within the point's duration.
    const f32 u = rec->duration > 0 ? time / rec->duration : 0;
    coord3d p0 = swirlPoint(at(i - 1), col);
    coord3d p1 = swirlPoint(at(i), col);
    coord3d p2 = swirlPoint(at(i + 1), col);
    coord3d p3 = swirlPoint(at(i + 2), col);
    coord3d spline{};
    coord3dCubicSplineInterp(&p0, &p1, &p2, &p3, u, rec->scale, &spline);
    *eye = {{spline.x + origin.x, spline.y + origin.y, spline.z + origin.z}};
    const bool here = (rec->bitflags & 4) != 0;
    const bool next = (at(i + 1)->bitflags & 4) != 0;
    // Bit 4 means looking at the player's position itself. With the bit here but not on the next
    // point, k follows u: u = 0.25 looks 10 units ahead. The opposite case runs down to 0, so the
    // look-at point doesn't jump between points.
    const f32 k = here && next ? 0.0f : here ? u : next ? 1.0f - u : 1.0f;
    *lookat = {{origin.x + 40.0f * k * col.applied_view.x, origin.y + 40.0f * k * col.applied_view.y,
                origin.z + 40.0f * k * col.applied_view.z}};
}

// ---- auto-aim and look-ahead ----

void currentPlayerSetLookAheadSetting(s32 flag) {
    g_CurrentPlayer->lookaheadcentreenabled = flag != 0;
}
s32 currentPlayerGetLookAheadSetting(void) {
    return g_CurrentPlayer->lookaheadcentreenabled ? 1 : 0;
}
// The getters read this flag with one player; with several they return the multiplayer option and
// the stored flag has no effect on them.
void currentPlayerSetYAutoAimEnabled(s32 flag) {
    g_CurrentPlayer->autoyaimenabled = flag;
}
void currentPlayerSetXAutoAimEnabled(s32 flag) {
    g_CurrentPlayer->autoxaimenabled = flag;
}

namespace {
// One option answers for both axes. A player number out of range falls back to player 0's entry.
s32 multiplayerAutoAim() {
    const s32 n = get_cur_playernum();
    return g_playerPlayerData[n >= 0 && n < kMaxPlayers ? n : 0].autoaim;
}
} // namespace

s32 currentPlayerGetYAutoAimEnabled(void) {
    return getPlayerCount() == 1 ? g_CurrentPlayer->autoyaimenabled : multiplayerAutoAim();
}
s32 currentPlayerGetYAutoAimEnabledRedirect(void) {
    return currentPlayerGetYAutoAimEnabled();
}
s32 currentPlayerGetXAutoAimEnabled(void) {
    return getPlayerCount() == 1 ? g_CurrentPlayer->autoxaimenabled : multiplayerAutoAim();
}
s32 currentPlayerGetXAutoAimEnabledRedirect(void) {
    return currentPlayerGetXAutoAimEnabled();
}
s32 currentPlayerGetIsAiming(void) {
    return g_CurrentPlayer->insightaimmode;
}

s32 tolvviewAutoAimHoldTicks(void) {
    return kAutoAimHold;
}

namespace {
// Shared by both axes. Another target arriving while the timer is still at 0 or above changes
// neither held nor stored. The held target refreshes its amount without restarting the timer. With
// a hold of 30 and 2 ticks a call, a rival is refused 15 times and taken on the 16th, when the
// timer reaches -2. A null target counts as a rival too.
void updateAutoAimTime(s32& timer, PropRecord*& held, f32& stored, PropRecord* target, f32 amount) {
    const bool wasRunning = timer >= 0;
    if (wasRunning) {
        timer -= g_ClockTimer;
        if (target != held && timer >= 0) {
            return;
        }
    }
    if (target != held) {
        timer = kAutoAimHold;
        held = target;
    }
    stored = amount;
}
} // namespace

void tolvviewUpdateYAutoAimTime(PropRecord* target, f32 amount) {
    player* p = g_CurrentPlayer;
    updateAutoAimTime(p->autoyaimtime60, p->autoaim_target_y, p->autoaimy, target, amount);
}
void tolvviewUpdateXAutoAimTime(PropRecord* target, f32 amount) {
    player* p = g_CurrentPlayer;
    updateAutoAimTime(p->autoxaimtime60, p->autoaim_target_x, p->autoaimx, target, amount);
}

// ---- the player's body ----

void tolvviewCostumeBodyHead(s32 tolvtype, s32 character, s32* body, s32* head) {
    // The costume decides the body and its matching head; the character can then override the
    // head. Unlisted costumes keep these defaults.
    s32 b = BODY_Formal_Wear;
    s32 own = HEAD_Male_Ferrish_Default; // the head with the default character
    switch (tolvtype) {
    case 1:
    case 5:
    case 6:
    case 7:
        b = BODY_Ferrish_Tuxedo;
        own = HEAD_Male_Ferrish_Tuxedo;
        break;
    case 2:
        b = BODY_Jungle_Fatigues;
        own = HEAD_Male_Ferrish_Jungle;
        break;
    case 3:
        b = BODY_Special_Operations_Uniform;
        own = HEAD_Male_Ferrish_Boiler;
        break;
    case 4:
        b = BODY_Parka;
        own = HEAD_Male_Ferrish_Default;
        break;
    case 8:
        // This is the one costume whose body depends on the character.
        b = character <= 3 ? BODY_Ferrish_Tuxedo : BODY_Formal_Wear;
        own = HEAD_Male_Ferrish_Tuxedo;
        break;
    default:
        break;
    }
    if (body) {
        *body = b;
    }
    // Character 0 takes the costume's own head, 1 to 3 the tuxedo head, and other values the
    // default head.
    if (head) {
        *head = character == 0                     ? own
                : character >= 1 && character <= 3 ? HEAD_Male_Ferrish_Tuxedo
                                                   : HEAD_Male_Ferrish_Default;
    }
}

// ---- the tank ----

namespace {

constexpr u32 kTankFitTypes = 531;

// The tank being driven comes first, then the one in the world; the result may be null.
PropRecord* tankProp() {
    return g_PlayerTankProp ? g_PlayerTankProp : g_WorldTankProp;
}

Model* tankModel() {
    PropRecord* prop = tankProp();
    return prop && prop->type == PROP_TYPE_OBJ && prop->obj ? prop->obj->model : nullptr;
}

// A node's own offset: the first point of the kinds of record that start with one.
coord3d nodeOffset(const ModelNode* node) {
    // A missing node, missing data or another kind of record yields a zero offset, so callers can
    // add the result without checking.
    if (!node || !node->Data) {
        return {};
    }
    switch (modelNodeKind(node)) {
    case MODELNODE_OPCODE_GROUP:
    case 14:
    case 15:
    case 16:
        return *reinterpret_cast<const coord3d*>(node->Data);
    default:
        return {};
    }
}

ModelNode* tankSwitch(const Model* model, s32 i) {
    // Null stands for no model, no switch table or an index past its end. Negative indices are not
    // checked.
    const ModelFileHeader* h = model ? model->obj : nullptr;
    return h && h->Switches && i < h->numSwitches ? h->Switches[i] : nullptr;
}

} // namespace

// Shifts the model's box by the turret offset, scales it, turns it by the heading and moves it to
// the position. Without a model or box all four corners fall on the position.
void tolvviewGetTankCollisionBounds(rect4f* out, coord3d* position, f32 heading) {
    f32 xmin = 0, xmax = 0, zmin = 0, zmax = 0, scale = 1;
    if (Model* model = tankModel()) {
        if (auto* box =
                static_cast<ModelRoData_BoundingBoxRecord*>(chrobjGetBboxFromObjectRecord(tankProp()->obj))) {
            xmin = box->Bounds.xmin + g_TankModelPositionOffset.x;
            xmax = box->Bounds.xmax + g_TankModelPositionOffset.x;
            zmin = box->Bounds.zmin + g_TankModelPositionOffset.z;
            zmax = box->Bounds.zmax + g_TankModelPositionOffset.z;
        }
        scale = model->scale;
    }
    const f32 s = std::sin(heading);
    const f32 k = std::cos(heading);
    const f32 corners[4][2] = {{xmin, zmax}, {xmax, zmax}, {xmax, zmin}, {xmin, zmin}};
    for (s32 i = 0; i < 4; i++) {
        const f32 x = corners[i][0] * scale;
        const f32 z = corners[i][1] * scale;
        // The corner's second component holds world z. At a heading of a quarter turn a model
        // point at z 100 lands at x -100 from the position.
        out->corner[i] = {{position->x + x * k - z * s, position->z + x * s + z * k}};
    }
}

// Here dx and dz are the end point, not a difference from x and z.
s32 tolvviewTestLineUnobstructed(StandTile** tile, f32 x, f32 z, f32 dx, f32 dz, s32 cdtypes, coord3d* start,
                                 coord3d* end) {
    if (stanTestLineUnobstructed(tile, x, z, dx, dz, static_cast<u32>(cdtypes), 0, 0, 0, 0)) {
        return 1;
    }
    if (start && end) {
        *start = {{x, 0, z}};
        *end = {{dx, 0, dz}};
    }
    return 0;
}

// Tests a line from the position to the first corner, then the four edges, then the line to the
// barrel's tip. The outputs describe the first blocked segment; a null tile returns 0 without
// writing them.
s32 tolvviewTankCollisionStatus(coord3d* position, StandTile* tile, f32 heading, coord3d* edgeStart,
                                coord3d* edgeEnd) {
    rect4f box{};
    tolvviewGetTankCollisionBounds(&box, position, heading);
    PropRecord* tank = tankProp();
    if (tank) {
        // Switched off so the tank doesn't block its own tests. Failures below are carried in ok,
        // not returned, because the prop must be switched on again at the end.
        sub_GAME_7F03D058(tank, 0);
    }
    s32 ok = 1;
    StandTile* t = tile;
    const coord2d* c = box.corner;
    ok = t && tolvviewTestLineUnobstructed(&t, position->x, position->z, c[0].x, c[0].y, kTankFitTypes,
                                           edgeStart, edgeEnd);
    // The tile carries over from edge to edge, and the modulo closes the outline from corner 3
    // back to corner 0.
    for (s32 i = 0; ok && i < 4; i++) {
        const coord2d& a = c[i];
        const coord2d& b = c[(i + 1) % 4];
        ok = t && tolvviewTestLineUnobstructed(&t, a.x, a.y, b.x, b.y, kTankFitTypes, edgeStart, edgeEnd);
    }
    Model* model = tankModel();
    ModelNode* n1 = tankSwitch(model, 1);
    ModelNode* n2 = tankSwitch(model, 2);
    ModelNode* n3 = tankSwitch(model, 3);
    // A model without these three nodes is judged by its footprint alone.
    if (ok && n1 && n2 && n3) {
        const coord3d a = nodeOffset(n1), b = nodeOffset(n2), d = nodeOffset(n3);
        const f32 x = (d.x + b.x - a.x) * model->scale;
        const f32 z = (d.z + b.z - a.z) * model->scale;
        // The turret turns relative to the hull, so both angles add up for the barrel.
        const f32 f = heading + g_TankTurretOrientationAngleRad;
        const f32 s = std::sin(f), k = std::cos(f);
        const f32 tipx = position->x + x * k - z * s;
        const f32 tipz = position->z + x * s + z * k;
        // The outline walk ended at a corner, while this line starts at the position again.
        t = tile;
        ok = tolvviewTestLineUnobstructed(&t, position->x, position->z, tipx, tipz, kTankFitTypes, edgeStart,
                                          edgeEnd);
    }
    if (tank) {
        sub_GAME_7F03D058(tank, 1);
    }
    return ok ? 1 : 0;
}

s32 tolvviewCallTankCollisionStatus(coord3d* position, StandTile* tile, f32 heading) {
    return tolvviewTankCollisionStatus(position, tile, heading, nullptr, nullptr);
}

// Does nothing outside the tank, so the last offset stays in force.
void tolvviewTankModelRotationRelated(void) {
    Model* model = g_PlayerIsInTank ? tankModel() : nullptr;
    const ModelFileHeader* h = model ? model->obj : nullptr;
    if (!h || !h->RootNode) {
        return;
    }
    const coord3d root = nodeOffset(h->RootNode);
    const coord3d parent = nodeOffset(h->RootNode->Parent);
    // Turns the root's offset by the negative turret angle; the parent's offset is added unturned.
    // At angle 0 the result is simply their sum.
    const f32 r = kTwoPi - g_TankTurretOrientationAngleRad;
    const f32 s = std::sin(r), k = std::cos(r);
    g_TankModelPositionOffset = {
        {root.x * k + root.z * s + parent.x, root.y + parent.y, root.z * k - root.x * s + parent.z}};
}
