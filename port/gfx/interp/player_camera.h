#pragma once
// The one place the portal replay reads the player record: the current player's camera,
// screen and viewport values at a graphics-task send.
#include "gfx/interp/portal_replay.h"

// False without a current player. The room origin and the world scale stay 0 and 1 until the
// background module holds them.
bool ipReadPlayerCamera(IpCameraIn* out);
