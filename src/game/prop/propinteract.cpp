// The use-button search and dispatch, padlocks, switches and the collision-kind filter.
#include "game/prop/propinteract.h"

#include "game/chr/chr_collision.h"
#include "game/player/movetolv.h"
#include "game/chr/chrslots.h"
#include "game/player/player.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propbounds.h"
#include "game/stage/setup.h"
#include "game/stage/setup_place.h"
#include "game/stage/stan.h"

// Answers questions about single props for the use button, collision queries and room searches,
// mostly by branching on the prop's type and passing the work to the module that owns it. A use
// runs from propFindForInteract, which picks a target, through tolv_interact_object to the object
// or door handler, whose result is then carried out as a tick operation. Padlocks, safes and
// switches are resolved by walking linked lists from the level setup. The outline getter serves
// the point-in-object search as well.
PropRecord* g_InteractProp = nullptr;
void (*g_InteractObserver)(PropRecord* target) = nullptr;

// The list must already be sorted largest depth key first, with g_LastOnScreenProp one past its
// last entry; walking backwards then meets the nearest prop first. The result is read from
// g_InteractProp, which is cleared here so that a target from an earlier search cannot be
// returned.
PropRecord* propFindForInteract(void) {
    g_InteractProp = nullptr;
    if (g_LastOnScreenProp == nullptr) {
        return nullptr;
    }
    for (PropRecord** at = g_LastOnScreenProp; at > g_OnScreenPropList;) {
        PropRecord* prop = *--at;
        if (prop == nullptr) {
            continue;
        }
        s32 more = 1;
        if (prop->type == PROP_TYPE_OBJ || prop->type == PROP_TYPE_WEAPON) {
            more = objTestForInteract(prop);
        } else if (prop->type == PROP_TYPE_DOOR) {
            more = doorTestForInteract(prop);
        }
        // A zero from a test ends the search, so props farther away are not tested. Props of other
        // types leave `more` at 1 and are passed over.
        if (more == 0) {
            break;
        }
    }
    return g_InteractProp;
}

s32 tolv_interact_object(void) {
    PropRecord* prop = propFindForInteract();
    // Runs before the null check so that a use which finds nothing is reported too.
    if (g_InteractObserver) {
        g_InteractObserver(prop);
    }
    if (prop == nullptr) {
        return 1;
    }
    s32 op = TICKOP_NONE;
    if (prop->type == PROP_TYPE_OBJ || prop->type == PROP_TYPE_WEAPON) {
        op = propobjInteract(prop);
    } else if (prop->type == PROP_TYPE_DOOR) {
        op = propdoorInteract(prop);
    }
    // The handler only returns an operation; it is carried out here, after the handler has
    // finished with the prop.
    propExecuteTickOperation(prop, op);
    return 0;
}

u32 propDoorGetCdTypes(PropRecord* prop) {
    const DoorRecord* door = prop->door;
    u32 kinds = door->openPosition <= 0.0f            ? CDTYPE_CLOSEDDOORS
                : door->openPosition >= door->maxFrac ? CDTYPE_OPENDOORS
                                                      : CDTYPE_AJARDOORS;
    if (door->base.flags2 & PROPFLAG2_20000000) {
        kinds |= CDTYPE_DOORSLOCKEDTOAI;
    }
    return kinds;
}

s32 propIsOfCdType(PropRecord* prop, u32 cdtypes) {
    if (prop == nullptr) {
        return 0;
    }
    switch (prop->type) {
    case PROP_TYPE_DOOR: {
        // CDTYPE_AIOPAQUE narrows a query instead of adding a kind: it drops props carrying flag
        // 0x04000000, whatever else was asked for.
        const bool ok = !(cdtypes & CDTYPE_AIOPAQUE) || !(prop->door->base.flags & PROPFLAG_04000000);
        // CDTYPE_DOORS accepts a door in any position. Without it the door's present state must be
        // among the kinds, so a query for 0x1000 alone rejects an ajar door.
        if (cdtypes & CDTYPE_DOORS) {
            return ok;
        }
        return ok && (cdtypes & propDoorGetCdTypes(prop)) != 0;
    }
    case PROP_TYPE_VIEWER:
        return (cdtypes & CDTYPE_PLAYERS) != 0;
    case PROP_TYPE_CHR:
        return (cdtypes & CDTYPE_CHRS) != 0;
    default: {
        if (prop->obj == nullptr) {
            return 0;
        }
        const u32 flags = prop->obj->flags;
        bool ok = !(cdtypes & CDTYPE_AIOPAQUE) || !(flags & PROPFLAG_04000000);
        if (cdtypes & CDTYPE_OBJSIMMUNETOEXPLOSIONS) {
            ok = ok && (flags & PROPFLAG_INVINCIBLE);
        }
        // A path blocker answers to CDTYPE_PATHBLOCKER alone; asking for CDTYPE_OBJS does not find
        // it.
        if (flags & PROPFLAG_PATHBLOCKER) {
            return ok && (cdtypes & CDTYPE_PATHBLOCKER);
        }
        return ok && (cdtypes & CDTYPE_OBJS);
    }
    }
}

// Several locks may be linked to one door, and a single healthy one is enough to hold it. The
// runtime bit spares unpadlocked doors the list walk.
s32 doorIsPadlockFree(DoorRecord* door) {
    if (!(door->base.runtime_bitflags & RUNTIMEBITFLAG_PADLOCKED)) {
        return 1;
    }
    // The links come from the setup file: a ring of links must not hang the search.
    s32 budget = 4096;
    for (LockDoorRecord* l = g_LevelLoadPropLockDoor; l != nullptr && budget-- > 0; l = l->next) {
        if (l->door == &door->base && l->lock != nullptr && l->lock->prop != nullptr &&
            objIsHealthy(l->lock)) {
            return 0;
        }
    }
    return 1;
}

s32 objCanPickupFromSafe(ObjectRecord* obj) {
    if (!(obj->flags2 & PROPFLAG2_LINKEDTOSAFE)) {
        return 1;
    }
    // As with the padlocks, the limit of 4096 links ends the walk if the list loops; running out
    // counts as no obstacle found.
    s32 budget = 4096;
    for (SafeItemRecord* l = g_LevelLoadPropSafeItem; l != nullptr && budget-- > 0; l = l->next) {
        // The header type is checked before the cast, since openPosition exists only in a door
        // record. At 0.5 the item is still held back; at 0.51 it can be taken.
        if (l->item == obj && l->door != nullptr && l->door->prop != nullptr &&
            l->door->header.type == PROPDEF_DOOR &&
            reinterpret_cast<DoorRecord*>(l->door)->openPosition <= 0.5f) {
            return 0;
        }
    }
    return 1;
}

void sub_GAME_7F03E6A0(PropRecord* prop) {
    if (prop == nullptr || prop->obj == nullptr || !(prop->obj->runtime_bitflags & RUNTIMEBITFLAG_SWITCH)) {
        return;
    }
    s32 budget = 4096;
    for (SwitchRecord* l = g_LevelLoadPropSwitch; l != nullptr && budget-- > 0; l = l->next) {
        // There is no early exit, so one switch can work several doors. Here the link's door is a
        // prop, not an object record as in the padlock list.
        if (l->obj == prop && l->door != nullptr && l->door->type == PROP_TYPE_DOOR) {
            doorActivateWrapper(l->door);
        }
    }
}

s32 chrpropTestPointInPaddedBoundPad(coord3d* point, s32 padnum, f32 padding) {
    const BoundPadRecord* pad = setupGetBoundPad(padnum);
    if (pad == nullptr) {
        return 0;
    }
    const coord3d& u = pad->pad.up;
    const coord3d& l = pad->pad.look;
    // The third axis is up × look: up (0,1,0) and look (0,0,1) give (1,0,0). The dot products
    // below are distances along the axes only if up and look are perpendicular unit vectors.
    const coord3d r = {{u.y * l.z - u.z * l.y, u.z * l.x - u.x * l.z, u.x * l.y - u.y * l.x}};
    const coord3d d = {{point->x - pad->pad.pos.x, point->y - pad->pad.pos.y, point->z - pad->pad.pos.z}};
    auto dot = [&](const coord3d& a) { return a.x * d.x + a.y * d.y + a.z * d.z; };
    // Both ends are inclusive: limits -50 and 50 with padding 10 accept -60 to 60.
    auto within = [&](f32 v, f32 lo, f32 hi) { return v >= lo - padding && v <= hi + padding; };
    return within(dot(l), pad->bbox[4], pad->bbox[5]) && within(dot(u), pad->bbox[2], pad->bbox[3]) &&
           within(dot(r), pad->bbox[0], pad->bbox[1]);
}

// Outline and count are reset first, so a type without an outline yields null and 0. The heights
// are not reset, so callers should give them a starting value or check count first.
void chraiGetCollisionBounds(PropRecord* prop, coord2d** outline, s32* count, f32* top, f32* bottom) {
    *outline = nullptr;
    *count = 0;
    switch (prop->type) {
    case PROP_TYPE_CHR:
        chrUpdateCollisionBounds(prop, outline, count, top, bottom);
        if (*count == 0) {
            *outline = nullptr;
        }
        break;
    case PROP_TYPE_VIEWER: {
        // The player module answers for the current player.
        if (g_CurrentPlayer == nullptr) {
            break;
        }
        rect4f* bounds = nullptr;
        tolvviewGetPropHeightRelatedValues(prop, &bounds, count, top, bottom);
        // Count and outline are kept in step: either both are usable or they are 0 and null.
        if (*count > 0 && bounds != nullptr) {
            *outline = bounds->corner;
        } else {
            *count = 0;
        }
        break;
    }
    case PROP_TYPE_OBJ:
    case PROP_TYPE_DOOR:
        sub_GAME_7F04F244(prop, outline, count, top, bottom);
        break;
    default:
        break;
    }
}

void chraiGetCollisionBoundsWithoutY(PropRecord* prop, coord2d** outline, s32* count) {
    f32 top = 0.0f, bottom = 0.0f;
    chraiGetCollisionBounds(prop, outline, count, &top, &bottom);
}

ObjectRecord* scan_position_data_table_for_normal_object_at_preset(s32 pad) {
    for (PropRecord* p = g_ActivePropsTail; p != nullptr; p = p->prev) {
        if (p->type == PROP_TYPE_OBJ && p->obj != nullptr && p->obj->pad == pad) {
            return p->obj;
        }
    }
    return nullptr;
}

// For other props only the radius is written; height and third keep whatever the caller had in
// them.
void chrpropGetCollisionBounds(PropRecord* prop, f32* radius, f32* height, f32* third) {
    if (prop->type == PROP_TYPE_CHR) {
        chrGetChrWidthHeight(prop, radius, height, third);
    } else if (prop->type == PROP_TYPE_VIEWER) {
        tolvviewGetCollisionRadius(prop, radius, height, third);
    } else {
        *radius = 0.0f;
    }
}

void sub_GAME_7F03D058(PropRecord* prop, s32 unset) {
    switch (prop->type) {
    case PROP_TYPE_OBJ:
    case PROP_TYPE_DOOR:
    case PROP_TYPE_WEAPON:
        sub_GAME_7F04F218(prop, unset);
        break;
    case PROP_TYPE_CHR:
        if (prop->chr != nullptr) {
            chrSetMoving(prop->chr, unset != 0);
        }
        break;
    case PROP_TYPE_VIEWER:
        tolvviewUpdateGuardTankFlagsRelated(prop, unset);
        break;
    default:
        break;
    }
}

f32 sub_GAME_7F03CFE8(PropRecord* prop) {
    if (prop->type == PROP_TYPE_CHR) {
        return chrGetChrGround(prop);
    }
    if (prop->type == PROP_TYPE_VIEWER) {
        // A viewer prop that matches no player gives a negative index, which must not reach the
        // height lookup.
        const s32 num = getPlayerPointerIndex(prop);
        return num >= 0 ? tolvviewGetPlayerStanHeight(num) : 0.0f;
    }
    return 0.0f;
}

void sub_GAME_7F03E830(ObjectRecord* /*obj*/) {
    // The floor height it would find below the object is never used.
}

ObjectRecord* sub_GAME_7F03FAB0(coord3d* pos, s32 room) {
    for (PropRecord* p = g_ActivePropsTail; p != nullptr; p = p->prev) {
        // Only the room of the prop's own stan is compared, so an object reaching into a
        // neighbouring room is not found from there. This cheap test also spares the outline work
        // for objects elsewhere.
        if (p->type != PROP_TYPE_OBJ || p->obj == nullptr || p->stan == nullptr || p->stan->room != room) {
            continue;
        }
        coord2d* outline = nullptr;
        s32 edges = 0;
        f32 top = 0.0f, bottom = 0.0f;
        chraiGetCollisionBounds(p, &outline, &edges, &top, &bottom);
        if (outline != nullptr && edges > 0 && chrpropTestPointInPolygon(pos, outline, edges)) {
            return p->obj;
        }
    }
    return nullptr;
}
