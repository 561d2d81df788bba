#pragma once
// A hit-scan bullet striking an object, door or dropped weapon: the spark, sound and decal, the
// damage, a door window that gives after three hits, what the prop carries falling off and the
// prop knocked about. Game thread, in the current player's firing.
#include "types.h"

struct ShotData;
struct BulletHit;
struct DoorRecord;

// Applies one recorded hit of the shot on its object, door or weapon prop.
void objHit(ShotData* shot, BulletHit* hit);
// Shatters the window of a door on the plain door skeleton: shards, its decals that go with
// the pane, and the pane hidden.
void sub_GAME_7F04DD68(DoorRecord* door);
