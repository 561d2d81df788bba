#pragma once
// The one place the portal replay reads the player record: the current player's camera,
// screen and viewport values at a graphics-task send.
#include "gfx/interp/portal_replay.h"

// False without a current player. Values the player record does not hold yet are left empty
// (no view matrix and no room projection), so the snapshot's room part and cameras stay off.
bool ipReadPlayerCamera(IpCameraIn* out);
