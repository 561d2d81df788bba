#pragma once
// Stand-in for the doors' runtime: creating a door's prop from its setup record and opening
// or closing the portal it covers. The doors neither move nor collide yet.
#include "game/math/matrix_types.h"
#include "types.h"

struct DoorRecord;
struct PropRecord;
struct StandTile;

// Takes a door prop from the pool for the record, at pos on tile with the orientation mtx
// (kept in the record), the slide direction `coord` and the door's centre; null when the pool
// is empty.
PropRecord* doorInit(DoorRecord* door, coord3d* pos, Mtxf* mtx, StandTile* tile, coord3d* coord,
                     coord3d* centre);
// The portal the door covers (portalNumber, none when negative) opens to sight or closes.
void doorActivatePortal(DoorRecord* door);
void doorDeactivatePortal(DoorRecord* door);
