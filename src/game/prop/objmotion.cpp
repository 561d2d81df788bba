// Object motion and collision: floor moves, settling, surface placement, embedding, the
// attached-children pass, explosive timers, blasts, polygon tests, the blocked test of moving
// doors and vehicles, vehicle tilt and tinted-glass fade.
#include "game/prop/objmotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/chr/chr_collision.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrrecord.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/math/quaternion.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/items.h"
#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvdamage.h"
#include "game/prop/chrprop.h"
#include "game/prop/explosions.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/prop/projectiles.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propbounds.h"
#include "game/prop/propinteract.h"
#include "game/prop/proppasses.h"
#include "game/prop/roomblocks.h"
#include "game/stage/lv.h"
#include "game/stage/setup_records.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "options/diagnostics.h"
#include "region.h"
#include "video/video.h"

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;
// Same value as CDTYPE_HIT_ALL. Both halves of moveIsClear use it, so the line and the cylinder
// are stopped by the same kinds of obstacle.
constexpr u32 kMoveCdTypes = 31;
// Projectile flag that makes objTryMovePropWithCollision test a real height band instead of the
// empty one.
constexpr u32 kThrownByChr = 0x40;
// A kept body stops counting as an obstacle this long after it fell.
constexpr s32 kBodyObstacleTicks = kRegion.pal ? 74 : 89;
// The delay of the explosions around the player after a plastique charge.
constexpr s32 kPlastiqueSurroundDelay = kRegion.pal ? 100 : 120;
// 250 units squared. It is compared with a squared distance, which saves the square root.
constexpr f32 kProximityRangeSq = 62500.0f;
constexpr s32 kStageWithRemoteBlast19 = 34;
constexpr s32 EXPLOSION_AMMOBOX = 12;
constexpr s32 EXPLOSION_STANDARD = 13;
constexpr s32 EXPLOSION_LARGE = 17;
constexpr s32 EXPLOSION_REMOTE_STAGE34 = 19;
constexpr u32 OBJFLAG_AMMOBOX_EXPLODES = 0x10000000;
constexpr u32 OBJFLAG2_LARGE_BLAST = 0x80000000u;
// Any one of these bits makes propExplode create the blast as not on the floor.
constexpr u32 OBJFLAG_OFF_FLOOR = 0x2 | 0x4 | 0x8;
// Brings the bits under RUNTIMEBITFLAG_DAMAGER_MASK down to a plain number; it has to change
// together with that mask.
constexpr s32 kRemoteOwnerShift = 17;
constexpr u8 CHRHIDDEN_DOOR_PRESSING = 0x10;

f32 len3(const coord3d& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
coord3d sub3(const coord3d& a, const coord3d& b) {
    return {{a.x - b.x, a.y - b.y, a.z - b.z}};
}
coord3d cross3(const coord3d& a, const coord3d& b) {
    return {{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}};
}
f32 dot3(const coord3d& a, const coord3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Normalised; false (v unchanged) for a zero vector.
bool normalise(coord3d& v) {
    const f32 l = len3(v);
    if (l == 0.0f) {
        return false;
    }
    v.x /= l, v.y /= l, v.z /= l;
    return true;
}
// Axis c of the matrix: m.m[0] to m.m[2] hold the X, Y and Z axes with their scale, m.m[3] the
// translation.
coord3d column(const Mtxf& m, s32 c) {
    return {{m.m[c][0], m.m[c][1], m.m[c][2]}};
}
// The fourth component stays as it was, so the matrix must already be initialised.
void setColumn(Mtxf& m, s32 c, const coord3d& v) {
    m.m[c][0] = v.x, m.m[c][1] = v.y, m.m[c][2] = v.z;
}
f32 modelScale(ObjectRecord* obj) {
    return obj->model != nullptr ? obj->model->scale : 1.0f;
}
// Lowest point of the model's box in unscaled model units. Without a box the model's origin counts
// as its underside.
f32 boxYmin(ObjectRecord* obj) {
    if (obj->model == nullptr || obj->model->obj == nullptr) {
        return 0.0f;
    }
    ModelRoData_BoundingBoxRecord* box = chrobjGetBboxFromObjFile(obj->model->obj);
    return box != nullptr ? box->Bounds.ymin : 0.0f;
}

// The clear test of a move: the floor line and, at its end, a cylinder of the radius.
bool moveIsClear(PropRecord* prop, StandTile** tile, f32 tx, f32 tz, f32 radius, f32 top, f32 bottom) {
    *tile = prop->stan;
    if (!stanTestLineUnobstructed(tile, prop->pos.x, prop->pos.z, tx, tz, kMoveCdTypes, top, bottom, top,
                                  bottom) ||
        *tile == nullptr) {
        return false;
    }
    // The cylinder test gets a copy, so it cannot change the tile that the line test reached.
    StandTile* at = *tile;
    return stanTestVolume(&at, tx, tz, radius, kMoveCdTypes, top, bottom) < 0;
}

// The number serves both as the owner given to an explosion and as the bit index into
// g_RemoteMineOwnerTriggerFlag.
s32 remoteOwner(ObjectRecord* obj) {
    return static_cast<s32>((obj->runtime_bitflags & RUNTIMEBITFLAG_DAMAGER_MASK) >> kRemoteOwnerShift);
}

// Only marks the object, which therefore stays valid for the rest of the tick. The passes over
// attached children free a marked object when they next reach it.
void removeObj(ObjectRecord* obj) {
    obj->runtime_bitflags |= RUNTIMEBITFLAG_REMOVE;
}

// Takes the first empty slot; false when the table is full. A mine that found no slot still arms,
// because the range test in chrobjWeaponTick does not read the table.
bool enterProximityMine(WeaponObjRecord* w) {
    for (WeaponObjRecord*& slot : proxy_mine_table) {
        if (slot == nullptr) {
            slot = w;
            return true;
        }
    }
    return false;
}
void leaveProximityMine(WeaponObjRecord* w) {
    for (WeaponObjRecord*& slot : proxy_mine_table) {
        if (slot == w) {
            slot = nullptr;
        }
    }
}

// Counts the fuse down by this frame's ticks; true when it has just run out.
bool fuseRunsOut(WeaponObjRecord* w) {
    // A negative timer means no running fuse and stays untouched, so the expiry is reported once.
    // With 3 left, a frame of 4 ticks gives -1 and true; a frame of 3 gives 0 and false, and the
    // next frame with time in it reports the end.
    if (w->timer < 0) {
        return false;
    }
    w->timer = static_cast<s16>(w->timer - g_ClockTimer);
    return w->timer < 0;
}

// A character's or player's ground height; 0 for other props.
f32 groundHeight(PropRecord* prop) {
    if (prop->type == PROP_TYPE_CHR && prop->chr != nullptr) {
        return chrGetChrGround(prop);
    }
    if (prop->type == PROP_TYPE_VIEWER) {
        const s32 n = getPlayerPointerIndex(prop);
        return n >= 0 ? tolvviewGetPlayerStanHeight(n) : 0.0f;
    }
    return 0.0f;
}

// The children passes and the timers only know object records.
ObjectRecord* objectOf(PropRecord* prop) {
    if (prop == nullptr ||
        (prop->type != PROP_TYPE_OBJ && prop->type != PROP_TYPE_WEAPON && prop->type != PROP_TYPE_DOOR)) {
        return nullptr;
    }
    return prop->obj;
}

// The last argument passes on whether the object is due to respawn.
void freeRemoved(ObjectRecord* obj) {
    objFree(obj, 1, (obj->header.state & PROPSTATE_RESPAWN) ? 1 : 0);
}

} // namespace

// ---- moving along the floor ----

s32 objTryMovePropWithCollision(ObjectRecord* obj, coord3d* target, coord3d* stop, coord3d* normal) {
    // Cleared before the early returns too, so the last hit cannot be one left over from an
    // earlier move.
    D_80030B0C = nullptr;
    PropRecord* prop = obj->prop;
    if (prop == nullptr) {
        return 1;
    }
    // These early exits return 1 without writing `stop` or `normal`; the caller may read those two
    // only after a 0. An object without a projectile also returns 1, though it has not moved.
    if (target->x == prop->pos.x && target->y == prop->pos.y && target->z == prop->pos.z) {
        return 1;
    }
    if (!(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) || obj->projectile == nullptr) {
        return 1;
    }
    const f32 radius = objGetWidth(obj);
    auto* proj = static_cast<Projectile*>(obj->projectile);
    f32 top = 0.0f, bottom = 1.0f; // no height band
    if ((proj->flags & kThrownByChr) && prop->stan != nullptr) {
        // The band spans the heights of start and target above the floor, both measured on the
        // prop's current tile. A start 50 above it and a target 30 above it give top 50 and bottom
        // 30.
        const f32 a = prop->pos.y - stanGetPositionYValue(prop->stan, prop->pos.x, prop->pos.z);
        const f32 b = target->y - stanGetPositionYValue(prop->stan, target->x, target->z);
        top = std::max(a, b);
        bottom = std::min(a, b);
    }
    // Forgets earlier hits, so that the edge fetched after a failure comes from this test.
    stanResetHits();
    StandTile* reached = nullptr;
    // A prop without a tile cannot be tested and takes the blocked path.
    if (prop->stan != nullptr && moveIsClear(prop, &reached, target->x, target->z, radius, top, bottom)) {
        prop->pos = *target;
        obj->runtime_pos = *target;
        prop->stan = reached;
        return 1;
    }

    // The normal is the blocking edge turned a quarter in the floor plane: an edge from (0, 0) to
    // (10, 0) in x and z gives (0, 0, -1). An edge of no length has no normal, so +Z stands in.
    coord3d e1{}, e2{};
    getCollisionEdge_maybe(&e1, &e2);
    coord3d n = {{e2.z - e1.z, 0.0f, e1.x - e2.x}};
    if (!normalise(n)) {
        n = {{0.0f, 0.0f, 1.0f}};
    }
    *normal = n;
    // Kept at the full length of the move rather than normalised, because the fraction found below
    // is scaled by it.
    coord3d dir = sub3(*target, prop->pos);
    chrlvStanLineDirIntersection(&prop->pos, &dir, stop);

    if (prop->stan != nullptr) {
        // Packed as radius, x, z in the three fields of a coord3d; these are not a position.
        const coord3d circle = {{radius, prop->pos.x, prop->pos.z}};
        const coord2d a = {e1.x, e1.z}, b = {e2.x, e2.z}, move = {dir.x, dir.z};
        const f32 f = calculateRayToSegmentIntersectionNormalized(&circle, &a, &b, &move);
        // Stops one percent short of the contact, so the prop does not end up touching the edge.
        // With f 0.5 and a move of 100 along x, the prop advances 49.5.
        const f32 nx = prop->pos.x + 0.99f * f * dir.x;
        const f32 nz = prop->pos.z + 0.99f * f * dir.z;
        stanResetHits();
        // The shortened move is tested afresh, since another obstacle may stand in its way. If it
        // fails too, x, z and the tile keep their old values.
        if (moveIsClear(prop, &reached, nx, nz, radius, top, bottom)) {
            prop->pos.x = obj->runtime_pos.x = nx;
            prop->pos.z = obj->runtime_pos.z = nz;
            prop->stan = reached;
        }
    }
    // The height follows the target even when the horizontal move was refused. The result is 0
    // either way, including when part of the way was covered.
    prop->pos.y = obj->runtime_pos.y = target->y;
    return 0;
}

// ---- settling and surfaces ----

void objSettle(ObjectRecord* obj, coord3d* prevXAxis) {
    obj->runtime_bitflags &= ~RUNTIMEBITFLAG_FALLING;
    if (!(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) || obj->projectile == nullptr) {
        return;
    }
    auto* proj = static_cast<Projectile*>(obj->projectile);
    // Doors do not turn to a resting pose: the projectile is released and both the flag and the
    // pointer are cleared, as other code tests the two together.
    if (obj->header.type == PROPDEF_DOOR) {
        projectileFree(proj);
        obj->runtime_bitflags &= ~RUNTIMEBITFLAG_HASPROJECTILE;
        obj->projectile = nullptr;
        return;
    }
    // From here on the projectile carries no flight but the data of a turn from the present
    // rotation to a level one.
    proj->flags &= ~(PROJECTILEFLAG_AIRBORNE | PROJECTILEFLAG_STICKY);
    proj->ownerprop = nullptr;

    coord3d angles{};
    Mtxf rot{}, inv{}, scaled{};
    // Going through angles and back yields a pure rotation without the scale of the object's
    // matrix, which a quaternion could not represent.
    matrix_4x4_get_rotation_around_xyz(&obj->mtx, &angles);
    matrix_4x4_set_rotation_around_xyz(&angles, &rot);
    quaternion_from_matrix(rot.m, proj->unk68);
    matrix_4x4_set_rotation_inverse(&rot, &inv);
    // Undoing the rotation leaves just the scale, so the lengths of the three columns are the
    // scale factors along each axis. They are stored because the quaternions lose them.
    matrix_4x4_multiply(&inv, &obj->mtx, &scaled);
    proj->unkC0 = len3(column(scaled, 0));
    proj->unkC4 = len3(column(scaled, 1));
    proj->unkC8 = len3(column(scaled, 2));

    // The resting pose keeps the heading of the X axis but lays it flat. An X axis pointing
    // straight up or down has no heading and falls back to +Z.
    const coord3d xaxis = column(obj->mtx, 0);
    coord3d x = {{xaxis.x, 0.0f, xaxis.z}};
    if (!normalise(x)) {
        x = {{0.0f, 0.0f, 1.0f}};
    }
    Mtxf rest{};
    matrix_4x4_set_identity(&rest);
    setColumn(rest, 0, x);
    // The object comes to rest on whichever side is nearer: upright if its Y axis points up,
    // upside down if not. In both cases Z is the cross product of X and Y, so the matrix stays a
    // rotation and never mirrors the model.
    if (obj->mtx.m[1][1] >= 0.0f) {
        setColumn(rest, 1, {{0.0f, 1.0f, 0.0f}});
        setColumn(rest, 2, {{-x.z, 0.0f, x.x}});
    } else {
        setColumn(rest, 1, {{0.0f, -1.0f, 0.0f}});
        setColumn(rest, 2, {{x.z, 0.0f, -x.x}});
    }
    quaternion_from_matrix(rest.m, proj->unk78);
    // A quaternion and its negative mean the same rotation; this keeps the turn from going the
    // long way round.
    quaternion_ensure_shortest_path(proj->unk68, proj->unk78);
    proj->unk60 = 0.0f;

    // acos is kept inside its domain: rounding can push a cosine of unit vectors past 1.
    auto angle = [](f32 c) { return std::acos(std::clamp(c, -1.0f, 1.0f)); };
    // How far the X axis still has to turn to lie flat, in radians.
    const f32 theta = angle(dot3(x, column(rot, 0)));
    f32 rate;
    const f32 r = xaxis.y;
    const f32 t = prevXAxis != nullptr ? prevXAxis->y : r;
    // Picks the speed of the turn. An X axis already flat takes the top rate, which also keeps a
    // zero theta out of the divisions below. Whatever the branch, the stored rate ends up between
    // 0.03 and 0.15.
    if (theta == 0.0f) {
        rate = 0.15f;
    } else if ((r > 0.0f && r > t) || (r < 0.0f && t > r)) {
        rate = 0.05f / (theta * 4.0f / (2.0f * kPi));
    } else {
        const f32 scale = modelScale(obj);
        const coord3d prev = prevXAxis != nullptr ? *prevXAxis : xaxis;
        // The axis is not moving further from level, so the turn goes on at the speed it already
        // has, as a share of what is left: 0.1 radians turned in 2 ticks with 0.5 to go gives 0.1.
        // Both axes carry the model's scale, hence the division by its square before acos.
        rate = std::fabs(angle(dot3(xaxis, prev) / (scale * scale)) / g_GlobalTimerDelta / theta);
    }
    if (!(rate >= 0.03f)) { // a NaN rate (no time elapsed) takes the slowest
        rate = 0.03f;
    }
    proj->unk64 = std::min(rate, 0.15f);
}

// Builds a rotation whose Y axis lies along the normal, from a pitch around X followed by a yaw
// around Y. For (0, 1, 0), v is (0, 0, 1) and yaw a quarter turn; v then turns to (-1, 0, 0),
// pitch is minus a quarter turn, both final angles are 0 and the result is the identity. A zero
// normal counts as straight up. The matrix has no scale.
void sub_GAME_7F043838(coord3d* normal, Mtxf* matrix) {
    coord3d n = *normal;
    if (!normalise(n)) {
        n = {{0.0f, 1.0f, 0.0f}};
    }
    f32 a, c;
    coord3d v;
    if (n.x != 0.0f || n.z != 0.0f) {
        const f32 h = std::sqrt(n.z * n.z + n.x * n.x);
        a = n.z / h;
        c = -n.x / h;
        // v is a unit vector at right angles to the normal, pointing down the slope. The split on
        // x and z is needed because a vertical normal has no slope direction and h would be 0; a
        // fixed heading is used for it.
        v = {{n.x / h * n.y, -h, n.y * a}};
    } else {
        a = 1.0f;
        c = 0.0f;
        v = {{0.0f, 0.0f, n.y}};
    }
    const f32 yaw = std::atan2(a, c);
    Mtxf turn{};
    matrix_4x4_set_rotation_around_y(-yaw, &turn);
    mtx4RotateVecInPlace(&turn, &v);
    const f32 pitch = std::atan2(v.x, v.y);
    Mtxf ry{}, rx{};
    matrix_4x4_set_rotation_around_y(yaw - kPi / 2.0f, &ry);
    matrix_4x4_set_rotation_around_x(-kPi / 2.0f - pitch, &rx);
    matrix_4x4_multiply(&ry, &rx, matrix);
}

// Lays an object on a surface with its Y axis along the normal, then moves it out so that the
// bottom of its box, not its origin, touches the surface.
void sub_GAME_7F0439B8(ObjectRecord* obj, coord3d* pos, StandTile* tile, coord3d* normal) {
    Mtxf w{};
    sub_GAME_7F043838(normal, &w);
    matrix_scalar_multiply_2(modelScale(obj), &w.m[0][0]);
    objChangeShading(obj, pos, &w, tile);
    const f32 ymin = boxYmin(obj);
    // The axis already holds the scale, so ymin is not scaled again: with ymin -20 and scale 0.5
    // the origin moves 10 units out along the normal. This has to follow objChangeShading, which
    // is given the unshifted point.
    obj->runtime_pos.x -= ymin * w.m[1][0];
    obj->runtime_pos.y -= ymin * w.m[1][1];
    obj->runtime_pos.z -= ymin * w.m[1][2];
    // Comes last because it must see the final position.
    chrobjCollisionRelated(obj);
}

// ---- embedding and riding ----

s32 objEmbed(PropRecord* prop, PropRecord* parent, Model* model, ModelNode* node) {
    ObjectRecord* obj = prop->obj;
    // The node matrices used below are those of a drawn model, so the parent has to be on screen.
    // This refusal leaves the object as it was; the later ones clear its projectile pointer.
    if (!(parent->flags & PROPFLAG_ONSCREEN)) {
        return 0;
    }
    Embedment* e = embedmentAllocate();
    if (e == nullptr) {
        obj->projectile = nullptr;
        return 0;
    }
    Mtxf* nodeMtx = model != nullptr ? modelFindNodeMtx(model, node, 0) : nullptr;
    Mtxf* viewToWorld = currentPlayerGetViewToWorldMtxf();
    if (nodeMtx == nullptr || viewToWorld == nullptr) {
        // A model drawn without node matrices has nothing to hold on to.
        embedmentFree(e);
        obj->projectile = nullptr;
        return 0;
    }
    // The same field holds either a Projectile or an Embedment. The embedded flag tells readers
    // which cast applies, so the two are set together.
    obj->projectile = e;
    obj->runtime_bitflags |= RUNTIMEBITFLAG_EMBEDDED;
    // The prop leaves its rooms and the active list before it goes under its parent; from then on
    // it is reached through the parent's chain of children.
    chrpropDeregisterRooms(prop);
    chrpropDelist(prop);
    chrpropDisable(prop);
    if (obj->model != nullptr) {
        obj->model->attachedto = model;
        obj->model->attachedto_objinst = node;
    }
    chrpropReparent(prop, parent);

    // Stores the object's pose relative to the node: the inverse of the node's world matrix times
    // the object's world matrix. Multiplying a later node matrix by it gives the object's pose for
    // that frame, which sub_GAME_7F0442DC does.
    Mtxf nodeWorld{}, inv{}, pose = obj->mtx;
    matrix_4x4_multiply(viewToWorld, nodeMtx, &nodeWorld);
    matrix_4x4_invert(&nodeWorld, &inv);
    // The rotation and scale come from the object's matrix, the position from runtime_pos, and the
    // fourth components are set to those of a plain affine matrix.
    pose.m[3][0] = obj->runtime_pos.x;
    pose.m[3][1] = obj->runtime_pos.y;
    pose.m[3][2] = obj->runtime_pos.z;
    pose.m[0][3] = pose.m[1][3] = pose.m[2][3] = 0.0f;
    pose.m[3][3] = 1.0f;
    matrix_4x4_multiply(&inv, &pose, &e->matrix);
    return 1;
}

// The pass for a prop that is not drawn, and for what hangs on it. No matrices are built, but the
// explosive timers still run.
void sub_GAME_7F04424C(PropRecord* prop) {
    ObjectRecord* obj = objectOf(prop);
    if (obj == nullptr) {
        return;
    }
    // Removal comes before anything else, and the return is needed because the object is gone
    // after it.
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_REMOVE) {
        freeRemoved(obj);
        return;
    }
    prop->flags &= ~PROPFLAG_ONSCREEN;
    chrobjWeaponTick(prop);
    for (PropRecord* c = prop->child; c != nullptr; c = c->prev) {
        sub_GAME_7F04424C(c);
    }
}

// The pass for children of a drawn parent. An embedded object with a node to hang on gets its
// matrices from that node and passes the same treatment to its children; any other is handled as
// off screen together with everything below it.
void sub_GAME_7F0442DC(PropRecord* prop) {
    ObjectRecord* obj = objectOf(prop);
    if (obj == nullptr) {
        return;
    }
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_REMOVE) {
        freeRemoved(obj);
        return;
    }
    Model* model = obj->model;
    if ((obj->runtime_bitflags & RUNTIMEBITFLAG_EMBEDDED) && obj->projectile != nullptr && model != nullptr &&
        model->attachedto != nullptr && model->attachedto_objinst != nullptr && model->obj != nullptr &&
        model->obj->RootNode != nullptr) {
        prop->flags |= PROPFLAG_ONSCREEN;
        // Whether it counts as on screen for the game's rules is taken from the parent, separately
        // from the drawing flag set above.
        portPropSetGameplayOnScreen(prop,
                                    prop->parent != nullptr ? portPropGameplayOnScreen(prop->parent) : 1);
        const s32 count = model->obj->numMatrices;
        Mtxf* nodeMtx = modelFindNodeMtx(model->attachedto, model->attachedto_objinst, 0);
        // Frame memory for one 4x4 float matrix of 64 bytes per model matrix, so the pointer must
        // be set anew each frame the object is drawn.
        auto* mtxs = count > 0 ? static_cast<RenderPosView*>(dynAllocate(count * 64)) : nullptr;
        if (mtxs != nullptr && nodeMtx != nullptr) {
            model->render_pos = mtxs;
            // The node matrix is in camera space and the stored one relative to the node, so the
            // product is the object's root in camera space. The root must be ready before the
            // model's other matrices are updated from it.
            matrix_4x4_multiply(nodeMtx, &static_cast<Embedment*>(obj->projectile)->matrix, &mtxs[0].mtx);
            modelUpdateRelationsQuick(model, model->obj->RootNode);
        }
        chrobjWeaponTick(prop);
        for (PropRecord* c = prop->child; c != nullptr; c = c->prev) {
            sub_GAME_7F0442DC(c);
        }
        return;
    }
    prop->flags &= ~PROPFLAG_ONSCREEN;
    chrobjWeaponTick(prop);
    for (PropRecord* c = prop->child; c != nullptr; c = c->prev) {
        sub_GAME_7F04424C(c);
    }
}

// ---- explosives ----

void chrobjWeaponTick(PropRecord* prop) {
    // With several players the props are ticked once per player. Letting only the first in this
    // frame's order through keeps the fuses from running several times too fast.
    if (get_player_position_in_shuffled(get_cur_playernum()) != 0) {
        return;
    }
    ObjectRecord* obj = objectOf(prop);
    if (obj == nullptr) {
        return;
    }
    if (obj->header.type == PROPDEF_MAGAZINE) {
        if (obj->flags & OBJFLAG_AMMOBOX_EXPLODES) {
            propExplode(prop, EXPLOSION_AMMOBOX);
            removeObj(obj);
        }
        return;
    }
    if (obj->header.type != PROPDEF_COLLECTABLE) {
        return;
    }
    auto* w = reinterpret_cast<WeaponObjRecord*>(obj);
    // Blast for the weapons that have no rule of their own below.
    const s32 standard = (obj->flags2 & OBJFLAG2_LARGE_BLAST) ? EXPLOSION_LARGE : EXPLOSION_STANDARD;
    switch (w->weaponnum) {
    case ITEM_GRENADE:
    case ITEM_GRENADEROUND:
        // Unlike the mines, a grenade is removed whether or not the explosion could be created.
        if (fuseRunsOut(w)) {
            propExplode(prop, standard);
            removeObj(obj);
        }
        break;
    case ITEM_TIMEDMINE:
    case ITEM_BOMBCASE:
        if (fuseRunsOut(w)) {
            if (propExplode(prop, standard)) {
                w->timer = -1;
                removeObj(obj);
            } else {
                // A full explosion pool: the fuse stays at its end and tries again next frame.
                w->timer = 0;
            }
        }
        break;
    case ITEM_PROXIMITYMINE:
        // Timer states of a proximity mine: 2 and up is the arming delay, 1 armed, 0 set off, -1
        // spent. With 10 left and 4 ticks a frame it goes 6, 2, 1. Counting stops at 1 instead of
        // running through to 0, which would set the mine off by itself.
        if (w->timer >= 2) {
            const s32 left = w->timer - g_ClockTimer;
            if (left > 1) {
                w->timer = static_cast<s16>(left);
            } else {
                w->timer = 1;
                enterProximityMine(w);
            }
            // The range test starts on the frame after arming.
            break;
        }
        if (w->timer == 1) {
            PropRecord* player = getCurrentPlayerProp();
            if (player != nullptr) {
                const coord3d d = sub3(player->pos, prop->pos);
                if (dot3(d, d) < kProximityRangeSq) {
                    w->timer = 0;
                }
            }
        }
        // If no explosion can be created the timer stays 0 and the mine tries again on its next
        // tick. It leaves the table only once it has gone off.
        if (w->timer == 0 && propExplode(prop, standard)) {
            w->timer = -1;
            removeObj(obj);
            leaveProximityMine(w);
        }
        break;
    case ITEM_REMOTEMINE:
        // The owner's bit sets the mine off even during its arming delay: owner 2 answers to bit
        // 4. Without it the countdown stops at 1 and the mine waits there.
        if (g_RemoteMineOwnerTriggerFlag & (1 << remoteOwner(obj))) {
            w->timer = 0;
        } else if (w->timer > 1) {
            w->timer = static_cast<s16>(std::max(w->timer - g_ClockTimer, 1));
            break;
        }
        if (w->timer == 0) {
            const s32 type = (obj->flags2 & OBJFLAG2_LARGE_BLAST) ? EXPLOSION_LARGE
                             : lvlGetCurrentStageToLoad() == kStageWithRemoteBlast19
                                 ? EXPLOSION_REMOTE_STAGE34
                                 : EXPLOSION_STANDARD;
            // A failed explosion leaves the timer at 0, so the mine tries again even if the
            // trigger bit is no longer set.
            if (propExplode(prop, type)) {
                w->timer = -1;
                removeObj(obj);
            }
        }
        break;
    case ITEM_PLASTIQUE:
        // Nothing here counts this timer down; the charge goes off when other code has set it to
        // 0.
        if (w->timer == 0) {
            propExplode(prop, EXPLOSION_LARGE);
            removeObj(obj);
            SurroundWithExplosions(kPlastiqueSurroundDelay);
            clock_drawn_flag |= 2;
        }
        break;
    case ITEM_ROCKETROUND:
        // No countdown here either: a rocket explodes on the tick that finds its timer at 0.
        if (w->timer == 0) {
            propExplode(prop, standard);
            removeObj(obj);
        }
        break;
    default:
        break;
    }
}

// Creates the explosion at the prop's place and returns explosionCreate's result, on which the
// mines' retry depends. It does not remove the object; the caller does. An attached prop borrows
// the tile and rooms of the topmost parent.
s32 propExplode(PropRecord* prop, s32 explosionType) {
    ObjectRecord* obj = prop->obj;
    const s32 owner = remoteOwner(obj);
    const s16 type = static_cast<s16>(explosionType);
    const s32 onFloor = !(prop->flags & PROPFLAG_FIXEDROOMS) && !(obj->flags & OBJFLAG_OFF_FLOOR) ? 1 : 0;
    if (prop->parent == nullptr) {
        return explosionCreate(nullptr, &obj->runtime_pos, prop->stan, type, onFloor, owner, prop->rooms,
                               (prop->flags & PROPFLAG_FIXEDROOMS) ? 1 : 0);
    }
    PropRecord* root = prop;
    while (root->parent != nullptr) {
        root = root->parent;
    }
    // Used as it is when the attached object has no current matrix: the blast then sits at the
    // topmost parent's position.
    coord3d pos = root->pos;
    Mtxf* sub =
        (prop->flags & PROPFLAG_ONSCREEN) && obj->model != nullptr ? getsubmatrix(obj->model) : nullptr;
    Mtxf* viewToWorld = currentPlayerGetViewToWorldMtxf();
    if (sub != nullptr && viewToWorld != nullptr) {
        // The object's matrix is in camera space, so its translation has to be brought back to
        // world space. It is read only for a prop on screen.
        coord3d local = {{sub->m[3][0], sub->m[3][1], sub->m[3][2]}};
        matrix_4x4_transform_vector(viewToWorld, &local, &pos);
    }
    if (root->flags & PROPFLAG_FIXEDROOMS) {
        return explosionCreate(nullptr, &pos, root->stan, type, 0, owner, root->rooms, 1);
    }
    // A copy, because the walk moves it. The object may hang over another tile than its topmost
    // parent, so the floor is followed from the parent's position to the blast.
    StandTile* tile = root->stan;
    if (tile != nullptr && walkTilesBetweenPoints_NoCallback(&tile, root->pos.x, root->pos.z, pos.x, pos.z) &&
        tile != nullptr) {
        return explosionCreate(nullptr, &pos, tile, type, onFloor, owner, root->rooms, 0);
    }
    // No floor leads to the blast: the parent's tile is passed and the last argument marks the
    // rooms as fixed, with no contact with the floor.
    return explosionCreate(nullptr, &pos, root->stan, type, 0, owner, root->rooms, 1);
}

// ---- polygon tests ----

s32 chrobjTestPointPolygonCollision(coord3d* point, f32 radius, coord2d* polygon, s32 edges) {
    // Tests a circle against the outline only: a point inside but further than the radius from
    // each edge gives 0. For a filled shape it must be paired with chrpropTestPointInPolygon, as
    // the blocked test does.
    if (polygon == nullptr) {
        return 0;
    }
    const coord2d p = {point->x, point->z};
    for (s32 i = 0; i < edges; i++) {
        const coord2d* a = &polygon[i];
        const coord2d* b = &polygon[(i + 1) % edges];
        // Being near the endless line through an edge is not enough; the point must also be near
        // an end or project onto the edge. With radius 10 and an edge from (0, 0) to (100, 0), the
        // point (150, 5) is 5 from the line but over 50 from the nearer end, so it does not touch.
        if (radius > std::fabs(stanGetSignedPointLineDistance(a, b, &p)) &&
            (radius > distBetweenPoints2d(&p, a) || radius > distBetweenPoints2d(&p, b) ||
             stanPointProjectsOntoEdge(a, b, &p))) {
            return 1;
        }
    }
    return 0;
}

// 1 when the line through some edge of U has U on one side and no corner of V on that side. It
// tries only U's edges, so the caller must run it both ways round, and it relies on convex
// outlines. A corner of V exactly on the line does not count as overlap.
s32 chrobjSeparatingAxisTheorem(coord2d* u, s32 nu, coord2d* v, s32 nv) {
    for (s32 i = 0; i < nu; i++) {
        const s32 j = (i + 1) % nu;
        // (dx, dz) is the edge turned a quarter, so both ends of the edge project to the same
        // value s1.
        const f64 dx = static_cast<f64>(u[j].y) - u[i].y;
        const f64 dz = static_cast<f64>(u[i].x) - u[j].x;
        if (dx == 0.0 && dz == 0.0) {
            // A zero edge has no axis: its corner inside V means the pair is not separated.
            coord3d corner = {{u[i].x, 0.0f, u[i].y}};
            if (chrpropTestPointInPolygon(&corner, v, nv)) {
                return 0;
            }
            continue;
        }
        auto project = [&](const coord2d& p) {
            return static_cast<f64>(p.x) * dx + static_cast<f64>(p.y) * dz;
        };
        const f64 s1 = project(u[i]);
        // s2 is the first corner of U off the edge's line and tells on which side U lies.
        f64 s2 = s1;
        for (s32 k = 1; k < nu; k++) {
            const f64 s = project(u[(j + k) % nu]);
            if (s != s1) {
                s2 = s;
                break;
            }
        }
        // An empty V is separate from anything.
        if (nv == 0) {
            return 1;
        }
        bool separates = true;
        for (s32 k = 0; k < nv; k++) {
            const f64 s3 = project(v[k]);
            // U is flat and has no side of its own, so it is given the one opposite V's first
            // corner off the line. With s1 5 and a first corner at 7, s2 becomes 3; a later corner
            // at 4 then lies on U's side and the line does not separate.
            if (s1 == s2) {
                s2 = 2.0 * s1 - s3;
            }
            if ((s3 < s1 && s2 < s1) || (s3 > s1 && s2 > s1)) {
                separates = false;
                break;
            }
        }
        if (separates) {
            return 1;
        }
    }
    return 0;
}

// The corner tests find the plain cases, including one shape wholly inside the other. Two shapes
// crossing like a plus sign have no corner inside each other; for them the answer is 1 because no
// edge of either separates them.
s32 chrobjTestPolygonsTouchingOrOverlap2D(coord2d* u, s32 nu, coord2d* v, s32 nv) {
    for (s32 i = 0; i < nu; i++) {
        coord3d p = {{u[i].x, 0.0f, u[i].y}};
        if (chrpropTestPointInPolygon(&p, v, nv)) {
            return 1;
        }
    }
    for (s32 i = 0; i < nv; i++) {
        coord3d p = {{v[i].x, 0.0f, v[i].y}};
        if (chrpropTestPointInPolygon(&p, u, nu)) {
            return 1;
        }
    }
    if (chrobjSeparatingAxisTheorem(u, nu, v, nv) || chrobjSeparatingAxisTheorem(v, nv, u, nu)) {
        return 0;
    }
    return 1;
}

// ---- the blocked test of moving doors and vehicles ----

s32 sub_GAME_7F0448A8(PropRecord* prop) {
    coord2d* polygon = nullptr;
    s32 edges = 0;
    f32 top = 0.0f, bottom = 0.0f;
    chraiGetCollisionBounds(prop, &polygon, &edges, &top, &bottom);
    // A prop without an outline cannot be blocked. The result is 1 for a free way and 0 for a
    // blocked one.
    if (edges < 1 || polygon == nullptr) {
        return 1;
    }
    s32 roomids[kPropRoomsLen + 1];
    chraiGetPropRoomIds(prop, roomids);
    // The room list is narrowed to s16 and ended by -1, the form roomGetProps takes; the extra
    // element is room for that end mark.
    s16 rooms[kPropRoomsLen + 1];
    s32 n = 0;
    for (; n < kPropRoomsLen && roomids[n] >= 0; n++) {
        rooms[n] = static_cast<s16>(roomids[n]);
    }
    rooms[n] = -1;
    // Fills ptr_list_object_lookup_indices, which the loop reads up to its negative end.
    roomGetProps(rooms);
    const bool isDoor = prop->type == PROP_TYPE_DOOR;
    const bool bodiesStay = portBodiesStay() != 0;
    for (s16* it = ptr_list_object_lookup_indices; it != nullptr && *it >= 0; it++) {
        PropRecord* other = &g_Props[*it];
        if (other == prop) {
            continue;
        }
        // A prop of a type not named below sets neither and is no obstacle.
        bool asChr = false, asPolygon = false;
        if (other->type == PROP_TYPE_CHR || other->type == PROP_TYPE_PLAYER ||
            other->type == PROP_TYPE_VIEWER) {
            // A player's prop may have no character record; it is tested by its position alone.
            ChrRecord* chr = other->chr;
            if ((chr == nullptr && other->type == PROP_TYPE_CHR) ||
                (chr != nullptr && (chr->chrflags & CHRFLAG_HIDDEN))) {
                continue;
            }
            if (bodiesStay && other->type == PROP_TYPE_CHR && chr->actiontype == ACT_DEAD &&
                chr->act_dead.allowfade > kBodyObstacleTicks) {
                continue;
            }
            asChr = true;
        } else if (other->type == PROP_TYPE_OBJ || other->type == PROP_TYPE_WEAPON) {
            ObjectRecord* o = other->obj;
            // Aircraft and safes do not stop a door, though they do stop a vehicle.
            if (isDoor && o != nullptr &&
                (o->header.type == PROPDEF_AIRCRAFT || o->header.type == PROPDEF_SAFE)) {
                continue;
            }
            asPolygon = true;
        } else if (other->type == PROP_TYPE_DOOR) {
            // Doors do not block each other, but they do block a vehicle.
            if (isDoor) {
                continue;
            }
            asPolygon = true;
        }
        if (asChr) {
            f32 radius = 0.0f, height = 0.0f, step = 0.0f;
            chrpropGetCollisionBounds(other, &radius, &height, &step);
            // The step height is left out at the bottom, so low things do not count: ground 0,
            // step 20 and height 160 give a span of 20 to 180. The comparisons are strict, so
            // spans that merely touch do not block.
            const f32 oBottom = groundHeight(other) + step;
            const f32 oTop = oBottom + height;
            if (oBottom < top && bottom < oTop &&
                (chrpropTestPointInPolygon(&other->pos, polygon, edges) ||
                 chrobjTestPointPolygonCollision(&other->pos, radius, polygon, edges))) {
                // Marks the character standing in the door's way. The search ends at the first
                // obstacle, so at most one is marked per call.
                if (isDoor && other->chr != nullptr) {
                    other->chr->hidden |= CHRHIDDEN_DOOR_PRESSING;
                }
                return 0;
            }
        } else if (asPolygon) {
            coord2d* outline = nullptr;
            s32 count = 0;
            f32 oTop = 0.0f, oBottom = 0.0f;
            chraiGetCollisionBounds(other, &outline, &count, &oTop, &oBottom);
            if (outline != nullptr && count > 0 && oBottom < top && bottom < oTop &&
                chrobjTestPolygonsTouchingOrOverlap2D(polygon, edges, outline, count)) {
                return 0;
            }
        }
    }
    return 1;
}

// ---- vehicle tilt ----

s32 sub_GAME_7F044B38(ObjectRecord* obj) {
    // Sets the vehicle's matrix and height from the floor under its four wheels. It returns 1 when
    // each wheel found floor and 0 otherwise; the vehicle is placed upright in the latter case.
    auto* vehicle = reinterpret_cast<VehichleRecord*>(obj);
    PropRecord* prop = obj->prop;
    Model* model = obj->model;
    const f32 scale = modelScale(obj);
    coord3d local[4] = {};
    f32 bodyYmin = 0.0f;
    if (model != nullptr && model->obj != nullptr && model->obj->Switches != nullptr) {
        ModelFileHeader* file = model->obj;
        // Switches 1 to 4 are the wheel points and switch 6 the body's box. The counts are checked
        // because a model file may have fewer.
        for (s32 i = 0; i < 4; i++) {
            ModelNode* wheel = i + 1 < file->numSwitches ? file->Switches[i + 1] : nullptr;
            // A node without its record has no point to give; the wheel then sits at the origin.
            if (wheel != nullptr && wheel->Data != nullptr) {
                getpartoffset(model, wheel, &local[i]);
            }
        }
        ModelNode* body = file->numSwitches > 6 ? file->Switches[6] : nullptr;
        if (body != nullptr && body->Data != nullptr && (body->Opcode & 0xFF) == MODELNODE_OPCODE_BBOX) {
            bodyYmin = body->Data->BoundingBox.Bounds.ymin;
        }
    }
    Mtxf w{};
    matrix_4x4_set_rotation_around_y(vehicle->roty, &w);
    matrix_scalar_multiply_2(scale, &w.m[0][0]);
    // Taken before the position goes in, since the object's matrix is stored without translation.
    const Mtxf untilted = w;
    w.m[3][0] = obj->runtime_pos.x;
    w.m[3][1] = obj->runtime_pos.y;
    w.m[3][2] = obj->runtime_pos.z;

    coord3d p[4];
    bool all = prop != nullptr && prop->stan != nullptr;
    f32 floorP0 = 0.0f;
    for (s32 i = 0; i < 4; i++) {
        matrix_4x4_transform_vector(&w, &local[i], &p[i]);
        if (!all) {
            continue;
        }
        StandTile* tile = prop->stan;
        // Each wheel's floor is reached by walking from the prop's centre. One wheel without floor
        // gives up the tilt, as a plane needs the four heights.
        if (walkTilesBetweenPoints_NoCallback(&tile, prop->pos.x, prop->pos.z, p[i].x, p[i].z) &&
            tile != nullptr) {
            // Puts the point on the floor, so the tilt follows the ground and not the wheel's
            // place in the model.
            p[i].y = stanGetPositionYValue(tile, p[i].x, p[i].z);
            if (i == 0) {
                floorP0 = p[0].y;
            }
        } else {
            all = false;
        }
    }
    if (all) {
        // The edges run round the rectangle in the order 0, 1, 3, 2, which keeps the four corner
        // normals below facing the same way.
        coord3d e01 = sub3(p[1], p[0]), e13 = sub3(p[3], p[1]), e32 = sub3(p[2], p[3]),
                e20 = sub3(p[0], p[2]);
        // Wheels that coincide give no plane: the vehicle then stays upright.
        bool plane = normalise(e01) && normalise(e13) && normalise(e32) && normalise(e20);
        coord3d up{};
        if (plane) {
            const coord3d normals[4] = {cross3(e01, e13), cross3(e13, e32), cross3(e32, e20),
                                        cross3(e20, e01)};
            // Four floor points seldom share one plane, so each corner gives its own normal; the
            // one with the greatest y is used.
            up = normals[0];
            for (s32 i = 1; i < 4; i++) {
                if (normals[i].y > up.y) {
                    up = normals[i];
                }
            }
            plane = len3(up) != 0.0f;
        }
        if (plane) {
            const coord3d facing = {{std::sin(vehicle->roty), 0.0f, std::cos(vehicle->roty)}};
            // Keeps the heading while tilting: X is at right angles to up and the facing, and Z is
            // the facing laid into the slope. With roty 0 on level ground, up (0, 1, 0) and facing
            // (0, 0, 1) give X (1, 0, 0) and Z (0, 0, 1).
            const coord3d x = cross3(up, facing);
            const coord3d z = cross3(x, up);
            Mtxf m{};
            matrix_4x4_set_identity(&m);
            setColumn(m, 0, x);
            setColumn(m, 1, up);
            setColumn(m, 2, z);
            matrix_scalar_multiply_2(scale, &m.m[0][0]);
            obj->mtx = m;
            coord3d turned{};
            matrix_4x4_rotate_vector(&m, &local[0], &turned);
            // Places wheel 0 over its own floor point. Floor 100, ymin -20, scale 0.5 and a turned
            // wheel offset of -15 give 100 + 10 + 15 = 125.
            prop->pos.y = obj->runtime_pos.y = floorP0 - bodyYmin * scale - turned.y;
            return 1;
        }
    }
    obj->mtx = untilted;
    if (prop != nullptr && prop->stan != nullptr) {
        // Same height rule as for the tilted case, but with the floor under the prop's centre and
        // the wheel offset merely scaled.
        prop->pos.y = obj->runtime_pos.y =
            stanGetPositionYValue(prop->stan, prop->pos.x, prop->pos.z) - (bodyYmin + local[0].y) * scale;
    }
    // Still 1 if the wheels found floor but gave no plane, although the vehicle then stands
    // upright.
    return all ? 1 : 0;
}

// ---- tinted glass ----

s32 glassCalculateOpacity(coord3d* pos, f32 xludist, f32 opadist, f32 minAlpha) {
    // Alpha from 0 to 255 by the viewer's distance: minAlpha up to xludist, then rising evenly to
    // opaque at opadist. Without a viewer the glass is opaque.
    PropRecord* viewer = getCurrentPlayerProp();
    if (viewer == nullptr) {
        return 255;
    }
    const coord3d d3 = sub3(viewer->pos, *pos);
    const f32 d = len3(d3);
    if (d > opadist) {
        return 255;
    }
    if (d < xludist) {
        return static_cast<s32>(minAlpha * 255.0f);
    }
    // Reached only when both limits equal the distance; it keeps the division below from dividing
    // by zero.
    if (opadist <= xludist) {
        return 255;
    }
    // With xludist 100, opadist 300, minAlpha 0.25 and a distance of 200 the share is 0.25 + 100 *
    // 0.75 / 200 = 0.625, which gives 159 after truncation.
    return static_cast<s32>(((d - xludist) * (1.0f - minAlpha) / (opadist - xludist) + minAlpha) * 255.0f);
}
