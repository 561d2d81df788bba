// The on-screen prop walk of the portal replay's snapshot (see propinterp.h).
#include "game/prop/propinterp.h"

#include <cstdint>

#include "game/chr/chrai.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "gfx/interp/portal_replay.h"

namespace {

u64 addrOf(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

// The object record of an object, door or weapon prop; null for any other prop.
const ObjectRecord* objectOf(const PropRecord* prop) {
    switch (prop->type) {
    case PROP_TYPE_OBJ:
        return prop->obj;
    case PROP_TYPE_DOOR:
        return prop->door != nullptr ? &prop->door->base : nullptr;
    case PROP_TYPE_WEAPON:
        return prop->weapon != nullptr ? &prop->weapon->base : nullptr;
    default:
        return nullptr;
    }
}

void addModel(const Model* model, const PropRecord* prop, s32 group, s32 rigid) {
    if (model == nullptr || model->obj == nullptr) {
        return;
    }
    const float pos[3] = {prop->pos.x, prop->pos.y, prop->pos.z};
    interpPortalAddInstance(addrOf(model->render_pos), addrOf(model), addrOf(model->obj),
                            model->obj->numMatrices, pos, group, prop->type, rigid);
}

void addObjectModel(const PropRecord* prop, s32 group, s32 rigid) {
    if (prop == nullptr) {
        return;
    }
    if (const ObjectRecord* obj = objectOf(prop)) {
        addModel(obj->model, prop, group, rigid);
    }
}

bool onPath(const PropRecord* prop, const PropRecord* const* path, s32 depth) {
    for (s32 i = 0; i <= depth; i++) {
        if (path[i] == prop) {
            return true;
        }
    }
    return false;
}

// Children of path[depth], newest first along `prev`. The level and depth limits bound the walk
// whatever the links hold; a `prev` chain that comes back on itself, or a child that is one of
// its own ancestors, is cut at once so that a loop costs no more than its length.
void walkChildren(const PropRecord** path, s32 depth, s32 group, s32 rigid) {
    const PropRecord* slow = path[depth]->child;
    const PropRecord* c = slow;
    for (s32 n = 0; c != nullptr && n < kPropInterpMaxChildren; n++) {
        if (onPath(c, path, depth)) {
            break;
        }
        if (c->type == PROP_TYPE_OBJ || c->type == PROP_TYPE_DOOR || c->type == PROP_TYPE_WEAPON) {
            addObjectModel(c, group, rigid);
        }
        if (depth + 1 < kPropInterpChildLevels) {
            path[depth + 1] = c;
            walkChildren(path, depth + 1, group, rigid);
        }
        c = c->prev;
        if (n % 2 == 1) {
            slow = slow->prev;
        }
        if (c != nullptr && c == slow) {
            break;
        }
    }
}

void walkProp(const PropRecord* prop, s32 group) {
    const PropRecord* path[kPropInterpChildLevels + 1] = {prop};
    switch (prop->type) {
    case PROP_TYPE_OBJ:
    case PROP_TYPE_WEAPON:
        if (const ObjectRecord* obj = objectOf(prop)) {
            addModel(obj->model, prop, group, 1);
            walkChildren(path, 0, group, 1);
        }
        break;
    case PROP_TYPE_DOOR: {
        // Flag 4 hides a door from the snapshot; eyelid and iris doors turn their parts inside
        // the model rather than moving it as one, so they are left out too.
        const DoorRecord* door = prop->door;
        if (door != nullptr && (door->doorFlags & 4) == 0 && door->doorType != DOORTYPE_EYE &&
            door->doorType != DOORTYPE_IRIS) {
            addModel(door->base.model, prop, group, 1);
        }
        break;
    }
    case PROP_TYPE_CHR:
        if (const ChrRecord* chr = prop->chr) {
            addModel(chr->model, prop, group, 0);
            addObjectModel(chr->weapons_held[0], group, 0);
            addObjectModel(chr->weapons_held[1], group, 0);
            addObjectModel(chr->handle_positiondata_hat, group, 0);
        }
        walkChildren(path, 0, group, 0);
        break;
    default:
        break;
    }
}

} // namespace

void propinterpWalkOnScreen(void) {
    for (s32 i = 0; i < kPropInterpMaxProps && g_OnScreenPropList[i] != nullptr; i++) {
        walkProp(g_OnScreenPropList[i], i + 1);
    }
}
