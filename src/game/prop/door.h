#pragma once
// Doors: the record's set-up, the open and close requests of a door and of its ring of linked
// doors, the use toggle, the motion step of a ring (reverting when a door is blocked), auto-close
// and the door's model matrix. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct DoorRecord;
struct ModelSkeleton;
struct PropRecord;
struct StandTile;

enum DOORSTATE : s8 {
    DOORSTATE_STATIONARY = 0,
    DOORSTATE_OPENING = 1,
    DOORSTATE_CLOSING = 2,
    DOORSTATE_WAITING = 3, // waits for the rest of its ring to shut before opening
};

// The skeletons a door model's kind is recognised by (compared by address): the plain door,
// whose window part hides with its switch node 1, and the eyelid and iris doors, whose parts
// turn inside the model. Region data.
extern ModelSkeleton skeleton_door;
extern ModelSkeleton skeleton_eyelid_door;
extern ModelSkeleton skeleton_iris_door;

// Takes a door prop from the pool for the record, at pos on tile with the orientation mtx
// (kept in the record), the slide vector `coord` and the door's centre; null when the pool
// is empty. A door kept open starts at its full open position.
PropRecord* doorInit(DoorRecord* door, coord3d* pos, Mtxf* mtx, StandTile* tile, coord3d* coord,
                     coord3d* centre);
// The portal the door covers (portalNumber, none when negative) opens to sight or closes.
void doorActivatePortal(DoorRecord* door);
void doorDeactivatePortal(DoorRecord* door);

// Moves one door to a new DOORSTATE, running the transition's action.
void doorSetOpenState(DoorRecord* door, s32 state);
// The same for the door and every door of its ring (each once, however the links loop); an
// airlock asked to open shuts the rest of its ring first.
void doorActivate(DoorRecord* door, s32 state);
// The use toggle: closes an opening or waiting door, opens a closing one; a stationary door
// closes when more than half open.
void doorActivateWrapper(PropRecord* prop);
bool doorIsClosed(DoorRecord* door);
void doorStartOpen(DoorRecord* door);
void doorStartClose(DoorRecord* door);
void doorFinishOpen(DoorRecord* door);
void doorFinishClose(DoorRecord* door);
// Advances an opening or closing door along its speed curve: 1 when it was advanced.
s32 updateDoorDisplacement(DoorRecord* door);
// One motion step of the door's whole ring.
void door7F054FB4(DoorRecord* door);
// The door's model matrix for its current open position.
void door7F0526EC(DoorRecord* door, Mtxf* out);
// Recomputes the door's box, clipped as it slides, and empties its outline once it no longer
// blocks.
void doorUpdateBbox(DoorRecord* door);
// Rebuilds a clip-to-box door's drawn mesh in the frame's vertex memory, cut back to its box;
// nothing for other doors.
void doorBuildClippedVertices(DoorRecord* door);
// The cut itself: `count` vertices (whole quads; a tail short of a quad is copied as it is)
// from `src` to `dst`, each vertex beyond `limit` (vertical: y at or above it; otherwise x at
// or below it) slid along its quad's edge to the limit, its texture coordinates with it.
void doorClipQuads(const Vertex* src, Vertex* dst, s32 count, bool vertical, s16 limit);

// The door's part of the object tick in the simulation owner's call: auto-close, the airlock's
// wait, the falling-away door's release and the ring's motion step.
void doorTick(DoorRecord* door);

// ---- the use button ----
// 1 when the position lies on the door's front side.
bool posIsInFrontOfDoor(PropRecord* prop, DoorRecord* door);
// Turns a two-way door (shut and still) and its ring so that it swings away from the prop.
void doorsChooseSwingDirection(PropRecord* prop, DoorRecord* door);
// The angles of the door's two edges seen from the current player, relative to its facing.
void door7F05522C(DoorRecord* door, f32* min, f32* max, s32 alt);
// 0 when the door was made the use target, 1 when not.
s32 door7F0555F8(DoorRecord* door, s32 alt);
// 1: not this door (keep searching); 0: this door is the use target.
s32 doorTestForInteract(PropRecord* prop);
// The use button on the chosen door: opens or closes it, or tells the player it is locked.
s32 propdoorInteract(PropRecord* prop);
