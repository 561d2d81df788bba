// Vehicles, aircraft and tanks: driving, flying, engine sounds and part matrices.
#include "game/math/trig.h"
#include "game/prop/vehicles.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/system.h"
#include "game/chr/ailist.h"
#include "game/chr/chrlv_start.h"
#include "game/main/boss.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/model/animation_table.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/objmotion.h"
#include "game/prop/objects.h"
#include "game/prop/posvolume.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propbounds.h"
#include "game/prop/speedcurve.h"
#include "game/prop/switchparts.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "region.h"

namespace {

constexpr bool kPal = kRegion.pal;
constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr f32 kTwoPi = 2.0f * kPi;
constexpr f32 kTurnScale = kPal ? 1.2f : 1.0f;
constexpr f32 kTurnAccel = 0.000109083f * kTurnScale;
constexpr f32 kTurnDecel = 0.000218166f * kTurnScale;
constexpr f32 kTurnMax = 0.00654498f * kTurnScale;
constexpr f32 kTurnRest = 0.000218166f;
constexpr u32 kMoveTypes = 31;
// On a ground vehicle this asks for the heading to be set at once and is cleared when that is
// done. On an aircraft it stays set: it silences the engine and makes part 2 spin about z instead
// of y.
constexpr u32 FLAGS_SNAP = 0x20000000;
constexpr u32 FLAGS2_HIDDEN = 0x80000;

ALBankAlt_s* bank() {
    return reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr);
}

// The engine sound: started when due and allowed, its volume posted; stopped otherwise.
void engine(ALSoundState** sound, bool running, coord3d* pos, f32 nearLimit, f32 farLimit, s16 sfx) {
    if (running) {
        const s32 vol = sub_GAME_7F053894(pos, nearLimit, farLimit);
        if (vol > 0) {
            // Locked controls only hold back a new start; a sound that already has a handle still
            // gets its volume.
            if ((*sound == nullptr || !sndGetPlayingState(*sound)) && !lvlGetControlsLockedFlag()) {
                sndPlaySfx(bank(), sfx, sound);
            }
            if (*sound != nullptr) {
                sndCreatePostEvent(*sound, 8, vol);
            }
        }
    } else if (*sound != nullptr && sndGetPlayingState(*sound)) {
        sndDeactivate(*sound);
    }
}

// The table ends at the first negative padID. A stage without a table counts 0, so targetPad
// rejects every index and ends the path.
s32 waypointCount() {
    s32 n = 0;
    if (waypoint* t = g_CurrentSetup.pathwaypoints) {
        while (t[n].padID >= 0) {
            n++;
        }
    }
    return n;
}

// The path is over: the vehicle rolls to a stop over 60 ticks.
void endPath(VehichleRecord* v) {
    v->path = nullptr;
    v->speedaim = 0.0f;
    v->speedtime60 = 60.0f;
}

// The pad of the path's next waypoint. A path that leads outside the stage's waypoints or
// pads ends there.
PadRecord* targetPad(VehichleRecord* v) {
    PathRecord* path = v->path;
    if (path == nullptr) {
        return nullptr;
    }
    // The step is checked before it is used as an index. After endPath the path is null, so the
    // next tick leaves at the test above and the warning is logged once.
    if (path->waypoints == nullptr || v->nextstep < 0 || v->nextstep >= path->len) {
        sysLogPrintf(LOG_WARNING, "vehicle: step %d is outside path %d; the path ends", v->nextstep,
                     path->ID);
        endPath(v);
        return nullptr;
    }
    const s32 index = path->waypoints[v->nextstep];
    const s32 count = waypointCount();
    if (index < 0 || index >= count) {
        sysLogPrintf(LOG_WARNING, "vehicle: waypoint %d is outside the stage's %d; the path ends", index,
                     count);
        endPath(v);
        return nullptr;
    }
    const s32 padnum = g_CurrentSetup.pathwaypoints[index].padID;
    PadRecord* pad = setupGetPad(padnum);
    if (pad == nullptr) {
        sysLogPrintf(LOG_WARNING, "vehicle: pad %d of waypoint %d is outside the stage's pads; the path ends",
                     padnum, index);
        endPath(v);
    }
    return pad;
}

f32 modelScale(const Model* m) {
    return m != nullptr ? m->scale : 1.0f;
}

// The prop's and the object's copies of the position change together with the stand tile.
// vehicleTick also calls this with the old position and tile to take back a refused move.
void placeAt(ObjectRecord& o, const coord3d& pos, StandTile* tile) {
    o.prop->pos = pos;
    o.runtime_pos = pos;
    o.prop->stan = tile;
    chrobjCollisionRelated(&o);
    setupUpdateObjectRoomPosition(&o);
}

// The stand tiles connect from the vehicle's position round the corners of its body box.
bool bodyFits(ObjectRecord& o) {
    // A model without this box is not held back by its corners.
    const bbox* box = partBox(o.model, 10);
    if (box == nullptr) {
        return true;
    }
    const coord3d local[4] = {{{box->xmin, 0.0f, box->zmin}},
                              {{box->xmax, 0.0f, box->zmin}},
                              {{box->xmax, 0.0f, box->zmax}},
                              {{box->xmin, 0.0f, box->zmax}}};
    coord3d corner[4];
    for (s32 i = 0; i < 4; i++) {
        coord3d c = local[i];
        matrix_4x4_rotate_vector(&o.mtx, &c, &corner[i]);
        corner[i].x += o.prop->pos.x;
        corner[i].z += o.prop->pos.z;
    }
    // The walk goes from the centre to corner 0 and then along the four edges, the modulo closing
    // the loop. It carries a local tile from one stretch to the next, so prop->stan is left alone.
    StandTile* tile = o.prop->stan;
    if (!walkTilesBetweenPoints_NoCallback(&tile, o.prop->pos.x, o.prop->pos.z, corner[0].x, corner[0].z)) {
        return false;
    }
    for (s32 i = 0; i < 4; i++) {
        const coord3d& a = corner[i];
        const coord3d& b = corner[(i + 1) % 4];
        if (!walkTilesBetweenPoints_NoCallback(&tile, a.x, a.z, b.x, b.z)) {
            return false;
        }
    }
    return true;
}

// Holds the last aircraft warned about, so that a bad pad is not logged on every tick.
const void* g_LoggedAircraft = nullptr;

} // namespace

void vehicleRampSpeed(f32* value, f32 aim, f32* time) {
    // Dividing by the time left keeps the change even: from 0 to 10 in 60 ticks, the first tick
    // adds 10/60 and the next adds 1/59 of the remaining gap, again 10/60. A time below zero means
    // that no change is running, which vehicleTick relies on when it is blocked.
    if (*time >= 0.0f) {
        const f32 dt = g_GlobalTimerDelta;
        if (dt >= *time) {
            *value = aim;
        } else {
            *value += (aim - *value) * dt / *time;
        }
        *time -= dt;
    }
}

void vehicleTick(VehichleRecord* v) {
    ObjectRecord& o = v->base;
    PropRecord* prop = o.prop;
    if (prop == nullptr) {
        return;
    }
    // Taken before the AI list runs; it is the heading to hold when there is no pad to steer for.
    const f32 r0 = v->roty;
    ai(&o, PROP_TYPE_OBJ);
    // The ramp follows the AI list, so a new aim set there counts in this tick. An aim set later
    // by endPath counts from the next one.
    vehicleRampSpeed(&v->speed, v->speedaim, &v->speedtime60);
    engine(&v->Sound,
           (o.flags2 & FLAGS2_HIDDEN) == 0 && objIsHealthy(&o) && (v->speed > 0.0f || v->speedaim > 0.0f),
           &prop->pos, 2000.0f, 3000.0f, TRUCK_RUN_SFX);

    PadRecord* pad = targetPad(v);
    f32 target =
        pad != nullptr ? angleWrapTurn(std::atan2(pad->pos.x - prop->pos.x, pad->pos.z - prop->pos.z)) : r0;
    // Done before the speed test below, so a standing vehicle is turned as well. Without a pad the
    // heading is read back from the object's matrix.
    if (o.flags & FLAGS_SNAP) {
        v->roty = pad != nullptr ? target : angleWrapTurn(std::atan2(o.mtx.m[2][0], o.mtx.m[2][2]));
        o.flags &= ~FLAGS_SNAP;
        sub_GAME_7F044B38(&v->base);
    }
    if (!(v->speed > 0.0f)) {
        return;
    }
    // Kept so that a blocked move can also undo the turn.
    const f32 turn0 = v->turnrot60, yaw0 = v->roty;
    coord3d f = {{std::sin(v->roty), 0.0f, std::cos(v->roty)}};
    // When this test holds, the present heading becomes the target: no new turn towards the pad
    // begins, and any turning speed left is braked away.
    if (pad != nullptr && chrlvGeometryRelated7F02FC34(&prop->pos, &f, &pad->pos, 10.0f)) {
        target = v->roty;
    }
    chrobjCallsApplySpeed(&v->roty, target, &v->turnrot60, kTurnAccel, kTurnDecel, kTurnMax);
    v->roty = angleWrapTurn(v->roty);
    // The speed curve leaves a small speed behind even on arrival. Clearing it lets
    // vehicleMatrices set the wheels straight.
    if (v->roty == target && std::fabs(v->turnrot60) <= kTurnRest) {
        v->turnrot60 = 0.0f;
    }
    const f32 dt = g_GlobalTimerDelta;
    f = {{std::sin(v->roty), 0.0f, std::cos(v->roty)}};
    // The turned angle is taken the short way, so a heading crossing 0 steps no further aside.
    const f32 side = dt > 0.0f ? partOrigin(o.model, 3).z * modelScale(o.model) *
                                     std::sin(angleWrapHalfTurn(v->roty - yaw0) / dt) * dt
                               : 0.0f;
    const coord3d old = prop->pos;
    StandTile* oldTile = prop->stan;
    // Turning about the origin would swing part 3 sideways; the side term shifts the body back by
    // that amount. With the part 100 ahead and a turn of 0.01 from heading 0, the part swings
    // about 1 towards +x, so the origin moves 1 towards -x.
    const coord3d next = {{old.x + f.x * v->speed * dt - std::cos(v->roty) * side, old.y,
                           old.z + f.z * v->speed * dt + std::sin(v->roty) * side}};

    // The tests work on a copy of the tile, which placeAt stores only if both pass. A volume
    // result below zero counts as free.
    StandTile* tile = prop->stan;
    bool ok =
        stanTestLineUnobstructed(&tile, old.x, old.z, next.x, next.z, kMoveTypes, 0.0f, 1.0f, 0.0f, 1.0f) &&
        stanTestVolume(&tile, next.x, next.z, 10.0f, kMoveTypes, 0.0f, 1.0f) < 0;
    bool moved = false;
    if (ok) {
        // bodyFits reads the prop's position and tile, so the vehicle has to be moved first and
        // put back if it does not fit.
        placeAt(o, next, tile);
        moved = true;
        ok = sub_GAME_7F0448A8(prop) && bodyFits(o);
    }
    if (!ok) {
        // Blocked: the speed drops to 0 and climbs back to its former value over 60 ticks. If a
        // ramp is already running its aim stays; otherwise a vehicle blocked at 6 would, on its
        // retry at 0.1, take 0.1 as its new aim and hardly move again.
        if (v->speedtime60 < 0.0f) {
            v->speedaim = v->speed;
            v->speedtime60 = 60.0f;
        }
        v->speed = 0.0f;
        v->turnrot60 = turn0;
        v->roty = yaw0;
        if (moved) {
            placeAt(o, old, oldTile);
        }
        return;
    }
    sub_GAME_7F044B38(&v->base);
    sub_GAME_7F0402B4(prop, &o.nextcol);
    detonate_proxmine_In_range(&prop->pos);
    if (pad != nullptr) {
        coord3d from = old;
        if (chrlvIsArrivingLaterallyAtPos(&from, &prop->pos, &pad->pos, 100.0f)) {
            v->nextstep++;
            // The path is set here, since targetPad returns a pad only when there is one. Running
            // off its end or meeting a negative entry is the normal finish, so it is handled here
            // without the warning targetPad would log.
            PathRecord* path = v->path;
            if (path->waypoints == nullptr || v->nextstep >= path->len || path->waypoints[v->nextstep] < 0) {
                endPath(v);
            }
        }
    }
}

void vehicleMatrices(VehichleRecord* v, RenderPosView* mtxs, s32 count, bool owner) {
    Model* model = v->base.model;
    const f32 scale = modelScale(model);
    if (owner) {
        const bbox* wheel = partBox(model, 6);
        const f32 h = wheel != nullptr ? (wheel->ymax - wheel->ymin) * scale : 0.0f;
        // The height is a divisor, so with no wheel box, or a flat one, the wheels keep their
        // angle.
        if (h > 0.0f) {
            v->wheelxrot =
                angleWrapTurn(v->wheelxrot + 2.0f * v->speed * g_GlobalTimerDelta * kTwoPi / (kPi * h));
        }
    }
    // A stopped vehicle keeps its last steering angle.
    if (v->speed > 0.0f) {
        const f32 t = v->turnrot60;
        const f32 wb = (partOrigin(model, 3).z - partOrigin(model, 1).z) * scale;
        // The angle follows from the distance between parts 1 and 3, the turn per tick and the
        // speed. With 100 between them, a turn of 0.005 and speed 5 it is atan2(0.5, 5), about
        // 0.1; a positive turn stores it as 2 pi - 0.1, a negative one as 0.1.
        const f32 s = std::atan2(wb * std::sin(std::fabs(t)), wb * std::cos(t) - wb + v->speed);
        if (t > 0.0f) {
            v->wheelyrot = kTwoPi - std::fmax(t, s);
        } else if (t < 0.0f) {
            v->wheelyrot = std::fmax(-t, s);
        } else {
            v->wheelyrot = std::fmax(0.0f, s);
        }
    }
    Mtxf roll, steer, both;
    matrix_4x4_set_rotation_around_x(v->wheelxrot, &roll);
    matrix_4x4_set_rotation_around_y(v->wheelyrot, &steer);
    // The roll is applied first and the steering after it, so a steered wheel still rolls about
    // its own axle. Parts 1 and 2 get both, 3 and 4 only the roll.
    matrix_4x4_multiply(&steer, &roll, &both);
    for (s32 n = 1; n <= 4 && n < count; n++) {
        partMatrixAt(&mtxs[0].mtx, n <= 2 ? both : roll, model, n, &mtxs[n].mtx);
    }
}

void aircraftTick(AircraftRecord* a) {
    ObjectRecord& o = a->base;
    PropRecord* prop = o.prop;
    if (prop == nullptr) {
        return;
    }
    ai(&o, PROP_TYPE_OBJ);
    Model* model = o.model;
    if (model != nullptr && model->anim != nullptr) {
        // The animation starts from the object's position and its result is read back below. The
        // offset is set once more at the end because the height has been changed by then.
        setsuboffset(model, &o.runtime_pos);
        f32 scale = 1.0438f, yaw = 0.0f;
        // This animation needs ten times the scale and a half turn on any stage. For the others
        // the stage picks the heading: 135 degrees, 225 degrees or none.
        if (model->anim == chrlvAnimationTableEntry(animation_table_ptrs2, 1)) {
            scale = 10.438f;
            yaw = kPi;
        } else if (bossGetStageNum() == LEVELID_STATUE) {
            yaw = 3.0f * kPi / 4.0f;
        } else if (bossGetStageNum() == LEVELID_FRIGATE) {
            yaw = 5.0f * kPi / 4.0f;
        }
        modelSetAnimTranslationScale(model, scale);
        setsubroty(model, yaw);
        if constexpr (kPal) {
            modelSetAnimPlaySpeed(model, 1.2f, 0.0f);
        }
        modelTickAnim(model, g_ClockTimer, 1);
        subcalcpos(model);
        coord3d at;
        getsuboffset(model, &at);
        o.runtime_pos = at;
        prop->pos.x = at.x;
        prop->pos.z = at.z;
        if (PadRecord* pad = setupGetPad(o.pad)) {
            // x and z come from the animation alone, while the height is added to that of the pad.
            prop->pos.y = o.runtime_pos.y = pad->pos.y + at.y;
        } else {
            // Outside data: the pad number leads nowhere, so the aircraft keeps its height.
            o.runtime_pos.y = prop->pos.y;
            if (g_LoggedAircraft != &o) {
                g_LoggedAircraft = &o;
                sysLogPrintf(LOG_WARNING, "aircraft: pad %d is outside the stage's pads; the height stays",
                             o.pad);
            }
        }
        setsuboffset(model, &o.runtime_pos);
    }
    vehicleRampSpeed(&a->speed, a->speedaim, &a->speedtime60);
    vehicleRampSpeed(&a->rotaryspeed, a->rotaryspeedaim, &a->rotaryspeedtime);
    // The sound depends on the rotor speed and not on the flight speed, so an aircraft hovering in
    // place is still heard.
    engine(&a->Sound,
           (o.flags2 & FLAGS2_HIDDEN) == 0 && objIsHealthy(&o) && a->rotaryspeed != 0.0f &&
               (o.flags & FLAGS_SNAP) == 0,
           &prop->pos, 5000.0f, 6000.0f, HELI_RUN_SFX);
}

void aircraftMatrices(AircraftRecord* a, RenderPosView* mtxs, s32 count, Mtxf* world, bool owner) {
    Model* model = a->base.model;
    // The matrices may be built several times a frame, so only the owner's call advances the
    // angle. It adds rotaryspeed once however many ticks passed, and nothing while the clock
    // stands still.
    if (owner && g_ClockTimer > 0) {
        a->rotoryrot = angleWrapTurn(a->rotoryrot + a->rotaryspeed);
    }
    // The matrices below hang on matrix 1, so a shorter list gets none of them.
    if (count < 2) {
        return;
    }
    if (model != nullptr && model->anim != nullptr) {
        ModelRenderData rd{};
        rd.zbufferenabled = 1;
        rd.basemtx = world;
        rd.mtxlist = mtxs;
        subcalcmatrices(&rd, model);
    } else {
        // Without an animation the body simply takes the object's own matrix.
        mtxs[1].mtx = mtxs[0].mtx;
    }
    Mtxf rot;
    if (a->base.flags & FLAGS_SNAP) {
        matrix_4x4_set_rotation_around_z(a->rotoryrot, &rot);
    } else {
        matrix_4x4_set_rotation_around_y(a->rotoryrot, &rot);
    }
    if (count > 2) {
        partMatrixAt(&mtxs[1].mtx, rot, model, 2, &mtxs[2].mtx);
    }
    // Parts 3 and 4 are optional, and their matrices are looked up through the node instead of by
    // a fixed index. Part 3 shares the angle of part 2 but spins about x; part 4 does not spin.
    if (ModelNode* n3 = partNode(model, 3)) {
        if (Mtxf* out = modelFindNodeMtx(model, n3, 0)) {
            matrix_4x4_set_rotation_around_x(a->rotoryrot, &rot);
            partMatrixAt(&mtxs[1].mtx, rot, model, 3, out);
        }
    }
    if (ModelNode* n4 = partNode(model, 4)) {
        if (Mtxf* out = modelFindNodeMtx(model, n4, 0)) {
            matrix_4x4_set_identity(&rot);
            partMatrixAt(&mtxs[1].mtx, rot, model, 4, out);
        }
    }
}

void tankMatrices(TankRecord* t, RenderPosView* mtxs, s32 count) {
    Model* model = t->base.model;
    Mtxf rot;
    // Each matrix is built on an earlier one: 1 on 0, 3 on 1, 4 on 3 and 2 on 1. This order must
    // stay, or a part would follow a matrix not yet written in this call.
    if (count > 1) {
        matrix_4x4_set_rotation_around_y(angleWrapTurn(-t->turret_orientation_angle), &rot);
        partMatrixAt(&mtxs[0].mtx, rot, model, 1, &mtxs[1].mtx);
    }
    if (count > 3) {
        matrix_4x4_set_rotation_around_x(angleWrapTurn(-t->turret_vertical_angle), &rot);
        partMatrixAt(&mtxs[1].mtx, rot, model, 3, &mtxs[3].mtx);
    }
    if (count > 4) {
        matrix_4x4_set_rotation_around_y(kPi / 2.0f, &rot);
        partMatrixAt(&mtxs[3].mtx, rot, model, 4, &mtxs[4].mtx);
    }
    if (count > 2) {
        matrix_4x4_set_identity(&rot);
        partMatrixAt(&mtxs[1].mtx, rot, model, 2, &mtxs[2].mtx);
    }
    if (count > 1) {
        if (const bbox* box = partBox(model, 6)) {
            // Matrix 1 is relative to the view, so it is taken back to world space before the
            // outline is made. Without a view matrix the previous outline stays.
            Mtxf* toWorld = currentPlayerGetViewToWorldMtxf();
            if (toWorld != nullptr) {
                Mtxf turret;
                matrix_4x4_multiply(toWorld, &mtxs[1].mtx, &turret);
                bbox b = *box;
                s32 edges = 0;
                sub_GAME_7F03F540(&b, &turret, reinterpret_cast<coord2d*>(t->rect), &edges);
                std::memcpy(t->collision, &edges, sizeof(edges));
            }
        }
    }
    if (ModelNode* flash = partNode(model, 7)) {
        // Switch nodes show or hide what hangs below them. Part 7 follows the firing flag, and
        // part 8 is hidden on each call.
        if (auto* rw = static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(model, flash))) {
            rw->visible = t->is_firing_tank;
        }
    }
    if (ModelNode* extra = partNode(model, 8)) {
        if (auto* rw = static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(model, extra))) {
            rw->visible = 0;
        }
    }
}
