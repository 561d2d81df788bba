// Destruction of objects: blast, deformation, fall, knock, detach, drop, glass.
#include "game/prop/objdestroy.h"

#include <cmath>
#include <numbers>

#include "base/random.h"
#include "debug/debugmenu.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrrecord.h"
#include "game/math/matrix.h"
#include "game/math/motion.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/model/vtxstore.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/monitor.h"
#include "game/prop/chrprop.h"
#include "game/prop/explosions.h"
#include "game/prop/impacts.h"
#include "game/prop/objects.h"
#include "game/prop/objmotion.h"
#include "game/prop/objrender.h"
#include "game/prop/projectiles.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propbounds.h"
#include "game/prop/propinteract.h"
#include "game/stage/glass.h"
#include "game/stage/setup_records.h"
#include "game/stage/stanwalk.h"
#include "region.h"

// Only the first rows are known; the rest stay 0 (type 0, seeds 0: a random seed).
ExplosionDetailsRecord object_explosion_details[kExplosionDetailsCount] = {
    {6, {12636, 31596, -9217, 20774, -1191, 31911}},
    {6, {11006, -13506, 29684, 10127, 27962, 17608}},
    {5, {0, 0, 0, 0, 0, 0}},
    {11, {}},
    {11, {}},
    {11, {}},
    {11, {}},
    {11, {}},
};

namespace {

// Twenty seconds in both builds: 1000 ticks at 50 Hz or 1200 at 60 Hz.
constexpr s32 kRegenTicks = kRegion.pal ? 1000 : 1200;
// The wider spin ranges of the 50 Hz build (its ticks are longer).
constexpr f32 kSpinScale = kRegion.pal ? 1.2f : 1.0f;
constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr s32 kModelSwapped = 76; // keeps its height when squashed; its blackening chances are swapped
constexpr s32 kShotsWrecked = 11;
// Blast type of every break-up stage after destruction, whatever the model; only the first blast
// takes its type from the table.
constexpr s32 kExplosionHitStage = 16;

f32 randomUnit() {
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}
f32 randomIn(f32 lo, f32 hi) {
    return lo + (hi - lo) * randomUnit();
}

// Truncation of a damage counter, saturated so that an absurd float cannot overflow.
s32 truncCounter(f32 v) {
    // Written as a negated comparison so that NaN, which fails every comparison, also lands here
    // and becomes 0. The limits are the largest floats inside the s32 range, since INT32_MAX
    // itself has no exact float.
    if (!(v > -2147483520.0f)) {
        return v != v ? 0 : INT32_MIN;
    }
    if (v > 2147483520.0f) {
        return INT32_MAX;
    }
    return static_cast<s32>(v);
}

// Returns the prop itself when it has no parent; the argument must not be null. Blasts and drops
// use the root's tile and rooms in place of the child's own.
PropRecord* rootOf(PropRecord* prop) {
    PropRecord* root = prop;
    while (root->parent != nullptr) {
        root = root->parent;
    }
    return root;
}

// An explosion at `pos` in R's tile and rooms, walked there when R's rooms are not fixed.
void explodeAt(ObjectRecord* obj, PropRecord* root, coord3d* pos, s32 type, s32 playernum) {
    const s16 t = static_cast<s16>(type);
    if (root->flags & PROPFLAG_FIXEDROOMS) {
        explosionCreate(obj->prop, pos, root->stan, t, 0, playernum, root->rooms, 1);
        return;
    }
    StandTile* tile = root->stan;
    // The walk moves a local copy of the tile pointer, so the root keeps its own tile, and a
    // failed walk can still fall back to that one below.
    if (walkTilesBetweenPoints_NoCallback(&tile, root->pos.x, root->pos.z, pos->x, pos->z) &&
        tile != nullptr) {
        // Becomes 1 only when none of the three flag bits is set. The two fallback calls pass 0
        // here whatever the flags are.
        const s32 onFloor = (obj->flags & (0x2 | 0x4 | 0x8)) ? 0 : 1;
        explosionCreate(obj->prop, pos, tile, t, onFloor, playernum, root->rooms, 0);
    } else {
        explosionCreate(obj->prop, pos, root->stan, t, 0, playernum, root->rooms, 1);
    }
}

// Overwrites the projectile's matrix with a rotation of up to `range` radians either way about
// each axis. The braced list draws x, y and z in that order, so one call uses three random
// numbers.
void setSpin(Projectile* proj, f32 range) {
    coord3d angles = {{randomIn(-range, range), randomIn(-range, range), randomIn(-range, range)}};
    matrix_4x4_set_rotation_around_xyz(&angles, &proj->mtx);
}

// Replaces the old player number in the bits from 17 up. The mask on the shifted value keeps an
// out-of-range number, such as -1, from spilling into the neighbouring flags.
void storeDamager(ObjectRecord* obj, s32 playernum) {
    obj->runtime_bitflags = (obj->runtime_bitflags & ~static_cast<u32>(RUNTIMEBITFLAG_DAMAGER_MASK)) |
                            ((static_cast<u32>(playernum) << 17) & RUNTIMEBITFLAG_DAMAGER_MASK);
}

// The node and its read-write slot when the object has a deformable node with a record.
struct DeformNode {
    ModelNode* node;
    ModelRoData_DisplayList_CollisionRecord* ro;
    ModelRwData_DisplayList_CollisionRecord* rw;
};
// Fills `out` only when it returns true. Every link is checked because an object may have no
// model, no such node or no read-write data, and the caller then leaves it undeformed.
bool findDeformNode(ObjectRecord* obj, DeformNode* out) {
    if (obj->model == nullptr || obj->model->obj == nullptr) {
        return false;
    }
    ModelNode* node = sub_GAME_7F04B478(obj);
    if (node == nullptr || node->Data == nullptr || !sub_GAME_7F04B590(obj->model->obj, node)) {
        return false;
    }
    auto* rw = static_cast<ModelRwData_DisplayList_CollisionRecord*>(modelGetNodeRwData(obj->model, node));
    if (rw == nullptr) {
        return false;
    }
    *out = {node, &node->Data->DisplayListCollision, rw};
    return true;
}

void squash(ObjectRecord* obj) {
    for (s32 r = 0; r < 3; r++) {
        obj->mtx.m[1][r] *= 0.85f;
    }
    // The axis has already been shrunk at this point; these cases only miss the shift that
    // follows.
    if (obj->obj == kModelSwapped || obj->model == nullptr || obj->model->obj == nullptr) {
        return;
    }
    ModelRoData_BoundingBoxRecord* box = chrobjGetBboxFromObjFile(obj->model->obj);
    if (box == nullptr) {
        return;
    }
    // Keeps the underside where it was. With ymin -100 and scale 1 the bottom rises from -100 to
    // -85 as the axis shrinks, and dy = -15 brings it back down.
    const f32 dy = 0.15f * box->Bounds.ymin * obj->model->scale;
    obj->prop->pos.y += dy;
    obj->runtime_pos.y += dy;
}

} // namespace

s32 objExplosionDetailsType(s32 model) {
    if (model < 0 || model >= kExplosionDetailsCount) {
        return 0;
    }
    return object_explosion_details[model].TypeID;
}

// Row 0, k = 6 gives word 7, which is the type of row 1, so a high `k` reads into the next model's
// row. The 64-bit arithmetic keeps a huge model number from overflowing before the range test.
s32 objExplosionDetailsSeed(s32 model, s32 k) {
    constexpr s64 kWords = s64{kExplosionDetailsCount} * 7;
    const s64 word = s64{model} * 7 + 1 + k;
    if (model < 0 || word < 0 || word >= kWords) {
        return 0;
    }
    const ExplosionDetailsRecord& row = object_explosion_details[word / 7];
    const s64 w = word % 7;
    return w == 0 ? row.TypeID : row.Seed[w - 1];
}

void objExplode(ObjectRecord* obj, coord3d* pos, s32 playernum) {
    const bool destroyed = (obj->header.state & PROPSTATE_DESTROYED) != 0;
    // The shift rounds down, so the level is -1 when maxdamage truncates to -4 through -1. A
    // destroyed object in that state is treated as whole and can be destroyed afresh.
    const s32 level = truncCounter(obj->maxdamage) >> 2;
    const bool whole = !destroyed || level == -1;
    // A whole object is destroyed only when maxdamage is strictly above damage; equal values still
    // return. Once it is destroyed this test no longer applies and maxdamage serves as the stage
    // counter.
    if (obj->maxdamage <= obj->damage && whole) {
        return;
    }
    PropRecord* prop = obj->prop;
    PropRecord* root = rootOf(prop);
    const s32 type = objExplosionDetailsType(obj->obj);
    storeDamager(obj, playernum);
    if (whole) {
        // Restarts the count at zero, because the stage arithmetic further down measures from the
        // moment of destruction.
        obj->maxdamage = 0.0f;
        obj->header.state |= PROPSTATE_DESTROYED;
        // Without a tile there is no place for a blast, but the rest of the destruction still goes
        // ahead.
        if (root->stan != nullptr) {
            explodeAt(obj, root, pos, type, playernum);
        }
        // Such objects vanish at once: they are only marked for removal, with no deformation and
        // no fall.
        if (obj->flags2 & PROPFLAG2_00002000) {
            obj->runtime_bitflags |= RUNTIMEBITFLAG_REMOVE;
            return;
        }
        objDeform(obj, 1);
        if (prop->parent == nullptr) {
            objDestroySupportedObjects(prop, playernum);
        }
        // An object resting on another stays put two times in three. The random number is drawn
        // only when the resting bit is set.
        if ((obj->runtime_bitflags & RUNTIMEBITFLAG_ON_OBJECT) && randomGetNext() % 3 != 0) {
            return;
        }
        obj->runtime_bitflags |= RUNTIMEBITFLAG_FALLING;
        objFall(obj, playernum);
        return;
    }
    // A new stage comes whenever the truncated sum is a multiple of 4: maxdamage 4.0 gives 8,
    // hence deformation level 3 and another blast, while 5.0 gives 9 and changes no vertices.
    const s32 shots = truncCounter(obj->maxdamage + 4.0f);
    if (shots % 4 == 0) {
        objDeform(obj, shots / 4 + 1);
        if (root->stan != nullptr) {
            explodeAt(obj, root, pos, kExplosionHitStage, playernum);
        }
    }
    if ((obj->header.state & PROPSTATE_DESTROYED) && (truncCounter(obj->maxdamage) >> 2) >= 0 &&
        (obj->header.state & PROPSTATE_RESPAWN)) {
        // Copies the wrecked bit as it stood before this hit, since that bit is set only further
        // down. The hit that first wrecks the object therefore still clears the keep bit, and the
        // next one sets it.
        if (obj->runtime_bitflags & RUNTIMEBITFLAG_WRECKED) {
            obj->header.state |= PROPSTATE_KEEP_WRECKED;
        } else {
            obj->header.state &= static_cast<u8>(~PROPSTATE_KEEP_WRECKED);
        }
        // Restarted by every later hit, so an object under fire does not come back until it has
        // been left alone for the full time.
        prop->timetoregen = kRegenTicks;
    }
    if (shots > kShotsWrecked) {
        obj->runtime_bitflags |= RUNTIMEBITFLAG_WRECKED;
        obj->flags &= ~PROPFLAG_00000100;
    }
}

void objDeform(ObjectRecord* obj, s32 level) {
    DeformNode dn;
    if (!findDeformNode(obj, &dn)) {
        return;
    }
    // Picks one of two seeds at random: level 1 uses Seed[1] or Seed[4], level 2 Seed[2] or
    // Seed[5]. From level 3 the second choice runs over into the next row.
    const s32 k = (randomGetNext() & 1) ? level + 3 : level;
    s32 seed = objExplosionDetailsSeed(obj->obj, k);
    if (get_debug_explosioninfo_flag()) {
        seed = static_cast<s32>(randomGetNext() & 0xFFFF);
    } else if (seed == 0) {
        seed = static_cast<s32>(randomGetNext());
    }
    explosionClearBulletImpactRoom(obj->prop);

    const s32 count = dn.ro->numVertices;
    // The model file's own vertices: read for the per-vertex seeds and as the first shape, but
    // neither written nor released here.
    Vertex* original = dn.ro->Vertices;
    Vertex* fresh =
        count > 0 && original != nullptr
            ? vtxstore_allocate(count, VTXSTORE_DEFORM, obj->model->obj, objGetDestroyedLevel(obj))
            : nullptr;
    // No room for a new copy. An earlier private copy is given back and the object marked for
    // removal; the node then points at the file's vertices again and the object is merely
    // squashed.
    if (fresh == nullptr) {
        if (dn.rw->Vertices != original) {
            if (dn.rw->Vertices != nullptr) {
                sub_GAME_7F09C044(dn.rw->Vertices);
                obj->runtime_bitflags |= RUNTIMEBITFLAG_REMOVE;
            }
            dn.rw->Vertices = original;
        }
        squash(obj);
        return;
    }
    // Starts from the shape of the previous stage, so damage builds up. The old copy may be
    // released only after it has been read, and only if it is not the file's own array.
    Vertex* inUse = dn.rw->Vertices != nullptr ? dn.rw->Vertices : original;
    for (s32 i = 0; i < count; i++) {
        fresh[i] = inUse[i];
    }
    if (inUse != original) {
        sub_GAME_7F09C044(inUse);
    }
    dn.rw->Vertices = fresh;

    // Both start values lie outside the s16 range of a coordinate, so the first vertex replaces
    // them; a non-null copy guarantees at least one vertex.
    s32 ymin = 99999;
    s32 ymax = -99999;
    for (s32 i = 0; i < count; i++) {
        ymin = std::min<s32>(ymin, fresh[i].coord.y);
        ymax = std::max<s32>(ymax, fresh[i].coord.y);
    }
    const s32 diff = ymax - ymin;
    s32 ymid = (ymax + ymin) >> 1;
    f32 scale = 1.0f;
    // Level 3 puts the colour boundary at most 40 above the bottom and takes 60 off the height. A
    // model 200 high gets its boundary at 40 instead of 100 and scale 0.7, so 140 remains. Models
    // no higher than 60 keep scale 1.
    if (level == 3) {
        ymid = std::min(ymid, ymin + 40);
        if (diff > 60) {
            scale = static_cast<f32>(diff - 60) / static_cast<f32>(diff);
        }
    } else if (diff > 60) {
        // Up to level 2 a tall model loses a tenth of its height; from level 4 it loses 60 units,
        // with the boundary left at the middle.
        scale = level <= 2 ? 0.9f : static_cast<f32>(diff - 60) / static_cast<f32>(diff);
    }
    // A negative Y component of the up axis means the model lies upside down, so its lower half in
    // the world is the one with the larger model y.
    const bool upsideDown = obj->mtx.m[1][1] < 0.0f;
    const bool noColour = obj->obj == 38 || obj->obj == 39 || obj->obj == 85;
    const s32 lowChance = obj->obj == kModelSwapped ? 90 : 20;
    const s32 highChance = obj->obj == kModelSwapped ? 20 : 90;
    for (s32 i = 0; i < count; i++) {
        Vertex* v = &fresh[i];
        // Seeding from the undeformed position gives vertices that share a corner the same random
        // numbers at every stage. They get the same offsets and the surface does not tear open
        // along its seams.
        const Vertex& src = original[i];
        // Wrapping sum: a random seed may be any 32-bit value.
        chrObjRandomSetSeed(static_cast<u32>(src.coord.x) + static_cast<u32>(src.coord.y) +
                            static_cast<u32>(src.coord.z) + static_cast<u32>(seed));
        if (noColour) {
            // The draw is thrown away on purpose: it keeps the offsets below at the same place in
            // the random sequence as for models that are coloured.
            chrObjRandomGetNext();
        } else {
            const bool below = upsideDown ? v->coord.y > ymid : v->coord.y < ymid;
            const s32 chance = below ? lowChance : highChance;
            if (static_cast<s32>(chrObjRandomGetNext() % 100) < chance) {
                v->r = v->g = v->b = 0;
                v->a = 255;
            } else if (level == 1) {
                // Only the first stage clears the alpha of vertices that were not blackened; later
                // stages leave their colour as it is.
                v->a = 0;
            }
        }
        // Scales the height about the lowest vertex: with ymin -100 and scale 0.9, a vertex at 100
        // comes to 80. The random offsets of -40 to 39 are added afterwards.
        s32 y = static_cast<s32>(static_cast<f32>(v->coord.y - ymin) * scale + static_cast<f32>(ymin));
        const s32 dx = static_cast<s32>(chrObjRandomGetNext() % 80) - 40;
        const s32 dy = static_cast<s32>(chrObjRandomGetNext() % 80) - 40;
        const s32 dz = static_cast<s32>(chrObjRandomGetNext() % 80) - 40;
        v->coord.x = static_cast<s16>(v->coord.x + dx);
        y += dy;
        v->coord.z = static_cast<s16>(v->coord.z + dz);
        // Clamped so that no vertex ends up below the old bottom of the model.
        v->coord.y = static_cast<s16>(std::max(y, ymin));
    }
}

void objFall(ObjectRecord* obj, s32 playernum) {
    storeDamager(obj, playernum);
    // The damager has been recorded even if the object cannot fall. An object that already has a
    // projectile or is embedded is left alone, so a motion in progress is not restarted.
    if ((obj->flags2 & PROPFLAG2_NOFALL) || !(obj->flags & 0x1) ||
        (obj->runtime_bitflags & (RUNTIMEBITFLAG_EMBEDDED | RUNTIMEBITFLAG_HASPROJECTILE))) {
        return;
    }
    sub_GAME_7F03FDA8(obj->prop);
    Projectile* proj = objGetProjectile(obj);
    if (proj == nullptr || !(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE)) {
        return;
    }
    proj->speed.x = randomIn(-0.8333f, 0.8333f);
    proj->speed.z = randomIn(-0.8333f, 0.8333f);
    proj->speed.y = randomIn(1.6667f, 5.0f);
    // An identity matrix means no turning; otherwise the spin is slight, at most about 0.56
    // degrees per axis before the build's scaling.
    if (obj->flags2 & PROPFLAG2_FALLWITHOUTROTATION) {
        matrix_4x4_set_identity(&proj->mtx);
    } else {
        setSpin(proj, kPi / 320.0f * kSpinScale);
    }
    proj->flags |= PROJECTILEFLAG_AIRBORNE;
    obj->flags &= ~PROPFLAG_00000100;
    // No longer resting on anything, so the later destruction of its former support will not
    // topple it a second time.
    obj->runtime_bitflags &= ~static_cast<u32>(RUNTIMEBITFLAG_ON_OBJECT);
}

void objDestroySupportedObjects(PropRecord* tableprop, s32 playernum) {
    coord2d* outline = nullptr;
    s32 edges = 0;
    chraiGetCollisionBoundsWithoutY(tableprop, &outline, &edges);
    if (outline == nullptr || edges <= 0 || tableprop->obj == nullptr) {
        return;
    }
    const f32 tableY = tableprop->obj->runtime_pos.y;
    // Only props in the room of the table's own tile are considered, so something standing across
    // a room border is not made to fall.
    const s32 room = tableprop->stan != nullptr ? tableprop->stan->room : -1;
    for (PropRecord* p = g_ActivePropsTail; p != nullptr;) {
        // Fetched before objFall runs, so the walk does not depend on the links of a prop that has
        // just been set moving.
        PropRecord* prev = p->prev;
        if ((p->type == PROP_TYPE_OBJ || p->type == PROP_TYPE_WEAPON) && p != tableprop &&
            p->obj != nullptr && p->stan != nullptr && p->stan->room == room) {
            ObjectRecord* o = p->obj;
            // Three tests together stand for resting on the table: higher than it, marked as
            // standing on an object, and inside its outline seen from above.
            if (o->runtime_pos.y > tableY && (o->runtime_bitflags & RUNTIMEBITFLAG_ON_OBJECT) &&
                chrpropTestPointInPolygon(&p->pos, outline, edges)) {
                objFall(o, playernum);
            }
        }
        p = prev;
    }
}

void objBounce(ObjectRecord* obj, coord3d* dir) {
    sub_GAME_7F03FDA8(obj->prop);
    Projectile* proj = objGetProjectile(obj);
    if (proj == nullptr || !(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE)) {
        return;
    }
    proj->speed.x = randomIn(-3.3333f, 3.3333f);
    proj->speed.z = randomIn(-3.3333f, 3.3333f);
    proj->speed.y = randomIn(3.3333f, 6.6667f);
    setSpin(proj, kPi / 64.0f * kSpinScale);
    proj->flags |= PROJECTILEFLAG_AIRBORNE;
    // Used unrotated if there is no view matrix. Only x and z of the direction are added to the
    // speed; the upward kick is purely random.
    coord3d world = *dir;
    if (Mtxf* v2w = currentPlayerGetViewToWorldMtxf(); v2w != nullptr) {
        matrix_4x4_rotate_vector(v2w, dir, &world);
    }
    proj->speed.x += 3.3333f * world.x;
    proj->speed.z += 3.3333f * world.z;
    proj->unk90 = 1;
    proj->ownerprop = getCurrentPlayerProp();
}

void objDetach(PropRecord* prop) {
    // Kept in a local because the carrier is still needed after the prop has been unlinked from
    // it.
    PropRecord* parent = prop->parent;
    if (parent == nullptr) {
        return;
    }
    chrpropDetach(prop);
    if (prop->obj != nullptr) {
        if (prop->obj->model != nullptr) {
            prop->obj->model->attachedto_objinst = nullptr;
        }
        prop->obj->runtime_bitflags &= ~static_cast<u32>(RUNTIMEBITFLAG_ATTACHED);
    }
    if ((parent->type == PROP_TYPE_CHR || parent->type == PROP_TYPE_VIEWER) && parent->chr != nullptr) {
        ChrRecord* chr = parent->chr;
        if (chr->handle_positiondata_hat == prop) {
            chr->handle_positiondata_hat = nullptr;
        } else if (chr->weapons_held[0] == prop) {
            // Firing is stopped while the hand still refers to the weapon, and the reference is
            // cleared after that. Left uncleared, it would name a prop the character no longer
            // carries.
            chrSetFiring(chr, 0, 0);
            chr->weapons_held[0] = nullptr;
        } else if (chr->weapons_held[1] == prop) {
            chrSetFiring(chr, 1, 0);
            chr->weapons_held[1] = nullptr;
        }
    }
}

s32 objDrop(PropRecord* prop) {
    ObjectRecord* obj = prop->obj;
    if (obj == nullptr) {
        return 0;
    }
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_EMBEDDED) {
        // The same field holds an embedment or a projectile depending on the flags. The inner
        // projectile is taken out before the embedment is freed, then stored directly, and both
        // flags are switched to match.
        auto* emb = static_cast<Embedment*>(obj->projectile);
        if (emb != nullptr && emb->projectile != nullptr) {
            Projectile* proj = emb->projectile;
            embedmentFree(emb);
            obj->projectile = proj;
            obj->runtime_bitflags &= ~static_cast<u32>(RUNTIMEBITFLAG_EMBEDDED);
            obj->runtime_bitflags |= RUNTIMEBITFLAG_HASPROJECTILE;
        }
    }
    PropRecord* parent = prop->parent;
    // The projectile, with its drop type, must exist before the call; nothing is created here.
    if (parent == nullptr || !(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) ||
        obj->projectile == nullptr) {
        return 0;
    }
    auto* proj = static_cast<Projectile*>(obj->projectile);
    proj->flags |= PROJECTILEFLAG_AIRBORNE;
    proj->ownerprop = parent;
    const bool fromChr =
        parent->type == PROP_TYPE_CHR && parent->chr != nullptr && parent->chr->model != nullptr;
    const f32 yaw = fromChr ? getsubroty(parent->chr->model) : 0.0f;
    // Surrender and grenade throws need the character's facing. Without a character or its model
    // they end in the general case at the bottom.
    if (proj->droptype == DROPTYPE_SURRENDER && fromChr) {
        const f32 r = randomUnit();
        proj->speed = {{1.6667f * std::sin(yaw), -0.8333f * r, 1.6667f * std::cos(yaw)}};
        setSpin(proj, kPi / 128.0f * kSpinScale);
    } else if (proj->droptype == DROPTYPE_THROWGRENADE && fromChr) {
        proj->speed = {{13.3333f * std::sin(yaw), 6.6667f, 13.3333f * std::cos(yaw)}};
        setSpin(proj, kPi / 128.0f * kSpinScale);
        proj->flags |= 0x40;
    } else if (proj->droptype == DROPTYPE_HAT) {
        f32 hatYaw = 0.0f;
        if (g_CurrentPlayer != nullptr && g_CurrentPlayer->prop != nullptr) {
            PropRecord* me = g_CurrentPlayer->prop;
            // The hat flies away from the current player. If the wearer is 100 units along +x, the
            // angle is a quarter turn, so x speed is 3.33 to 6.67 and z speed about 0.
            hatYaw = std::atan2(parent->pos.x - me->pos.x, parent->pos.z - me->pos.z);
        }
        const f32 s = std::sin(hatYaw);
        const f32 c = std::cos(hatYaw);
        const f32 rx = randomUnit();
        const f32 ry = randomUnit();
        const f32 rz = randomUnit();
        proj->speed = {{(3.3333f + 3.3333f * rx) * s, 3.3333f * ry, (3.3333f + 3.3333f * rz) * c}};
        setSpin(proj, kPi / 32.0f * kSpinScale);
    } else {
        sub_GAME_7F057C14(&proj->speed, &proj->mtx);
    }

    // Must be found before objDetach below, which cuts the link to the parent.
    PropRecord* root = rootOf(prop);
    Mtxf w;
    StandTile* tile = root->stan;
    // The model's matrix is relative to the camera and is used only for a prop on screen;
    // multiplying by the view-to-world matrix gives its place in the world.
    Mtxf* sub =
        (prop->flags & PROPFLAG_ONSCREEN) && obj->model != nullptr ? getsubmatrix(obj->model) : nullptr;
    Mtxf* v2w = sub != nullptr ? currentPlayerGetViewToWorldMtxf() : nullptr;
    if (v2w != nullptr) {
        matrix_4x4_multiply(v2w, sub, &w);
        StandTile* reached = root->stan;
        // Paired with the call passing 1 after the tests; nothing between them may return early,
        // or the root would be left in the first state.
        sub_GAME_7F03D058(root, 0);
        const u32 types = proj->droptype == DROPTYPE_THROWGRENADE ? 29 : 31;
        const bool clear = reached != nullptr &&
                           stanTestLineUnobstructed(&reached, root->pos.x, root->pos.z, w.m[3][0], w.m[3][2],
                                                    types, 0.0f, 1.0f, 0.0f, 1.0f) &&
                           stanTestVolume(&reached, w.m[3][0], w.m[3][2], objGetWidth(obj), types, 0.0f,
                                          1.0f) == STAN_COLLISION_NONE;
        sub_GAME_7F03D058(root, 1);
        if (clear) {
            tile = reached;
        } else {
            // When the way from the root is blocked or the object does not fit, it starts at the
            // root's x and z on the root's tile, but keeps its own height and orientation.
            w.m[3][0] = root->pos.x;
            w.m[3][2] = root->pos.z;
        }
        prop->zDepth = -sub->m[3][2];
    } else {
        // Off screen the object starts at the root's position, unrotated, with just the model's
        // scale.
        const f32 scale = obj->model != nullptr ? obj->model->scale : 1.0f;
        matrix_4x4_set_identity(&w);
        for (s32 i = 0; i < 3; i++) {
            w.m[i][i] = scale;
        }
        w.m[3][0] = root->pos.x;
        w.m[3][1] = root->pos.y;
        w.m[3][2] = root->pos.z;
    }

    objDetach(prop);
    chrpropActivate(prop);
    chrpropEnable(prop);
    coord3d pos = {{w.m[3][0], w.m[3][1], w.m[3][2]}};
    // The position travels separately from here on, so the matrix handed over carries rotation and
    // scale alone.
    w.m[3][0] = w.m[3][1] = w.m[3][2] = 0.0f;
    prop->pos = pos;
    obj->runtime_pos = pos;
    objChangeShading(obj, &pos, &w, tile);
    setupUpdateObjectRoomPosition(obj);
    return 1;
}

void objDropRecursively(PropRecord* prop) {
    PropRecord* child = prop->child;
    while (child != nullptr) {
        // Read first because objDrop takes the child out of this list. Grandchildren go before
        // their parent so that each can still reach the top prop, whose position and tile its drop
        // relies on.
        PropRecord* next = child->prev;
        objDropRecursively(child);
        objDrop(child);
        child = next;
    }
}

void objBreakCCTVGlass(ObjectRecord* obj) {
    PropRecord* prop = obj->prop;
    Model* model = obj->model;
    ModelFileHeader* file = model != nullptr ? model->obj : nullptr;
    const bool nodes = file != nullptr && file->Switches != nullptr && file->numSwitches > 3;
    // The pane's place comes from this frame's node matrix, so shards are made only on screen.
    // Clearing the impacts and hiding the glass below happen either way.
    if (nodes && (prop->flags & PROPFLAG_ONSCREEN)) {
        ModelNode* boxNode = file->Switches[2];
        ModelNode* poseNode = file->Switches[1];
        Mtxf* local = poseNode != nullptr ? modelFindNodeMtx(model, poseNode, 0) : nullptr;
        Mtxf* v2w = currentPlayerGetViewToWorldMtxf();
        if (boxNode != nullptr && boxNode->Data != nullptr && local != nullptr && v2w != nullptr) {
            const bbox& b = boxNode->Data->BoundingBox.Bounds;
            Mtxf w;
            matrix_4x4_multiply(v2w, local, &w);
            coord3d pos = {{w.m[3][0], w.m[3][1], w.m[3][2]}};
            coord3d x = {{w.m[0][0], w.m[0][1], w.m[0][2]}};
            coord3d y = {{w.m[1][0], w.m[1][1], w.m[1][2]}};
            coord3d z = {{w.m[2][0], w.m[2][1], w.m[2][2]}};
            sub_GAME_7F0A1DA0(&pos, &x, &y, &z, b.xmin, b.xmax, b.ymin, b.ymax);
        }
    }
    explosionClearBulletImpactRoomByFlag(prop, 1);
    if (nodes && file->Switches[3] != nullptr) {
        if (auto* rw = static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(model, file->Switches[3]))) {
            rw->visible = 0;
        }
    }
}

void sub_GAME_7F04DCB4(ObjectRecord* obj) {
    explosionClearBulletImpactRoomByFlag(obj->prop, 0);
    explosionClearBulletImpactRoomByFlag(obj->prop, 1);
    if (obj->model != nullptr && obj->model->obj != nullptr) {
        if (ModelRoData_BoundingBoxRecord* box = chrobjGetBboxFromObjFile(obj->model->obj)) {
            // Uses the object's own axes and position rather than a view matrix, so the pane
            // shatters off screen as well.
            coord3d x = {{obj->mtx.m[0][0], obj->mtx.m[0][1], obj->mtx.m[0][2]}};
            coord3d y = {{obj->mtx.m[1][0], obj->mtx.m[1][1], obj->mtx.m[1][2]}};
            coord3d z = {{obj->mtx.m[2][0], obj->mtx.m[2][1], obj->mtx.m[2][2]}};
            sub_GAME_7F0A1DA0(&obj->runtime_pos, &x, &y, &z, box->Bounds.xmin, box->Bounds.xmax,
                              box->Bounds.ymin, box->Bounds.ymax);
        }
    }
    // Only marked here, not freed, so the caller may go on using the object after the call.
    obj->runtime_bitflags |= RUNTIMEBITFLAG_REMOVE;
    obj->header.state |= PROPSTATE_DESTROYED;
    obj->maxdamage = 0.0f;
}

void sub_GAME_7F056690(void) {
    for (PropRecord* p = g_ActivePropsTail; p != nullptr; p = p->prev) {
        if (p->type != PROP_TYPE_OBJ || p->obj == nullptr || (p->flags & PROPFLAG_ONSCREEN) ||
            !(p->obj->header.state & PROPSTATE_DESTROYED)) {
            continue;
        }
        ObjectRecord* obj = p->obj;
        ModelNode* node = obj->model != nullptr ? sub_GAME_7F04B478(obj) : nullptr;
        if (node == nullptr || node->Data == nullptr) {
            return;
        }
        if (!sub_GAME_7F04B590(obj->model->obj, node)) {
            continue;
        }
        auto* rw =
            static_cast<ModelRwData_DisplayList_CollisionRecord*>(modelGetNodeRwData(obj->model, node));
        // A vertex pointer that differs from the file's array shows a private deformed copy, which
        // is what freeing the object gives back. The scan stops after one, so it never follows the
        // links of a freed prop.
        if (rw != nullptr && rw->Vertices != node->Data->DisplayListCollision.Vertices) {
            objFree(obj, 1, 0);
            return;
        }
    }
}
