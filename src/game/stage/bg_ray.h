#pragma once
// Where lines meet the background: the nearest triangle of a room hit by a bullet segment,
// ray against box, the rooms a segment passes through by crossing portals, the portal a
// segment crosses between two rooms, and the rooms a box reaches through open portals.
// Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

// The segment from → to (world units) against one loaded room; non-zero with `hit` filled
// when a triangle was hit.
s32 bgTestBulletHitBackground(coord3d* from, coord3d* to, s32 room, HitThing* hit);
// Whether the ray from `origin` along `dir` meets the box [bbmin, bbmax] (touching counts).
s32 bgTestRayIntersectsBbox(const coord3d* origin, const coord3d* dir, const s32* bbmin, const s32* bbmax);
// The rooms the segment passes through from `startRooms` (bytes ended by 255, at most 7):
// the rooms it ends in (at most 7, then 255) and every room it traversed, up to `max`.
void bgFindRoomsAlongSegment(coord3d* from, coord3d* to, const u8* startRooms, u8* endRooms, s32* traversed,
                             s32* count, s32 max);
// The last portal joining the two rooms that the segment crosses, or -1.
s32 bgGetPortalBetweenRooms(s32 room1, s32 room2, coord3d* start, coord3d* end);
// Of the portals the segment crosses, the one whose plane is nearest its crossing, or -1.
s32 sub_GAME_7F0B9E04(coord3d* start, coord3d* end);
// Grows `rooms` (count in and out, at most `max`) with the rooms reached through open portals
// whose polygons overlap the box (world units).
void sub_GAME_7F0BA2D4(coord3d* bbmin, coord3d* bbmax, s32* rooms, s32* count, s32 max);
