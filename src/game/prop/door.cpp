// Stand-in for the doors' runtime: the prop, its place and the slide vector, and the portal.
#include "game/prop/door.h"

#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/bg.h"
#include "game/stage/setup.h"
#include "game/stage/standin_trace.h"

PropRecord* doorInit(DoorRecord* door, coord3d* pos, Mtxf* mtx, StandTile* tile, coord3d* coord,
                     coord3d* /*centre*/) {
    standinNoteArg("doorInit", tagGetCommandIndex(&door->base));
    PropRecord* prop = chrpropAllocate();
    if (!prop) {
        return nullptr;
    }
    prop->type = PROP_TYPE_DOOR;
    prop->door = door;
    prop->pos = *pos;
    prop->stan = tile;
    door->base.prop = prop;
    door->base.mtx = *mtx;
    door->base.runtime_pos = *pos;
    door->frac = coord->x;
    door->unkac = coord->y;
    door->unkb0 = coord->z;
    door->unkbd = 0;
    return prop;
}

void doorActivatePortal(DoorRecord* door) {
    if (door->portalNumber >= 0) {
        bgToggleDataPortalsContrlBytes1Bit1(door->portalNumber, 1);
    }
}

void doorDeactivatePortal(DoorRecord* door) {
    if (door->portalNumber >= 0) {
        bgToggleDataPortalsContrlBytes1Bit1(door->portalNumber, 0);
    }
}
