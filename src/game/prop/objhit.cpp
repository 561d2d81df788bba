/*
 * Carries one recorded bullet hit through to its effects on an object prop. The hit's depth along
 * the view ray becomes a world point that serves the tracer, the spark and the damage call, while
 * the decal uses the hit position as recorded. Whether the hit counts as penetrating selects the
 * sound and decal and, on a door, whether the window's hit counter rises. Carried props are
 * dropped after the damage, and the knock comes last because its test reads the object's destroyed
 * state. Small helpers turn missing models, switches and textures into plain defaults.
 */
#include "game/prop/objhit.h"
#include "game/prop/objdestroy.h"
#include "game/prop/security.h"

#include <cstdint>

#include "base/random.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/combat_stats.h"
#include "game/player/gun_aim.h"
#include "game/player/impact_sounds.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/chr/chr_hits.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/hitscan.h"
#include "game/prop/impacts.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/stage/glass.h"
#include "game/stage/lvdiff.h"
#include "game/stage/setup.h"
#include "game/stage/sparks.h"
#include "game/stage/stan.h"
#include "game/tex/tex.h"
#include "game/tex/texpool.h"

namespace {

// How far short of the surface the spark and the damage point sit, along the ray.
constexpr f32 kHitPullBack = 26.0f;

// A weapon prop reaches its record through the weapon's base. Every other type reads obj
// unchecked, so the hit must be on an object, door or weapon prop.
ObjectRecord* objectOf(PropRecord* prop) {
    if (prop->type == PROP_TYPE_WEAPON) {
        return prop->weapon != nullptr ? &prop->weapon->base : nullptr;
    }
    return prop->obj;
}

ModelSkeleton* skeletonOf(Model* model) {
    return model != nullptr && model->obj != nullptr ? model->obj->Skeleton : nullptr;
}

// A null node never matches, so an empty switch entry is not mistaken for a hit.
bool isSwitchNode(Model* model, s32 i, ModelNode* node) {
    ModelFileHeader* file = model != nullptr ? model->obj : nullptr;
    return node != nullptr && file != nullptr && file->Switches != nullptr && i < file->numSwitches &&
           file->Switches[i] == node;
}

// The result indexes g_HitTypeSounds, so a negative texture number, an unloaded table or a class
// past the last one gives HIT_DEFAULT.
s32 surfaceClass(s32 texture) {
    if (texture < 0 || g_Textures == nullptr || texture >= g_TexturesCount) {
        return HIT_DEFAULT;
    }
    const s32 cls = static_cast<s32>(imageEntryHitTexture(g_Textures[texture]));
    return cls < HIT_TYPE_COUNT ? cls : HIT_DEFAULT;
}

// Casting a NaN or out-of-range float to an integer is undefined in C++, so NaN gives 0 and the
// ends are held; 3.9 gives 3 and -3.9 gives -3.
s32 truncated(f32 v) {
    if (!(v == v)) {
        return 0;
    }
    return v >= 2147483520.0f ? INT32_MAX : (v <= -2147483648.0f ? INT32_MIN : static_cast<s32>(v));
}

bool shouldBounce(ObjectRecord* obj) {
    if (obj->flags2 & PROPFLAG2_LINKEDTOSAFE) {
        return false;
    }
    if (objIsCollectable(&obj->header)) {
        if (!(obj->flags & PROPFLAG_00400000)) {
            return true;
        }
    } else if (obj->flags & PROPFLAG_00200000) {
        return true;
    }
    // The shift maps -4 to -1 onto -1, so a truncated maxdamage in that range refuses the knock; 0
    // gives 0 and -5 gives -2, which allow it.
    return (obj->flags2 & PROPFLAG2_00000002) && (obj->header.state & PROPSTATE_DESTROYED) &&
           (truncated(obj->maxdamage) >> 2) != -1;
}

} // namespace

void sub_GAME_7F04DD68(DoorRecord* door) {
    Model* model = door->base.model;
    if (model == nullptr || model->obj == nullptr || model->obj->Switches == nullptr ||
        model->obj->numSwitches < 3) {
        return;
    }
    Mtxf g;
    // Row 3 of the matrix is the position and rows 0 to 2 are the axes the shards are laid out on.
    door7F0526EC(door, &g);
    ModelNode* boxNode = model->obj->Switches[2];
    if (boxNode != nullptr && boxNode->Data != nullptr) {
        const bbox& b = boxNode->Data->BoundingBox.Bounds;
        coord3d pos = {{g.m[3][0], g.m[3][1], g.m[3][2]}};
        coord3d x = {{g.m[0][0], g.m[0][1], g.m[0][2]}};
        coord3d y = {{g.m[1][0], g.m[1][1], g.m[1][2]}};
        coord3d z = {{g.m[2][0], g.m[2][1], g.m[2][2]}};
        sub_GAME_7F0A1DA0(&pos, &x, &y, &z, b.xmin, b.xmax, b.ymin, b.ymax);
    }
    explosionClearBulletImpactRoomByFlag(door->base.prop, 1);
    ModelNode* pane = model->obj->Switches[1];
    if (pane != nullptr) {
        if (auto* rw = static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(model, pane))) {
            rw->visible = 0;
        }
    }
}

void objHit(ShotData* shot, BulletHit* hit) {
    PropRecord* prop = hit->prop;
    ObjectRecord* obj = prop != nullptr ? objectOf(prop) : nullptr;
    if (obj == nullptr) {
        return;
    }
    PropRecord* root = prop;
    // Only the outermost carrier's tile is asked for the spark's room.
    while (root->parent != nullptr) {
        root = root->parent;
    }
    Model* model = obj->model;
    const bool penetrates = hit->countsAsPenetration != 0;

    // The point on the view ray at the hit's depth, a little short of it, in the world.
    coord3d view;
    // The view looks down -z, so k is negative and subtracting moves forward. From the origin with
    // direction (0.6, 0, -0.8) and dist 80, k is -100, x is 60 - 15.6 = 44.4 and z is -80 + 20.8 =
    // -59.2.
    const f32 k = shot->viewDir.z != 0.0f ? hit->dist / shot->viewDir.z : 0.0f;
    view.x = shot->viewOrigin.x - shot->viewDir.x * k - kHitPullBack * shot->viewDir.x;
    view.y = shot->viewOrigin.y - shot->viewDir.y * k - kHitPullBack * shot->viewDir.y;
    view.z = shot->viewOrigin.z - hit->dist - kHitPullBack * shot->viewDir.z;
    coord3d point = view;
    if (Mtxf* v2w = currentPlayerGetViewToWorldMtxf()) {
        matrix_4x4_transform_vector(v2w, &view, &point);
    }

    if (penetrates) {
        gunSetTracerTarget(&point);
    }
    bullet_spark_create(&point, 1, kHitPullBack, root->stan != nullptr ? getTileRoom(root->stan) : -1);
    // Asked before objApplyDamage, so the object is judged as it was when struck.
    if (penetrates && objIsHealthy(obj) && objIsMortal(obj)) {
        inc_curplayer_hitcount_with_weapon(shot->weapon, SHOT_REGISTER_OBJECT);
    }
    if (penetrates) {
        recall_joy2_hits_edit_detail_edit_flag(shot->weapon, prop, hit->hit.texturenum);
    } else {
        sub_GAME_7F064720(&prop->pos);
    }

    ModelSkeleton* skel = skeletonOf(model);
    const bool doorSkeleton = skel != nullptr && skel == &skeleton_door;
    const bool cctvGlass = skel != nullptr && skel == &skeleton_cctv && isSwitchNode(model, 1, hit->node);
    if (shot->weapon != ITEM_WATCHLASER) {
        s16 type = -1;
        s8 clear = 0;
        if (penetrates) {
            image_sound* snd = g_HitTypeSounds[surfaceClass(hit->hit.texturenum)];
            if (snd != nullptr && snd->thing2 != nullptr && snd->thing2_len > 0) {
                // The length was checked above zero, so the modulo has a valid divisor.
                type = snd->thing2[randomGetNext() % static_cast<u32>(snd->thing2_len)];
            }
            clear = (doorSkeleton && isSwitchNode(model, 3, hit->node)) || cctvGlass ? 1 : 0;
        } else {
            type = static_cast<s16>(17 + randomGetNext() % 3);
            clear = doorSkeleton ? 1 : 0;
        }
        if (type >= 0) {
            // For an object hit, room holds the index of the node's matrix, and the position and
            // normal are in that node's space.
            explosionCreateBulletImpact(&hit->hit.hitpos, &hit->hit.normal, type, 1, prop,
                                        static_cast<s8>(hit->room), clear);
        }
    }

    f32 damage = gunItemGetDestructionAmount(shot->weapon);
    if (obj->header.type == PROPDEF_AUTOGUN) {
        damage *= F_80030B24;
    } else if (obj->header.type == PROPDEF_CCTV) {
        if (cctvGlass) {
            damage *= 100.0f;
            objBreakCCTVGlass(obj);
        }
        damage *= F_80030B18;
    }
    // The flag withholds only the damage; the effects above and the steps below still run.
    if (!(obj->flags2 & PROPFLAG2_00004000)) {
        objApplyDamage(obj, damage, &point, shot->weapon, get_cur_playernum());
    }

    if (doorSkeleton && !penetrates && obj->header.type == PROPDEF_DOOR) {
        auto* door = reinterpret_cast<DoorRecord*>(obj);
        if (door->unkbd < 127) {
            door->unkbd++;
        }
        // Counting from 0, the third hit on the pane brings the count to 3 and shatters it.
        if (door->unkbd > 2) {
            sub_GAME_7F04DD68(door);
        }
    }

    PropRecord* child = prop->child;
    while (child != nullptr) {
        // The sibling link is read first because dropping the child may change it.
        PropRecord* next = child->prev;
        objDropRecursively(child);
        objDrop(child);
        child = next;
    }

    if (shouldBounce(obj)) {
        objBounce(obj, &shot->viewDir);
    }
}
