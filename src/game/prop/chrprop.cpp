// The prop pool: the free, active and child lists, the tick operations and the draw by type.
#include "game/prop/chrprop.h"
#include "game/prop/objdestroy.h"

#include "game/chr/chrai.h"
#include "game/player/player.h"
#include "game/player/tolvview.h"
#include "game/prop/objects.h"
#include "game/prop/objrender.h"
#include "game/prop/explosions.h"
#include "game/prop/smoke.h"
#include "region.h"

// Keeps the stage's props on linked lists that share the prev and next fields, so a prop can be on
// one list at a time and has to leave it before joining another. Allocation pops the free list,
// activation joins either end of the active list, and reparenting hangs a prop on its host's child
// list. propExecuteTickOperation combines these steps to regenerate, free, disable or hand over a
// prop, and chrpropRender passes a prop to the renderer of its type.
PropRecord g_Props[kPropPoolLen] = {};
PropRecord* g_FreeProps = nullptr;
PropRecord* g_ActivePropsHead = nullptr;
PropRecord* g_ActivePropsTail = nullptr;

PropRecord* g_OnScreenPropList[kOnScreenPropListLen + 1] = {};
s32 g_OnScreenPropCount = 0;
// Starts on the terminator slot of an empty list, so a backward walk ends at once.
PropRecord** g_LastOnScreenProp = g_OnScreenPropList;

s16 chrpropRegenTicks(void) {
    // 20 seconds at 50 ticks a second, or at 60.
    return g_region.pal ? 1000 : 1200;
}

PropRecord* chrpropAllocate(void) {
    PropRecord* prop = g_FreeProps;
    if (prop == nullptr) {
        return nullptr;
    }
    // Has to come before prev is cleared below, or the rest of the free list would be lost.
    g_FreeProps = prop->prev;
    prop->stan = nullptr;
    prop->rooms[0] = kPropRoomsEnd;
    prop->flags = 0;
    prop->timetoregen = 0;
    prop->parent = nullptr;
    prop->child = nullptr;
    prop->prev = nullptr;
    prop->next = nullptr;
    return prop;
}

void chrpropFree(PropRecord* prop) {
    prop->next = nullptr;
    // Freeing a prop that is already on the free list would close the list into a loop.
    prop->prev = g_FreeProps;
    prop->stan = nullptr;
    g_FreeProps = prop;
}

void chrpropActivate(PropRecord* prop) {
    prop->next = nullptr;
    prop->prev = g_ActivePropsTail;
    if (g_ActivePropsTail != nullptr) {
        g_ActivePropsTail->next = prop;
    } else {
        g_ActivePropsHead = prop;
    }
    g_ActivePropsTail = prop;
}

void chrpropActivateThisFrame(PropRecord* prop) {
    prop->prev = nullptr;
    prop->next = g_ActivePropsHead;
    if (g_ActivePropsHead != nullptr) {
        g_ActivePropsHead->prev = prop;
    } else {
        g_ActivePropsTail = prop;
    }
    g_ActivePropsHead = prop;
}

void chrpropDelist(PropRecord* prop) {
    // The ends move first, while the prop's own links still name its neighbours.
    if (prop == g_ActivePropsHead) {
        g_ActivePropsHead = prop->next;
    }
    if (prop == g_ActivePropsTail) {
        g_ActivePropsTail = prop->prev;
    }
    if (prop->prev != nullptr) {
        prop->prev->next = prop->next;
    }
    if (prop->next != nullptr) {
        prop->next->prev = prop->prev;
    }
    prop->prev = nullptr;
    prop->next = nullptr;
}

void chrpropEnable(PropRecord* prop) {
    prop->flags |= PROPFLAG_ENABLED;
}

void chrpropDisable(PropRecord* prop) {
    prop->flags &= static_cast<u8>(~PROPFLAG_ENABLED);
}

PropRecord* chrpropGetActiveTail(void) {
    return g_ActivePropsTail;
}

void chrpropReparent(PropRecord* child, PropRecord* host) {
    child->parent = host;
    child->prev = host->child;
    child->next = nullptr;
    child->stan = nullptr;
    // The former newest child has to be linked to its new neighbour before the host's child
    // pointer is overwritten.
    if (host->child != nullptr) {
        host->child->next = child;
    }
    host->child = child;
}

void chrpropDetach(PropRecord* prop) {
    PropRecord* parent = prop->parent;
    if (parent == nullptr) {
        return;
    }
    if (parent->child == prop) {
        // The next older sibling becomes the newest; a lone child leaves null.
        parent->child = prop->prev;
    }
    if (prop->prev != nullptr) {
        prop->prev->next = prop->next;
    }
    if (prop->next != nullptr) {
        prop->next->prev = prop->prev;
    }
    prop->parent = nullptr;
    prop->prev = nullptr;
    prop->next = nullptr;
}

Gfx_le* chrpropRender(Gfx_le* gdl, PropRecord* prop, s32 withalpha) {
    switch (prop->type) {
    case PROP_TYPE_OBJ:
    case PROP_TYPE_DOOR:
    case PROP_TYPE_WEAPON:
        return chrobjRenderProp(prop, gdl, withalpha);
    case PROP_TYPE_CHR:
        return chrRenderProp(prop, gdl, withalpha);
    case PROP_TYPE_VIEWER:
        return tolvviewRenderProp(prop, gdl, withalpha);
    case PROP_TYPE_EXPLOSION:
        return explosionRenderPropExplosion(prop, gdl, withalpha);
    case PROP_TYPE_SMOKE:
        return explosionRenderPropSmoke(prop, gdl, withalpha);
    default:
        return gdl;
    }
}

namespace {

// The object record of an object or weapon prop; null for any other type.
ObjectRecord* objectOfPickup(PropRecord* prop) {
    if (prop->type == PROP_TYPE_OBJ) {
        return prop->obj;
    }
    // A weapon record holds its object record as base, so the address is taken only once the
    // pointer is known not to be null.
    if (prop->type == PROP_TYPE_WEAPON && prop->weapon != nullptr) {
        return &prop->weapon->base;
    }
    return nullptr;
}

// Out of the room lists and the active list, and no longer enabled. A carried prop is on its
// parent's child list, not the active list: delisting it would relink its siblings behind the
// parent's back and lose the older ones when it is then detached.
void takeOut(PropRecord* prop) {
    chrpropDeregisterRooms(prop);
    if (prop->parent == nullptr) {
        chrpropDelist(prop);
    }
    chrpropDisable(prop);
}

} // namespace

void propExecuteTickOperation(PropRecord* prop, s32 op) {
    switch (op) {
    case TICKOP_FREE: {
        ObjectRecord* obj = objectOfPickup(prop);
        // Anything but an object or weapon gives null here and is freed outright.
        if (obj != nullptr && (obj->header.state & PROPSTATE_RESPAWN) != 0) {
            // It stays on the active list so that the logic pass counts it back in.
            prop->timetoregen = chrpropRegenTicks();
            obj->header.state &= static_cast<u8>(~PROPSTATE_DESTROYED);
            obj->maxdamage = 0.0f;
            obj->runtime_bitflags &= ~static_cast<u32>(RUNTIMEBITFLAG_REMOVE);
            obj->runtime_bitflags |= RUNTIMEBITFLAG_REGENERATING;
            chrpropDeregisterRooms(prop);
            chrpropDisable(prop);
            return;
        }
        // The delisting needs the links that chrpropFree overwrites, so this order is fixed.
        takeOut(prop);
        chrpropFree(prop);
        return;
    }
    case TICKOP_DISABLE:
        takeOut(prop);
        return;
    case TICKOP_GIVETOPLAYER: {
        // takeOut looks at parent to tell a carried prop from a listed one, so it runs before
        // objDetach; reparenting comes last because it overwrites the links.
        takeOut(prop);
        objDetach(prop);
        objFreeEmbedmentOrProjectile(prop);
        PropRecord* host = getCurrentPlayerProp();
        // With no player prop the item stays disabled and off the active list.
        if (host != nullptr) {
            chrpropReparent(prop, host);
        }
        return;
    }
    default:
        return;
    }
}
