#pragma once
// Closing the gaps between the HD walls and the game's doors: vertices just outside a door's
// box are pulled onto its faces, and reveal quads run from wall edges to the door's centre plane.
#include "kelm/level/klm_tri.h"
#include "types.h"

// A placed door, from its bound pad.
struct KldDoorIn {
    f32 pos[3];         // origin
    f32 up[3], look[3]; // up and facing directions
    f32 lo[3], hi[3];   // box in the door's frame: along side, up and look
    f32 slide[3];       // direction and length of opening; zero when it neither slides nor falls
};

// A usable door in its own orthonormal frame.
struct doorbox {
    f32 mid[3];
    f32 axis[3][3]; // side (up x look), up, look
    f32 half[3];
    f32 reach[3]; // how far outside the box a vertex may be pulled in
    f32 radius;   // search radius around mid
    s32 thin;     // the axis of the door's thickness
    s8 foot[3];   // the floor side along each axis
    s8 slide[3];  // the side the door opens toward along each axis
    s32 first, numnear;
    u8 open[3][2]; // per axis, negative then positive side: the HD geometry leaves it open
};

// Moves vertices and appends reveal quads (two triangles each) to *tris, growing it when needed.
// Returns the vertices moved; *fillersOut (may be null) gets the reveals added.
s32 kldCloseDoorGaps(KlmTri** tris, s32* num, s32* cap, const KldDoorIn* doors, s32 ndoors, s32* fillersOut);
// Box coordinates of p into at[3]; whether p lies in the box's slab.
s32 doorBoxAt(const doorbox* box, const f32* p, f32* at);
// Unit normal into n (left as it is when zero); returns its length before normalising.
f32 triNormal(const KlmTri* t, f32* n);
